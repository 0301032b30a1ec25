#pragma once

// The texts of the batch tools' lists: note wordings, size lines and the
// end-of-run count. Pure functions of their inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_file.h"

namespace vandrel {

// White space and line breaks (Unicode White_Space) trimmed from both ends.
std::string trimmingWhiteSpace(std::string_view text);

// The tool list's wording of one note; `carrier` is the output that holds it.
std::string toolText(const OutputNote& note, const OutputFile* carrier);

// The notes of all outputs, each once, most important first, worded.
std::vector<std::string> noteTexts(const std::vector<OutputFile>& outputs);

// True when any output missed its size target.
bool missesTarget(const std::vector<OutputFile>& outputs);

// "2.4 MB → 480 KB, −80%": the percentage only when it rounds to 1 or more.
std::string sizeChangeText(std::int64_t before, std::int64_t after);

// "3 files ready", "2 files ready, 1 couldn't be made", "1 file couldn't be made"; none for 0 and 0.
std::optional<std::string> countText(std::int64_t ready, std::int64_t failed);

}  // namespace vandrel
