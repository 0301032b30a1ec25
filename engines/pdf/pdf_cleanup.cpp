/*
 * Strips the information dictionary and catalog XMP from a PDF and accepts the copy only after
 * reopening it and searching its raw bytes. The old values are collected first, since they are the
 * search terms for the proof; the keys are then removed, the copy written and checked. If that
 * copy fails, an unencrypted source is rebuilt from page copies and put through the same check.
 * The proof rests on strings being readable in the output, so both passes decode metadata streams
 * and write without object streams.
 */
#include "engines/pdf/pdf_cleanup.h"

#include "engines/pdf/pdf_assembler.h"
#include "engines/pdf/pdf_document.h"
#include "engines/formats/xmp_text.h"
#include "platform/uuid/uuid.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QUtil.hh>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>

namespace vandrel::PDFCleanUp {
namespace {

// An empty string counts as blank, because all_of holds for an empty range.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

// Expects the key without its leading "/", the form in which readInfo stores it.
bool isTechnical(const std::string& key) {
    return std::find(technicalKeys.begin(), technicalKeys.end(), key) != technicalKeys.end();
}

// Counts code points, as the five-character rule reads text.
std::size_t characterCount(const std::string& utf8) {
    // UTF-8 continuation bytes have the bit pattern 10xxxxxx and are skipped, so "é" (C3 A9)
    // counts as one character.
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string hex(const std::string& bytes, bool upper) {
    std::string out = QUtil::hex_encode(bytes);
    // hex_encode gives lower-case digits. Subtracting 32 turns 'a'...'f' into 'A'...'F' and leaves
    // the decimal digits alone.
    if (upper)
        std::transform(out.begin(), out.end(), out.begin(),
                       [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 32) : c; });
    return out;
}

// The body of a literal string as a PDF writer escapes it; high bytes
// either raw or as octal escapes.
std::string escaped(const std::string& bytes, bool octalHighBytes) {
    std::string out;
    for (unsigned char c : bytes) {
        switch (c) {
            case '(': out += "\\("; break;
            case ')': out += "\\)"; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // Control bytes without a short escape become octal in both modes; bytes above 126
                // only when asked for.
                if (c < 32 || (octalHighBytes && c > 126)) {
                    // Three octal digits, padded with zeros: 0xE9 gives 3, 5 and 1, so the output
                    // is \351.
                    const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)),
                                           static_cast<char>('0' + ((c >> 3) & 7)), static_cast<char>('0' + (c & 7))};
                    out.append(digits, 4);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out;
}

// A read-only view of a whole file, mapped where possible.
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& file) {
        // O_NONBLOCK keeps the open from hanging on a FIFO; the fstat check below then turns away
        // whatever is not a regular file.
        fd_ = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return;
        struct stat status {};
        if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;
        size_ = static_cast<std::size_t>(status.st_size);
        // mmap refuses a length of zero, so an empty file is accepted here without a mapping and
        // view() returns an empty range.
        if (size_ == 0) {
            ok_ = true;
            return;
        }
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped == MAP_FAILED) return;
        data_ = static_cast<const char*>(mapped);
        ok_ = true;
    }
    // The early returns in the constructor leave data_ null or fd_ negative, so each resource is
    // released only if it was obtained.
    ~FileBytes() {
        if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying would unmap and close the same resources twice.
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool ok() const { return ok_; }
    std::string_view view() const { return {data_ == nullptr ? "" : data_, data_ == nullptr ? 0 : size_}; }

private:
    int fd_ = -1;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
};

bool contains(std::string_view haystack, const std::string& needle) {
    // std::search reports an empty needle as found at the start, which would make any file look as
    // if it held the value.
    if (needle.empty()) return false;
    return std::search(haystack.begin(), haystack.end(),
                       std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) != haystack.end();
}

std::size_t occurrences(std::string_view haystack, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, at + 1))
        ++count;
    return count;
}

// Other /Type /Metadata streams are written undecoded by qpdf, which does
// not compress XMP: decoded here, a value in them can be found by the search.
void exposeMetadataStreams(QPDF& document) {
    for (QPDFObjectHandle object : document.getAllObjects()) {
        if (!object.isStream() || !object.getDict().getKey("/Type").isNameAndEquals("/Metadata")) continue;
        // The data is put back with a null /Filter and null parameters, so the stream counts as
        // unfiltered and its text stands in the file as plain bytes.
        if (auto data = readStreamData(object, xmpSizeLimit)) {
            object.replaceStreamData(*data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        }
    }
}

// The fresh UUID keeps the first copy and the rebuilt one from sharing a name.
std::filesystem::path newWorkFile(const std::filesystem::path& folder) { return folder / (makeUUID() + ".pdf"); }

void discard(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

Info readInfo(QPDF& document) {
    Info info;
    QPDFObjectHandle dictionary = document.getTrailer().getKey("/Info");
    if (dictionary.isDictionary()) {
        for (const std::string& key : dictionary.getKeys()) {
            QPDFObjectHandle value = dictionary.getKey(key);
            // Dictionary keys carry their leading "/", which substr(1) drops. A value that is not
            // a string is kept without text, so personalEntries still reports it.
            info.entries.push_back(
                {key.substr(1), value.isString() ? std::optional(value.getUTF8Value()) : std::nullopt});
        }
    }
    QPDFObjectHandle metadata = document.getRoot().getKey("/Metadata");
    if (metadata.isStream()) {
        // A stream that cannot be decoded counts as present with nothing to read.
        auto data = readStreamData(metadata, xmpSizeLimit, &info.xmpTooLarge);
        // xmp is set even when decoding failed, so has_value() tells whether a stream exists, not
        // whether it could be read.
        info.xmp = data.value_or(std::string());
    }
    return info;
}

std::optional<Info> readInfo(const std::filesystem::path& file) {
    PDFOpenResult opened = openPDF(file);
    if (!opened.document) return std::nullopt;
    try {
        return readInfo(*opened.document);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<InfoEntry> personalEntries(const Info& info) {
    std::vector<InfoEntry> result;
    for (const InfoEntry& entry : info.entries) {
        if (isTechnical(entry.key)) continue;
        // An entry without text counts as personal, since its value cannot be judged blank.
        if (!entry.text || !isBlank(*entry.text)) result.push_back(entry);
    }
    return result;
}

bool hasMetadata(QPDF& document) {
    try {
        const Info info = readInfo(document);
        return info.xmp.has_value() || !personalEntries(info).empty();
    } catch (const std::exception&) {
        return false;
    }
}

// The set drops duplicates, such as a title that stands in both the information dictionary and the
// XMP. Short texts are left out because they could turn up by chance in unrelated bytes: "Draft"
// (5 characters) is skipped, "Drafts" (6) is searched for.
std::vector<std::string> needles(const Info& info) {
    std::set<std::string> found;
    auto collect = [&](const std::string& text) {
        if (characterCount(text) > 5) found.insert(text);
    };
    for (const InfoEntry& entry : personalEntries(info)) {
        if (entry.text) collect(*entry.text);
    }
    if (info.xmp) {
        for (const std::string& text : xmpTexts(*info.xmp)) collect(text);
    }
    return {found.begin(), found.end()};
}

std::vector<std::string> needleForms(const std::string& utf8) {
    std::set<std::string> forms;
    std::vector<std::string> encodings{utf8};
    const std::string utf16 = QUtil::utf8_to_utf16(utf8);  // with its byte-order mark
    // The mark takes two bytes, so a longer result holds real text. The text is also searched
    // without the mark, which finds it inside a longer string.
    if (utf16.size() > 2) {
        encodings.push_back(utf16.substr(2));
        // Written in hex, the mark stands right before the text.
        forms.insert(hex(utf16, false));
        forms.insert(hex(utf16, true));
    }
    std::string pdfDoc;
    // The conversion returns false when a character has no PDFDocEncoding code; the '?' version is
    // then not used, as it would not be the removed value.
    if (QUtil::utf8_to_pdf_doc(utf8, pdfDoc, '?')) encodings.push_back(pdfDoc);
    for (const std::string& bytes : encodings) {
        forms.insert(bytes);
        forms.insert(escaped(bytes, false));
        forms.insert(escaped(bytes, true));
        forms.insert(hex(bytes, false));
        forms.insert(hex(bytes, true));
    }
    // Empty input produces empty forms, which carry nothing to search for.
    forms.erase(std::string());
    return {forms.begin(), forms.end()};
}

// The structural checks come first and the byte search last, as it scans the whole file once per
// form of each needle. Anything that cannot be read or opened counts as not clean.
bool isClean(const std::filesystem::path& file, const std::vector<std::string>& needles, bool expectEncrypted) {
    PDFOpenResult opened = openPDF(file);
    if (!opened.document) return false;
    try {
        const Info info = readInfo(*opened.document);
        if (info.xmp || !personalEntries(info).empty()) return false;
        if (opened.document->isEncrypted() != expectEncrypted) return false;
    } catch (const std::exception&) {
        return false;
    }
    const FileBytes bytes(file);
    if (!bytes.ok()) return false;
    // An incremental update appends its own "startxref" and leaves the earlier bytes in place, so
    // a second one can mean that old values are still in the file.
    if (occurrences(bytes.view(), "startxref") > 1) return false;
    for (const std::string& needle : needles) {
        for (const std::string& form : needleForms(needle)) {
            if (contains(bytes.view(), form)) return false;
        }
    }
    return true;
}

Outcome<Removal> remove(const std::filesystem::path& source, const std::filesystem::path& workFolder,
                        std::stop_token stop) {
    PDFOpenResult opened = openPDF(source);
    if (!opened.document) return StageFailure{FileFailureReason::verificationFailed()};
    std::shared_ptr<QPDF> document = opened.document;
    std::vector<std::string> removed;
    bool encrypted = false;
    std::vector<OutputNote> rebuildNotes;
    const auto first = newWorkFile(workFolder);
    try {
        const Info info = readInfo(*document);
        // An XMP stream too large to read gives no needles, so no copy could be proved free of its
        // values.
        if (info.xmpTooLarge) return StageFailure{FileFailureReason::verificationFailed()};
        // This must happen before the keys are removed below; afterwards the values could no
        // longer be read from the document.
        removed = needles(info);
        encrypted = document->isEncrypted();
        if (pdfHasBookmarks(*document)) rebuildNotes.push_back(OutputNote::bookmarksNotCarried());

        document->getTrailer().removeKey("/Info");
        document->getRoot().removeKey("/Metadata");
        exposeMetadataStreams(*document);
    } catch (const std::exception&) {
        return StageFailure{FileFailureReason::verificationFailed()};
    }
    // Object streams are usually compressed, which would hide strings from the byte search in
    // isClean.
    if (!writePDF(*document, first, {.objectStreams = false})) return StageFailure{FileFailureReason::writeFailed()};
    // This copy keeps the document's structure, so it carries no notes; the bookmark note belongs
    // to the rebuild only.
    if (isClean(first, removed, encrypted)) return Removal{first, {}};
    discard(first);
    // The rebuild makes a new document without the source's encryption, so an encrypted source
    // ends here rather than lose its protection.
    if (encrypted) return StageFailure{FileFailureReason::verificationFailed()};

    if (stop.stop_requested()) return Cancelled{};
    std::vector<PDFAssembler::PageRef> pages;
    // The pages come from the document already stripped above, and each reference shares ownership
    // of it.
    for (int i = 0; i < pdfPageCount(*document); ++i) pages.push_back({document, i});
    // With no attribute source, no personal attributes are carried into the new document.
    auto assembled = PDFAssembler::assemble(pages, nullptr, stop);
    if (std::holds_alternative<Cancelled>(assembled)) return Cancelled{};
    if (!succeeded(assembled)) return StageFailure{FileFailureReason::verificationFailed()};
    QPDF& rebuilt = *std::get<std::shared_ptr<QPDF>>(assembled);
    const auto second = newWorkFile(workFolder);
    try {
        // Metadata streams can also hang on copied pages, so the new document needs the same
        // decoding before it is written.
        exposeMetadataStreams(rebuilt);
    } catch (const std::exception&) {
        return StageFailure{FileFailureReason::verificationFailed()};
    }
    if (!writePDF(rebuilt, second, {.objectStreams = false})) return StageFailure{FileFailureReason::writeFailed()};
    if (isClean(second, removed, false)) return Removal{second, rebuildNotes};
    discard(second);
    return StageFailure{FileFailureReason::verificationFailed()};
}

}  // namespace vandrel::PDFCleanUp
