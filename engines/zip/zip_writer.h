#pragma once

// ZIP archives written entry by entry, with their central directory.

#include "engines/file_failure.h"
#include "engines/zip/zip_entry_encoder.h"
#include "engines/zip/zip_fault.h"

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vandrel {

// What the central directory needs of one entry.
struct ZipRecord {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t size = 0;
    std::uint16_t method = 0;
    std::uint32_t offset = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;

    bool operator==(const ZipRecord&) const = default;
};

struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0;

    bool operator==(const DosDateTime&) const = default;
};

// MS-DOS time and date of a point in time, in the current time zone. Dates
// before 1980 (which the format cannot hold) become 1980-01-01 00:00:00; years
// past 2107 are held at 2107.
DosDateTime dosDateTime(std::time_t when);

namespace zip_format {
inline constexpr std::uint32_t localHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t endRecordSignature = 0x06054b50;
inline constexpr std::size_t localHeaderSize = 30;
inline constexpr std::size_t centralHeaderSize = 46;
inline constexpr std::size_t endRecordSize = 22;
inline constexpr std::uint16_t versionNeeded = 20;
inline constexpr std::uint16_t versionMadeBy = 0x0314;  // host 3 (Unix), version 2.0
inline constexpr std::uint16_t utf8NamesFlag = 0x0800;
inline constexpr std::uint32_t externalAttributes = 0x81A40000;  // regular file, rw-r--r--
inline constexpr std::uint16_t methodStored = 0;
inline constexpr std::uint16_t methodDeflated = 8;
inline constexpr std::uint64_t maximumOffset = 0xFFFFFFFF;
inline constexpr std::size_t maximumEntries = 0xFFFF;
}  // namespace zip_format

// An entry's data begun before its turn: what was made of it so far, in
// order, and the encoder to go on with.
struct ZipBegunPass {
    std::unique_ptr<ZipEntryEncoder> encoder;  // nothing was begun when absent
    // The entry data made so far: the deflate stream, or once the encoder
    // stores the entry, the source's bytes.
    std::deque<std::vector<unsigned char>> spooled;
    std::optional<ZipError> error;  // the entry failed ahead of its turn
    // Given each spooled run back once it is in the archive.
    std::function<void(std::vector<unsigned char>&& run)> written;
};

// Writes one classic single-disk ZIP archive (no ZIP64, no data descriptors,
// no extra fields) entry by entry from open descriptors. Every write is
// positioned, so headers are patched in place once an entry's sizes are known.
// Memory stays at a few buffers of at most 1 MiB whatever the sources weigh,
// besides the data begun ahead that an entry brings along.
class ZipWriter {
public:
    struct Directory {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
    };

    // Creates the archive file; an existing file is an error.
    static std::variant<ZipWriter, ZipFault> create(const std::filesystem::path& archive);

    ZipWriter(ZipWriter&& other) noexcept;
    ZipWriter& operator=(ZipWriter&& other) noexcept;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;
    ~ZipWriter();

    // Writes one entry from a regular file open for reading at its start:
    // raw deflate when that is smaller than the data, else the bytes stored.
    std::optional<ZipError> writeEntry(std::string_view name, int source, std::time_t modified, std::stop_token stop);

    // The same, going on from the entry data begun before the entry's turn
    // (the source then stands where that work left it). The entry's bytes are
    // the same as if all of it had been made here.
    std::optional<ZipError> writeEntry(std::string_view name, int source, std::time_t modified, ZipBegunPass begun,
                                       std::stop_token stop);

    // Writes the central directory and the end record.
    std::variant<Directory, ZipFault> finish();

    // Flushes the archive to the disk.
    std::optional<ZipFault> sync();

    const std::vector<ZipRecord>& records() const { return records_; }
    std::int64_t endOffset() const { return offset_; }

    // Reads a finished archive back and checks that its directory and every
    // local header match the records. The data is not decompressed.
    static std::optional<ZipFault> verify(const std::filesystem::path& archive, const std::vector<ZipRecord>& records);

private:
    explicit ZipWriter(int fd);

    std::optional<ZipFault> writeAt(const unsigned char* bytes, std::size_t count, std::int64_t position);
    // Appends entry data at the offset.
    std::optional<ZipError> writeData(const unsigned char* bytes, std::size_t count);
    // Drops the entry data written since `dataStart`.
    std::optional<ZipError> dropData(std::int64_t dataStart);
    // Writes the entry data, going on from what was begun before its turn.
    std::optional<ZipError> encodeData(int source, std::int64_t dataStart, ZipBegunPass& begun,
                                       const std::stop_token& stop);

    int fd_ = -1;
    std::int64_t offset_ = 0;
    std::vector<ZipRecord> records_;
};

}  // namespace vandrel
