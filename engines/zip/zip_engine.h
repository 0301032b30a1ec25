#pragma once

// The ZIP engine: files bundled into one archive.

#include "core/output_file.h"
#include "engines/file_engine.h"
#include "engines/file_failure.h"
#include "engines/zip/zip_writer.h"
#include "platform/files/file_stamp.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vandrel {

class ThreadPool;

// How far an archive is deflated ahead of the entry being written.
struct ZipAhead {
    ThreadPool* pool = nullptr;  // the shared pool when null
    // At most this many entries past the current one; the pool's worker
    // count, at most 8, when absent. With 0 each entry is deflated only in
    // its turn.
    std::optional<std::size_t> entries;
    std::uint64_t spoolBytes = 64000000;  // their streams held at once (64 MB)
};

// Bundles files into one ZIP archive under a chosen name. Every source is
// checked before anything is written; entry names are made safe and unique;
// the archive is written into a folder of its own under the output root and
// read back before it is returned. Entries after the one being written are
// deflated ahead on a pool; the archive is the same bytes either way.
//
// A source is open only while its entry is made (a few entries ahead of the
// one being written at most), so an archive of any count the format allows
// needs a few descriptors, not one per file. Running out of them anyway (this
// program's limit or the system's) fails with tooManyOpenFiles, never as a
// damaged file.
class ZipEngine {
public:
    struct Entry {
        std::filesystem::path source;  // the file whose bytes go into the archive
        std::string name;              // the wished name inside the archive
        // The version the source must be, when one was checked: an entry read
        // from another version fails with changedSinceChecked. The source is
        // compared as it is opened and again once its entry is written, while
        // it is still held open.
        std::optional<FileStamp> version{};

        bool operator==(const Entry&) const = default;
    };

    // A source file that failed to go into the archive.
    struct SourceFault {
        std::filesystem::path file;
        FileFailureReason reason;

        bool operator==(const SourceFault&) const = default;
    };

    using ArchiveError = std::variant<SourceFault, ZipFault, Cancelled>;

    explicit ZipEngine(std::filesystem::path outputRoot, ZipAhead ahead = {})
        : outputRoot_(std::move(outputRoot)), ahead_(ahead) {}

    const std::filesystem::path& outputRoot() const { return outputRoot_; }

    // One archive of format zip, or a RenderFailure (never with outputs) that
    // says which file failed and why, or a cancellation. A failed or cancelled
    // render leaves no folder behind.
    RenderResult<OutputFile> render(const std::vector<Entry>& entries, std::string_view archiveName,
                                    std::stop_token stop = {}) const;

    // A name safe inside an archive and on disk: composed Unicode, no "/", ":",
    // "\" or control characters, no leading or trailing dots and spaces, at
    // most 255 UTF-8 bytes, never empty.
    static std::string cleanName(std::string_view name);

    // Stem, then suffix, then "." and the extension, cut to 255 UTF-8 bytes by
    // removing whole characters from the stem; an extension that leaves no room
    // is dropped.
    static std::string composeName(std::string_view stem, std::string_view extension, std::string_view suffix);

    // Removes "." and " " from both ends.
    static std::string trimName(std::string_view name);

    // Final entry names, unique regardless of case: a name already given gets
    // the first free suffix of "-2", "-3", ...
    static std::vector<std::string> uniqueNames(const std::vector<std::string>& wishedNames);

    // Writes the entries under their final names into a new archive file,
    // flushes and verifies it, and gives its size in bytes.
    static std::variant<std::int64_t, ArchiveError> writeArchive(const std::vector<Entry>& entries,
                                                                 const std::vector<std::string>& names,
                                                                 const std::filesystem::path& archive,
                                                                 std::stop_token stop, ZipAhead ahead = {});

private:
    std::filesystem::path outputRoot_;
    ZipAhead ahead_;
};

}  // namespace vandrel
