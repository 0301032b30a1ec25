#pragma once

// The naming and page arithmetic of a PDF render.

#include "core/closed_range.h"
#include "core/recipe.h"
#include "engines/file_failure.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vandrel::PDFJob {

// One output of a page job: 0-based source pages in output order (a page
// may appear more than once) and the text added to the output's base name.
struct Selection {
    std::vector<int> pages;
    std::string suffix;

    bool operator==(const Selection&) const = default;
};

// A page job never makes an output of more pages than this (or than the
// document has, when it has more): ranges may come in any number, and
// repeats must not grow memory without bound.
inline constexpr std::int64_t maximumSelectedPages = 100000;

// The outputs of a page job on a document of `pageCount` pages. Every
// range is checked against the page count before anything is computed
// from its width. Fails with invalidRecipe (a range starting below page 1,
// or too many pages in one output) or pageOutOfRange.
Outcome<std::vector<Selection>> selections(const Recipe::PDFOptions::PageJob& job, int pageCount);
Outcome<std::vector<int>> pageIndices(const std::vector<ClosedRange>& ranges, int pageCount);

// "page-3", "pages-1-3-5", or "selected-pages" when the list is long.
std::string rangeSuffix(const std::vector<ClosedRange>& ranges);

// The file name without a PDF or picture extension; any other extension stays.
std::string baseName(const std::filesystem::path& file,
                     const std::function<bool(std::string_view extension)>& namesImage);

// Base, "-" and suffix, then ".pdf". With safe names the base is made safe
// and the name kept to 80 characters before the extension; either way the
// whole name is cut, by whole characters of the base, to 255 UTF-8 bytes.
std::string outputName(std::string_view base, std::optional<std::string_view> suffix, bool safeName);

}  // namespace vandrel::PDFJob
