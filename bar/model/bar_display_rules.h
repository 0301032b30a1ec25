#pragma once

// The display rules of the bar's file cards: the order of a result's notes,
// the meta line of a file, and the name of the archive that bundles a result.
// Pure functions.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_facts.h"
#include "core/output_file.h"

namespace vandrel {

// Display order of the remarks on a rendered file, lower first: a missed size
// target leads, colour conversion and dropped metadata come last. Depends on
// the case only, never on its payload.
int displayRank(const OutputNote& note);

// The notes sorted by displayRank; notes of equal rank keep their order.
std::vector<OutputNote> inDisplayOrder(std::vector<OutputNote> notes);

// The meta line of a file card: type label (for an unknown format the file's
// extension in capitals), byte size, then "1 page" / "N pages" for a PDF with
// a known page count, else width×height when known; empty parts dropped,
// joined by " · ". For example "HEIC · 1.23 MB · 4032×3024".
std::string factsMeta(const FileFacts& facts, const std::filesystem::path& file);

// The name of the archive that bundles a bar's result: the first selected
// file's name without its extension ("files" with no selection), made safe
// when the recipe asks for safe file names, then "-bundle.zip".
std::string bundleName(const std::vector<std::filesystem::path>& selection, bool safe);

}  // namespace vandrel
