#pragma once

// Removing a PDF's metadata, and proving a cleaned copy holds none of it.

#include "core/output_file.h"
#include "engines/file_failure.h"

#include <array>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

class QPDF;

namespace vandrel::PDFCleanUp {

// Information entries that are not personal.
inline constexpr std::array<const char*, 3> technicalKeys{"Producer", "CreationDate", "ModDate"};

// One entry of the information dictionary: its key (without "/") and its
// text when the value is a string.
struct InfoEntry {
    std::string key;
    std::optional<std::string> text;

    bool operator==(const InfoEntry&) const = default;
};

struct Info {
    std::vector<InfoEntry> entries;
    // The decoded catalog XMP stream; empty when it cannot be decoded.
    std::optional<std::string> xmp;
    // The XMP stream is larger than can be searched, so it cannot be proved clean.
    bool xmpTooLarge = false;
};

// The information entries and XMP of an open document.
Info readInfo(QPDF& document);
// Absent when the file cannot be opened or needs a password.
std::optional<Info> readInfo(const std::filesystem::path& file);

// Entries whose key is not technical and whose value is not a string or a
// string that is not blank.
std::vector<InfoEntry> personalEntries(const Info& info);

// Whether clean-up has anything to remove: an XMP stream or a personal entry.
bool hasMetadata(QPDF& document);

// The removed values searched for in a cleaned file: texts of more than five
// characters from the personal entries and the XMP.
std::vector<std::string> needles(const Info& info);

// Every byte form a value can take in a file qpdf wrote: UTF-8, UTF-16BE and
// PDFDocEncoding bytes, each also as a literal string with escapes and as a
// hex string (lower and upper case).
std::vector<std::string> needleForms(const std::string& utf8);

// Every check of a cleaned file: it opens, holds no XMP and no personal
// entry, has the expected encryption, one "startxref" at most, and none of
// the needles in any form anywhere in its bytes.
bool isClean(const std::filesystem::path& file, const std::vector<std::string>& needles, bool expectEncrypted);

struct Removal {
    std::filesystem::path file;  // the cleaned PDF in the work folder
    std::vector<OutputNote> notes;
};

// Writes a copy of `source` into `workFolder` without its information
// dictionary and XMP, and proves it clean; a copy that fails the proof is
// rebuilt once from page copies (without bookmarks) unless the source is
// encrypted. Rejected copies are deleted; the source is only read. A copy
// that cannot be written fails with writeFailed, one that cannot be proved
// clean with verificationFailed.
Outcome<Removal> remove(const std::filesystem::path& source, const std::filesystem::path& workFolder,
                        std::stop_token stop = {});

}  // namespace vandrel::PDFCleanUp
