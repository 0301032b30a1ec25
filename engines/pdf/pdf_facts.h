#pragma once

// The facts of a PDF file, and what a written PDF must show to be accepted.

#include "core/file_facts.h"
#include "core/pixel_size.h"

#include <cstdint>
#include <filesystem>
#include <optional>

class QPDF;

namespace vandrel {

// The facts of a file whose content is a PDF. A file that does not open as a
// PDF, or opens without pages, gets size-only facts (no format); one that
// needs a password is a locked PDF with no page count; one that opens with
// owner restrictions is restricted.
FileFacts pdfFileFacts(const std::filesystem::path& file);

// The first page's size in points as shown (crop box, quarter turns
// applied), rounded; absent unless both sides are above 0.
std::optional<PixelSize> pdfFirstPageSize(QPDF& document);

// What a written PDF must show when it is opened again.
struct PDFExpectation {
    std::int64_t pages = 0;
    // Non-white-space characters of the page text; not compared when absent.
    std::optional<std::int64_t> characters;
    bool isEncrypted = false;
    // All annotations of all pages; not compared when absent.
    std::optional<std::int64_t> annotations;

    bool operator==(const PDFExpectation&) const = default;

    // Documents with more pages are not counted.
    static constexpr std::int64_t countedPagesLimit = 200;

    // Grapheme clusters that are not white space, over the text of every
    // page; 0 when the file cannot be read.
    static std::int64_t characterCount(const std::filesystem::path& file);
    // Absent above the counted-pages limit.
    static std::optional<std::int64_t> annotationCount(QPDF& document);
    // The page exists, has a crop box with both sides above 0, and draws into
    // a 64 x 64 bitmap.
    static bool drawsPage(const std::filesystem::path& file, int index);

    // The file opens without a password, has `pages` pages (above 0), the
    // expected encryption, at least 95 % of the characters, the same number
    // of annotations, and its middle page draws.
    static bool holds(const std::filesystem::path& file, const PDFExpectation& expectation);

    // Taken from a file: its pages, characters (up to the limit) and
    // encryption, and its annotations when asked for (up to the limit).
    static std::optional<PDFExpectation> of(const std::filesystem::path& file, bool countAnnotations = false);
};

}  // namespace vandrel
