/*
 * Reads a PDF's facts and checks that a written PDF still shows what it must. Structure comes from
 * qpdf (pages, boxes, encryption, annotations), while text and drawing come from poppler, with
 * pages paired by index. The static members open the file and turn exceptions into a plain answer;
 * the helpers of the same name do the work on documents already open. PDFExpectation::of takes the
 * measure of one file, and holds later compares another file with it.
 */
#include "engines/pdf/pdf_facts.h"

#include "engines/pdf/pdf_cleanup.h"
#include "engines/pdf/pdf_content_scan.h"
#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_text.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <sys/stat.h>

#include <cmath>

namespace vandrel {
namespace {

// Sides beyond this are not a page but a hostile number.
constexpr double largestSide = 1e12;

// Width and height in points, not yet rounded and possibly 0, so callers test for that themselves.
struct ShownSize {
    double width = 0;
    double height = 0;
};

// Absent when the box is not a rectangle or a side is not finite. The corners may come in any
// order, hence the absolute differences.
std::optional<ShownSize> shownSize(QPDFPageObjectHelper& page) {
    QPDFObjectHandle box = page.getCropBox(false, false);
    if (!box.isRectangle()) return std::nullopt;
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    ShownSize size{std::fabs(r.urx - r.llx), std::fabs(r.ury - r.lly)};
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    // The remainder of a negative number is negative in C++, so 360 is added and the remainder
    // taken again: -90 becomes 270. As 270 is no multiple of 180 the sides swap, and 595 x 842 is
    // shown as 842 x 595.
    const long long turn = rotate.isInteger() ? ((rotate.getIntValue() % 360) + 360) % 360 : 0;
    if (turn % 180 != 0) std::swap(size.width, size.height);
    return size;
}

// Gives 0 when the file cannot be examined or is not a regular file, such as a folder.
std::int64_t fileSize(const std::filesystem::path& file) {
    struct stat status {};
    return ::stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size)
                                                                         : 0;
}

// Reading a page's text runs its content as drawing does, so a page beyond
// the drawing limits counts no text; a written copy of it counts none either.
std::int64_t characterCount(QPDF& structure, poppler::document& document) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(structure).getAllPages();
    std::int64_t count = 0;
    for (int i = 0; i < document.pages(); ++i) {
        // The two libraries may disagree on the number of pages; a page that only poppler sees
        // cannot be checked against the drawing limits, so it is skipped.
        if (static_cast<std::size_t>(i) >= pages.size() || !pdfPageDrawable(pages[static_cast<std::size_t>(i)]))
            continue;
        std::unique_ptr<poppler::page> page(document.create_page(i));
        if (page) count += pageCharacters(*page);
    }
    return count;
}

bool drawsPage(QPDF& document, poppler::document& drawing, int index) {
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    if (index < 0 || static_cast<std::size_t>(index) >= pages.size() || index >= drawing.pages()) return false;
    if (!pdfPageDrawable(pages[static_cast<std::size_t>(index)])) return false;
    const auto size = shownSize(pages[static_cast<std::size_t>(index)]);
    if (!size || !(size->width > 0) || !(size->height > 0)) return false;
    // One point is one pixel at 72 dpi, so these resolutions stretch the page to 64 x 64 whatever
    // its proportions: 612 x 792 points give about 7.53 and 5.82 dpi.
    const double xres = 64 * 72 / size->width;
    const double yres = 64 * 72 / size->height;
    // A sliver of a page, under about 0.0046 points on a side, would ask for an enormous
    // resolution and is refused before poppler sees it.
    if (!std::isfinite(xres) || !std::isfinite(yres) || xres > 1e6 || yres > 1e6) return false;
    std::unique_ptr<poppler::page> page(drawing.create_page(index));
    if (!page) return false;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_rgb24);
    const poppler::image bitmap = renderer.render_page(page.get(), xres, yres, 0, 0, 64, 64);
    // Only the bitmap's existence counts, not its pixels, so a blank page passes.
    return bitmap.is_valid() && bitmap.width() > 0 && bitmap.height() > 0;
}

}  // namespace

std::optional<PixelSize> pdfFirstPageSize(QPDF& document) {
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        if (pages.empty()) return std::nullopt;
        const auto size = shownSize(pages.front());
        if (!size) return std::nullopt;
        const double width = std::round(size->width);
        const double height = std::round(size->height);
        // Tested after rounding, so a side of 0.4 points counts as 0 and is refused. The upper
        // limit must come before the casts, because converting a double beyond the integer's range
        // is undefined.
        if (!(width > 0) || !(height > 0) || width > largestSide || height > largestSide) return std::nullopt;
        return PixelSize{static_cast<std::int64_t>(width), static_cast<std::int64_t>(height)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

FileFacts pdfFileFacts(const std::filesystem::path& file) {
    const std::int64_t bytes = fileSize(file);
    PDFOpenResult opened = openPDF(file);
    // Handled before the general failure below, so that a locked file is still reported as a PDF.
    if (opened.failure == PDFOpenFailure::locked) {
        FileFacts facts = FileFacts::sizeOnly(bytes);
        facts.format = FileFormat::pdf;
        facts.isLocked = true;
        return facts;
    }
    if (!opened.document) return FileFacts::sizeOnly(bytes);
    QPDF& document = *opened.document;
    const int pages = pdfPageCount(document);
    if (pages < 1) return FileFacts::sizeOnly(bytes);
    FileFacts facts = FileFacts::sizeOnly(bytes);
    facts.format = FileFormat::pdf;
    facts.dimensions = pdfFirstPageSize(document);
    facts.pages = pages;
    facts.hasMetadata = PDFCleanUp::hasMetadata(document);
    try {
        // Any encryption on a file that opened counts as a restriction; the individual permissions
        // are not looked at. If the question throws, the other facts are still returned.
        facts.isRestricted = document.isEncrypted();
    } catch (const std::exception&) {
    }
    return facts;
}

std::int64_t PDFExpectation::characterCount(const std::filesystem::path& file) {
    PDFOpenResult structure = openPDF(file);
    if (!structure.document) return 0;
    std::unique_ptr<poppler::document> document = openPopplerDocument(file, *structure.document);
    if (!document || document->is_locked()) return 0;
    try {
        // The qualifier is needed: inside this member the plain name finds the member itself,
        // which takes a path.
        return vandrel::characterCount(*structure.document, *document);
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<std::int64_t> PDFExpectation::annotationCount(QPDF& document) {
    try {
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
        // Checked before any page is visited; 200 pages are still counted, 201 are not.
        if (static_cast<std::int64_t>(pages.size()) > countedPagesLimit) return std::nullopt;
        std::int64_t count = 0;
        for (QPDFPageObjectHelper& page : pages) {
            // Counts the entries of the array without looking into them; a page without the key
            // adds nothing.
            QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
            if (annots.isArray()) count += annots.getArrayNItems();
        }
        return count;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool PDFExpectation::drawsPage(const std::filesystem::path& file, int index) {
    PDFOpenResult opened = openPDF(file);
    if (!opened.document) return false;
    std::unique_ptr<poppler::document> drawing = openPopplerDocument(file, *opened.document);
    if (!drawing || drawing->is_locked()) return false;
    try {
        return vandrel::drawsPage(*opened.document, *drawing, index);
    } catch (const std::exception&) {
        return false;
    }
}

// Cheap structural checks come first, then the text, and drawing last. Any exception on the way
// means the file is not accepted.
bool PDFExpectation::holds(const std::filesystem::path& file, const PDFExpectation& expectation) {
    PDFOpenResult opened = openPDF(file);
    if (!opened.document) return false;
    QPDF& document = *opened.document;
    try {
        const int pages = pdfPageCount(document);
        if (pages < 1 || pages != expectation.pages) return false;
        if (document.isEncrypted() != expectation.isEncrypted) return false;
        std::unique_ptr<poppler::document> drawing = openPopplerDocument(file, document);
        if (!drawing || drawing->is_locked()) return false;
        // An expected count of 0 is not compared, as it may mean either a page without text or
        // text that could not be read.
        if (expectation.characters && *expectation.characters > 0) {
            const auto found = static_cast<double>(vandrel::characterCount(document, *drawing));
            // With 1000 characters expected, 950 pass and 949 do not. Extra characters are never a
            // reason to refuse.
            if (found < 0.95 * static_cast<double>(*expectation.characters)) return false;
        }
        // If annotations are expected but cannot be counted now, the absent value differs from the
        // expected one and the file is refused.
        if (expectation.annotations && annotationCount(document) != expectation.annotations) return false;
        // Indices start at 0, so one page draws index 0 and four pages draw index 2, the third
        // page.
        return vandrel::drawsPage(document, *drawing, pages / 2);
    } catch (const std::exception&) {
        return false;
    }
}

// A page count below 1 is recorded as it is, and holds then refuses every file measured against
// it.
std::optional<PDFExpectation> PDFExpectation::of(const std::filesystem::path& file, bool countAnnotations) {
    PDFOpenResult opened = openPDF(file);
    if (!opened.document) return std::nullopt;
    try {
        PDFExpectation expectation;
        expectation.pages = pdfPageCount(*opened.document);
        expectation.isEncrypted = opened.document->isEncrypted();
        // Opens the file a second time by its path. Above the limit the value stays absent, which
        // makes holds skip the text comparison.
        if (expectation.pages <= countedPagesLimit) expectation.characters = characterCount(file);
        if (countAnnotations) expectation.annotations = annotationCount(*opened.document);
        return expectation;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace vandrel
