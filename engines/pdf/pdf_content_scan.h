#pragma once

// What the content streams of a PDF draw, counted without rendering.

#include <cstdint>
#include <filesystem>
#include <optional>

class QPDF;
class QPDFPageObjectHelper;

namespace vandrel {

// What the page content streams of a PDF draw, read without rendering: the
// compressor plans its resolution cap and its page-picture fallback on it.
struct PDFContentScan {
    // Resolution along the drawn width of the picture with the most pixels.
    std::optional<double> pictureDPI;
    // Any XObject stream was drawn or an inline picture ended.
    bool mayHoldPictures = false;
    std::int64_t pathOperators = 0;  // m l c v y re
    std::int64_t textOperators = 0;  // Tj TJ ' "
    std::int64_t pages = 0;

    bool operator==(const PDFContentScan&) const = default;

    // Absent when the file is not a PDF or needs a password. Never throws.
    static std::optional<PDFContentScan> scan(const std::filesystem::path& file);
    static std::optional<PDFContentScan> scan(QPDF& document);
};

// What drawing one page would cost, read from its content without drawing.
// Every use of a form (annotation appearances included) counts its content
// again, as drawing it would.
struct PDFDrawingCost {
    std::int64_t deepestNesting = 0;  // saved graphics states (q), forms included
    std::int64_t operators = 0;
    // Clip path segments in force at each save, summed: a drawing copies the
    // clip with every saved state, so nested clips cost the square.
    std::int64_t clipCopies = 0;
    // Width x height as declared by every picture drawn, soft masks included.
    std::int64_t declaredPixels = 0;
    // Content bytes a drawing reads: the page's and each form's at every use.
    std::int64_t contentBytes = 0;
    // Forms drawn, annotation appearances included: each use sets up and
    // reads a stream again, which costs a drawing as much as dozens of operators.
    std::int64_t formUses = 0;

    bool operator==(const PDFDrawingCost&) const = default;

    // Beyond these a page is not drawn: a drawing of it would take seconds
    // and gigabytes whatever the bitmap's size.
    static constexpr std::int64_t nestingLimit = 1000;
    static constexpr std::int64_t operatorLimit = 5'000'000;
    static constexpr std::int64_t clipCopyLimit = 2'000'000;
    static constexpr std::int64_t declaredPixelLimit = 300'000'000;
    // As much as one content stream may hold, however often forms repeat it.
    static constexpr std::int64_t contentByteLimit = std::int64_t{256} << 20;
    static constexpr std::int64_t formUseLimit = 100'000;
    static constexpr int formDepthLimit = 32;

    // The page's cost, counted only until a limit is passed; absent when the
    // content cannot be read or a form is nested beyond the form limit.
    static std::optional<PDFDrawingCost> of(QPDF& document, int pageIndex);
    static std::optional<PDFDrawingCost> of(QPDFPageObjectHelper& page);
    bool withinLimits() const;
};

// The page exists and drawing it stays within the drawing limits.
bool pdfPageDrawable(QPDF& document, int pageIndex);
bool pdfPageDrawable(QPDFPageObjectHelper& page);

}  // namespace vandrel
