#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

class QPDF;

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

}  // namespace vandrel
