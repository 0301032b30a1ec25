#pragma once

// Opening and writing PDF documents with qpdf, and the small questions asked of an
// open one.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QPDF;
class QPDFObjectHandle;

namespace vandrel {

// Why a PDF did not open for structure work.
enum class PDFOpenFailure {
    notFound,    // nothing at the path
    unreadable,  // not a regular file, or not a PDF qpdf can repair
    locked,      // needs a password to open
};

// A PDF opened with qpdf and the empty password. One job owns it; a QPDF is
// never shared between threads.
struct PDFOpenResult {
    std::shared_ptr<QPDF> document;  // present exactly when failure is absent
    std::optional<PDFOpenFailure> failure;
};

// Opens a file without ever blocking on a FIFO or device: only regular
// files reach the parser. Warnings are collected, never printed.
PDFOpenResult openPDF(const std::filesystem::path& file);
PDFOpenResult openPDF(std::string_view bytes);

// Decoded stream data is bounded so that a compression bomb fails one
// stream instead of exhausting memory.
inline constexpr std::uint64_t pdfStreamLimit = 256ull * 1024 * 1024;
inline constexpr std::uint64_t pdfDocumentLimit = 1024ull * 1024 * 1024;

// The decoded data of a stream, or absent when it cannot be decoded or
// would exceed the limit.
// `tooLarge`, when given, tells the two apart.
std::optional<std::string> readStreamData(QPDFObjectHandle stream, std::uint64_t limit = pdfStreamLimit,
                                          bool* tooLarge = nullptr);

// The stream's data with every filter undone, lossy ones (DCT) included;
// absent when any filter cannot be undone or the data would exceed the limit.
std::optional<std::string> decodeStreamData(QPDFObjectHandle stream, std::uint64_t limit);

// How a document is written. Never linearised: a linearised file carries
// two "startxref".
struct PDFWriteOptions {
    // Off where every dictionary and string must stand in the file's bytes
    // as written, for the byte search of the metadata clean-up.
    bool objectStreams = true;
};

// Writes a new file (created exclusively, mode 0600). False on any failure;
// a partly written file is removed.
bool writePDF(QPDF& document, const std::filesystem::path& file, PDFWriteOptions options = {});

// Page count of an open document; 0 when the page tree cannot be read.
int pdfPageCount(QPDF& document);

// The outline root exists and has a first item. Reads two keys and never
// walks the outline, whose items may loop.
bool pdfHasBookmarks(QPDF& document);

// Sets up the process-wide state of the PDF libraries (poppler's error
// sink). Idempotent and thread-safe; call it before worker threads start.
void initPDFLibraries();

}  // namespace vandrel
