/*
 * Opens PDFs from a path or from memory, reads their streams within a byte limit and writes them
 * to new files. Both openPDF overloads run through process, which turns qpdf's exceptions into a
 * PDFOpenFailure. Both stream readers decode into a BoundedBuffer, whose exception on overflow
 * stops qpdf in the middle of a stream.
 */
#include "engines/pdf/pdf_document.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include <poppler/cpp/poppler-global.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vandrel {
namespace {

std::shared_ptr<QPDF> quietQPDF() {
    auto document = std::make_shared<QPDF>();
    document->setSuppressWarnings(true);
    return document;
}

PDFOpenResult failed(PDFOpenFailure failure) { return {nullptr, failure}; }

// Runs one qpdf parse and hands the document out only if it did not throw. QPDFExc derives from
// std::exception, so it has to be caught first or a password error would count as unreadable.
template <typename Process>
PDFOpenResult process(const std::shared_ptr<QPDF>& document, Process&& run) {
    try {
        run(*document);
        return {document, std::nullopt};
    } catch (const QPDFExc& error) {
        return failed(error.getErrorCode() == qpdf_e_password ? PDFOpenFailure::locked : PDFOpenFailure::unreadable);
    } catch (const std::exception&) {
        return failed(PDFOpenFailure::unreadable);
    }
}

// Collects decoded bytes and gives up, without growing, past the limit.
class BoundedBuffer final : public Pipeline {
public:
    explicit BoundedBuffer(std::uint64_t limit) : Pipeline("bounded buffer", nullptr), limit_(limit) {}

    void write(unsigned char const* data, size_t length) override {
        if (overflowed_) return;
        // bytes_ never grows past limit_, so the subtraction cannot wrap, whereas adding length to
        // the size could. With a limit of 100 and 90 bytes held, 10 more fit and 11 throw.
        if (length > limit_ - bytes_.size()) {
            // Set before the throw, so the readers see the overflow even if the exception does not
            // reach them.
            overflowed_ = true;
            throw std::length_error("decoded stream too large");
        }
        bytes_.append(reinterpret_cast<const char*>(data), length);
    }
    void finish() override {}

    bool overflowed() const { return overflowed_; }
    void reserve(std::uint64_t bytes) { bytes_.reserve(bytes); }
    std::string take() { return std::move(bytes_); }

private:
    std::uint64_t limit_;
    std::string bytes_;
    bool overflowed_ = false;
};

void silencePoppler(const std::string&, void*) {}

}  // namespace

PDFOpenResult openPDF(const std::filesystem::path& file) {
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the fstat below
    // can turn it down.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return failed(errno == ENOENT ? PDFOpenFailure::notFound : PDFOpenFailure::unreadable);
    }
    struct stat status {};
    // Checked on the descriptor and not the path, so the file examined is the file that gets
    // parsed.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return failed(PDFOpenFailure::unreadable);
    }
    // From here the stream owns the descriptor; only a failed fdopen leaves it to be closed by
    // hand.
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream == nullptr) {
        ::close(fd);
        return failed(PDFOpenFailure::unreadable);
    }
    const std::string description = file.filename().string();
    // processFile closes the stream, also when it throws.
    return process(quietQPDF(), [&](QPDF& document) { document.processFile(description.c_str(), stream, true, ""); });
}

// qpdf reads from the caller's memory as objects are needed and makes no copy, so the bytes must
// outlive the returned document.
PDFOpenResult openPDF(std::string_view bytes) {
    return process(quietQPDF(),
                   [&](QPDF& document) { document.processMemoryFile("memory", bytes.data(), bytes.size(), ""); });
}

std::optional<std::string> readStreamData(QPDFObjectHandle stream, std::uint64_t limit, bool* tooLarge) {
    // Cleared first, so that an early return leaves no stale value with the caller.
    if (tooLarge != nullptr) *tooLarge = false;
    try {
        if (!stream.isStream()) return std::nullopt;
        BoundedBuffer buffer(limit);
        // The stored length is the exact size of data that needs no decoding
        // (a JPEG) and a floor otherwise; reserving it spares the copies of
        // a growing buffer.
        QPDFObjectHandle length = stream.getDict().getKey("/Length");
        // A negative length would turn into a huge number in the cast below.
        if (length.isInteger() && length.getIntValue() > 0) {
            // /Length is only the file's claim, so the reservation is capped: a claim of 1 GiB
            // under a 256 MiB limit reserves 64 MiB.
            buffer.reserve(std::min<std::uint64_t>(
                {static_cast<std::uint64_t>(length.getIntValue()), limit, 64ull * 1024 * 1024}));
        }
        bool filtered = false;
        bool ok = false;
        try {
            // At this level qpdf undoes the general filters such as Flate. Data with a lossy
            // filter arrives as stored, so a JPEG stays a JPEG, and that counts as success.
            ok = stream.pipeStreamData(&buffer, &filtered, 0, qpdf_dl_generalized, true, false);
        } catch (const std::length_error&) {
            // Caught here and not by the outer handler, so that tooLarge is still set below.
            ok = false;
        }
        if (tooLarge != nullptr) *tooLarge = buffer.overflowed();
        if (!ok || buffer.overflowed()) return std::nullopt;
        return buffer.take();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> decodeStreamData(QPDFObjectHandle stream, std::uint64_t limit) {
    try {
        if (!stream.isStream()) return std::nullopt;
        BoundedBuffer buffer(limit);
        // Decoded pictures are large and arrive a row at a time.
        buffer.reserve(std::min<std::uint64_t>(limit, 64ull * 1024 * 1024));
        bool filtered = false;
        try {
            // Without filtered the buffer would hold data still encoded, which this function must
            // not return.
            if (!stream.pipeStreamData(&buffer, &filtered, 0, qpdf_dl_all, true, false) || !filtered) {
                return std::nullopt;
            }
        } catch (const std::length_error&) {
            return std::nullopt;
        }
        if (buffer.overflowed()) return std::nullopt;
        return buffer.take();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool writePDF(QPDF& document, const std::filesystem::path& file, PDFWriteOptions options) {
    // An existing file makes this fail before any removal, so the clean-up below only deletes a
    // file created here.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::FILE* stream = ::fdopen(fd, "wb");
    if (stream == nullptr) {
        ::close(fd);
        std::filesystem::remove(file);
        return false;
    }
    // The writer keeps the description's pointer while it writes.
    const std::string description = file.filename().string();
    try {
        // false leaves the stream open when the writer is done; both paths below close it
        // themselves.
        QPDFWriter writer(document, description.c_str(), stream, false);
        writer.setLinearization(false);
        writer.setObjectStreamMode(options.objectStreams ? qpdf_o_generate : qpdf_o_disable);
        writer.write();
    } catch (const std::exception&) {
        std::fclose(stream);
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return false;
    }
    const bool flushed = std::fflush(stream) == 0 && !std::ferror(stream);
    // A full disk may show only on flush or close. fclose runs even after a failed flush, so the
    // stream is released either way.
    const bool closed = std::fclose(stream) == 0;
    if (!flushed || !closed) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return false;
    }
    return true;
}

int pdfPageCount(QPDF& document) {
    try {
        const auto count = QPDFPageDocumentHelper(document).getAllPages().size();
        // Clamped before narrowing, so a huge count cannot turn negative.
        return static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max()));
    } catch (const std::exception&) {
        return 0;
    }
}

bool pdfHasBookmarks(QPDF& document) {
    try {
        QPDFObjectHandle outlines = document.getRoot().getKey("/Outlines");
        return outlines.isDictionary() && outlines.getKey("/First").isDictionary();
    } catch (const std::exception&) {
        return false;
    }
}

void initPDFLibraries() {
    static std::once_flag once;
    // Every PDFEngine constructor calls this, but the error sink is set once per process.
    std::call_once(once, [] { poppler::set_debug_error_function(silencePoppler, nullptr); });
}

}  // namespace vandrel
