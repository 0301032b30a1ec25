#pragma once

// Page text and drawing through poppler. One extractor serves every count
// and comparison, so that the 95 % rule compares poppler with itself.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QPDF;

namespace poppler {
class document;
class page;
}  // namespace poppler

namespace vandrel {

// Opens a regular file only (never blocks on a FIFO); absent when poppler
// cannot read it. A document that needs a password comes back locked.
std::unique_ptr<poppler::document> openPopplerDocument(const std::filesystem::path& file);

// Poppler's view of a file that `structure` (qpdf) has open and on which the
// drawing cost was judged. When qpdf had to mend the file while reading it
// (any warning so far: a rebuilt cross-reference table, a recovered stream
// length), poppler is given qpdf's own rewritten copy, kept in memory, so that
// it draws exactly the objects that were costed; the two libraries mend
// damage differently. An intact file is loaded as it is.
std::unique_ptr<poppler::document> openPopplerDocument(const std::filesystem::path& file, QPDF& structure);

// Non-white-space user-perceived characters (grapheme clusters) of a UTF-16 text.
std::int64_t nonWhiteSpaceCharacters(const std::u16string& text);

// The same count over a page's text; 0 when the page has none.
std::int64_t pageCharacters(const poppler::page& page);

// A line of page text with its box in points, relative to the top left of
// the page as shown (crop box, page rotation applied).
struct PDFTextLine {
    std::u32string text;
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The page's words grouped into lines, in reading order; blank lines dropped.
std::vector<PDFTextLine> pageTextLines(const poppler::page& page);

}  // namespace vandrel
