/*
 * Builds a ZIP archive front to back through one descriptor, with positioned writes that let
 * header fields be filled in late. An entry goes out as a header with blank totals, then its data,
 * then the patched totals, and is noted in a record; finishing turns those records into the
 * directory and the closing record. The current end of the archive and the record list are the
 * state that ties these steps together. The order is create, entries, finish, sync, verify, and
 * after a failed step the file is incomplete and has to be dropped by the caller.
 */
#include "engines/zip/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vandrel {
namespace {

namespace fmt = zip_format;

constexpr FileFailureReason tooLargeForZip = FileFailureReason::tooLargeForFormat(FileFormat::zip);

// ZIP fields are little-endian. Shifting the value gives that order on any host: 0x0021 is stored
// as 21 00.
void put16(std::vector<unsigned char>& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<unsigned char>(value & 0xFF));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(std::vector<unsigned char>& bytes, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
    }
}

std::uint16_t get16(const unsigned char* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }

std::uint32_t get32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

void putName(std::vector<unsigned char>& bytes, std::string_view name) {
    bytes.insert(bytes.end(), name.begin(), name.end());
}

// The field order fixes where writeEntry patches: 4 bytes of signature and two 2-byte fields put
// the method at byte 8; method, time and date then put the CRC at byte 14.
std::vector<unsigned char> localHeader(std::string_view name, DosDateTime when) {
    std::vector<unsigned char> bytes;
    bytes.reserve(fmt::localHeaderSize + name.size());
    put32(bytes, fmt::localHeaderSignature);
    put16(bytes, fmt::versionNeeded);
    put16(bytes, fmt::utf8NamesFlag);
    put16(bytes, fmt::methodDeflated);  // patched once the entry is written
    put16(bytes, when.time);
    put16(bytes, when.date);
    put32(bytes, 0);  // CRC-32, compressed size and size are patched too
    put32(bytes, 0);
    put32(bytes, 0);
    put16(bytes, static_cast<std::uint16_t>(name.size()));
    put16(bytes, 0);
    putName(bytes, name);
    return bytes;
}

// verify reads these fields back by fixed position (method at 10, CRC at 16, name length at 28,
// offset at 42), so a change of order or width here has to be made there too.
void appendCentralHeader(std::vector<unsigned char>& bytes, const ZipRecord& record) {
    put32(bytes, fmt::centralHeaderSignature);
    put16(bytes, fmt::versionMadeBy);
    put16(bytes, fmt::versionNeeded);
    put16(bytes, fmt::utf8NamesFlag);
    put16(bytes, record.method);
    put16(bytes, record.time);
    put16(bytes, record.date);
    put32(bytes, record.crc);
    put32(bytes, record.compressedSize);
    put32(bytes, record.size);
    put16(bytes, static_cast<std::uint16_t>(record.name.size()));
    put16(bytes, 0);  // extra field length
    put16(bytes, 0);  // comment length
    put16(bytes, 0);  // disk number start
    put16(bytes, 0);  // internal attributes
    put32(bytes, fmt::externalAttributes);
    put32(bytes, record.offset);
    putName(bytes, record.name);
}

// Reads at a given position without moving the descriptor's own, and goes on after short reads.
// False means an error or a file that ends before count bytes.
bool readExact(int fd, unsigned char* buffer, std::size_t count, std::int64_t position) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, count - done,
                                    static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Closes the file on each of verify's early returns. A negative number, from a failed open, is
// accepted and left alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

// Packs local time into two 16-bit DOS fields, with seconds halved: 13:45:31 gives 13*2048 + 45*32
// + 15 = 28079, and the odd second is lost.
DosDateTime dosDateTime(std::time_t when) {
    // 0x0021 is 33, or 0*512 + 1*32 + 1: the first day of 1980, the year the format counts from.
    // Earlier and unconvertible times are held to it.
    constexpr DosDateTime earliest{0, 0x0021};
    std::tm parts{};
    if (localtime_r(&when, &parts) == nullptr) {
        return earliest;
    }
    const long year = static_cast<long>(parts.tm_year) + 1900;
    if (year < 1980) {
        return earliest;
    }
    // The year has 7 bits, so 1980 + 127 = 2107 is the last it can hold.
    const long heldYear = std::min(year, 2107L);
    const auto time = static_cast<std::uint16_t>(parts.tm_hour * 2048 + parts.tm_min * 32 + parts.tm_sec / 2);
    const auto date = static_cast<std::uint16_t>((heldYear - 1980) * 512 + (parts.tm_mon + 1) * 32 + parts.tm_mday);
    return {time, date};
}

// O_EXCL makes this fail when something already has the path, so an existing file is never
// overwritten.
std::variant<ZipWriter, ZipFault> ZipWriter::create(const std::filesystem::path& archive) {
    // Results are private to the user: 0600 on disk, whatever the directory's
    // attributes claim for extraction.
    const int fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return ZipFault::output(FileFailureReason::writeFailed());
    }
    return ZipWriter(fd);
}

ZipWriter::ZipWriter(int fd) : fd_(fd) {}

// The moved-from writer is left with -1, so its destructor doesn't close the descriptor that now
// belongs to this one.
ZipWriter::ZipWriter(ZipWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), offset_(other.offset_), records_(std::move(other.records_)) {}

ZipWriter& ZipWriter::operator=(ZipWriter&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        offset_ = other.offset_;
        records_ = std::move(other.records_);
    }
    return *this;
}

ZipWriter::~ZipWriter() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Leaves offset_ alone, which lets writeEntry go back and patch a header. Short writes continue
// where they stopped, and a result of 0 counts as failure, since retrying it could loop forever.
std::optional<ZipFault> ZipWriter::writeAt(const unsigned char* bytes, std::size_t count, std::int64_t position) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t wrote = ::pwrite(fd_, bytes + done, count - done,
                                       static_cast<off_t>(position + static_cast<std::int64_t>(done)));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return ZipFault::output(FileFailureReason::writeFailed());
        }
        done += static_cast<std::size_t>(wrote);
    }
    return std::nullopt;
}

std::optional<ZipError> ZipWriter::writeEntry(std::string_view name, int source, std::time_t modified,
                                              std::stop_token stop) {
    return writeEntry(name, source, modified, ZipBegunPass{}, std::move(stop));
}

// Appends one entry at offset_. The record is added last, after both patches, so records_ lists
// just completed entries; after an error offset_ may already have moved.
std::optional<ZipError> ZipWriter::writeEntry(std::string_view name, int source, std::time_t modified,
                                              ZipBegunPass begun, std::stop_token stop) {
    const std::int64_t headerOffset = offset_;
    if (headerOffset > static_cast<std::int64_t>(fmt::maximumOffset)) {
        return ZipFault::source(tooLargeForZip);
    }
    if (name.size() > 0xFFFF) {
        return ZipFault::output(tooLargeForZip);
    }
    const DosDateTime when = dosDateTime(modified);
    const std::vector<unsigned char> header = localHeader(name, when);
    if (auto fault = writeAt(header.data(), header.size(), headerOffset)) {
        return *fault;
    }
    const std::int64_t dataStart = headerOffset + static_cast<std::int64_t>(header.size());
    offset_ = dataStart;

    struct stat status {};
    if (::fstat(source, &status) != 0) {
        return ZipFault::source(FileFailureReason::unreadable());
    }

    ZipEntryEncoder::Totals totals;
    std::uint16_t method = fmt::methodStored;
    // An empty source skips the encoder: it is stored with zero CRC and sizes, where a deflate
    // stream of nothing would still take bytes.
    if (status.st_size != 0) {
        if (auto error = encodeData(source, dataStart, begun, stop)) {
            return *error;
        }
        totals = begun.encoder->totals();
        method = begun.encoder->stored() ? fmt::methodStored : fmt::methodDeflated;
    }

    std::vector<unsigned char> patch;
    put32(patch, totals.crc);
    put32(patch, static_cast<std::uint32_t>(totals.compressedSize));
    put32(patch, static_cast<std::uint32_t>(totals.size));
    if (auto fault = writeAt(patch.data(), patch.size(), headerOffset + 14)) {
        return *fault;
    }
    patch.clear();
    put16(patch, method);
    // A write of its own, because time and date lie between the method and the CRC and must stay.
    if (auto fault = writeAt(patch.data(), patch.size(), headerOffset + 8)) {
        return *fault;
    }

    records_.push_back(ZipRecord{std::string(name), totals.crc, static_cast<std::uint32_t>(totals.compressedSize),
                                 static_cast<std::uint32_t>(totals.size), method,
                                 static_cast<std::uint32_t>(headerOffset), when.time, when.date});
    return std::nullopt;
}

// Entry data enters the archive here, spooled and fresh bytes alike. The limit is tested after the
// write, so on this fault the file already holds the excess and the archive can't be continued.
std::optional<ZipError> ZipWriter::writeData(const unsigned char* bytes, std::size_t count) {
    if (auto fault = writeAt(bytes, count, offset_)) {
        return *fault;
    }
    offset_ += static_cast<std::int64_t>(count);
    if (offset_ > static_cast<std::int64_t>(fmt::maximumOffset)) {
        return ZipFault::source(tooLargeForZip);
    }
    return std::nullopt;
}

// Rewinds the archive to where the entry's data began. Without the cut, the end of a longer stream
// could outlast the stored data: a 105-byte stream for 100 bytes leaves 5, and if nothing later
// covered them, the file length that verify checks would be off.
std::optional<ZipError> ZipWriter::dropData(std::int64_t dataStart) {
    // The archive ends at the offset, so with nothing written there is nothing to cut.
    if (offset_ != dataStart && ::ftruncate(fd_, static_cast<off_t>(dataStart)) != 0) {
        return ZipFault::output(FileFailureReason::writeFailed());
    }
    offset_ = dataStart;
    return std::nullopt;
}

// Takes over whatever an earlier pass achieved: nothing, a partial or finished stream, or an
// error. The encoder stays in begun, where writeEntry reads the totals and method afterwards.
std::optional<ZipError> ZipWriter::encodeData(int source, std::int64_t dataStart, ZipBegunPass& begun,
                                              const std::stop_token& stop) {
    if (begun.error) {
        return *begun.error;
    }
    if (!begun.encoder) {
        auto started = ZipEntryEncoder::start();
        if (auto* fault = std::get_if<ZipFault>(&started)) {
            return *fault;
        }
        begun.encoder = std::move(std::get<std::unique_ptr<ZipEntryEncoder>>(started));
    }
    ZipEntryEncoder& encoder = *begun.encoder;
    if (encoder.stored()) {
        // The stream was dropped ahead of its turn; written here it would
        // have passed the format's limit just the same.
        const auto streamEnd = dataStart + static_cast<std::int64_t>(encoder.streamTotals().compressedSize);
        if (streamEnd > static_cast<std::int64_t>(fmt::maximumOffset)) {
            return ZipFault::source(tooLargeForZip);
        }
    }
    // The spooled runs are the start of the data, so they must be written before the encoder adds
    // to it. Each is handed back through written once it's in the file.
    while (!begun.spooled.empty()) {
        std::vector<unsigned char> run = std::move(begun.spooled.front());
        begun.spooled.pop_front();
        if (auto error = writeData(run.data(), run.size())) {
            return *error;
        }
        if (begun.written) {
            begun.written(std::move(run));
        }
    }
    // A restart cuts back to dataStart, which also removes the spooled bytes just written, as they
    // belong to the same dropped stream.
    const ZipEntryEncoder::Sink sink{
        [this](const unsigned char* bytes, std::size_t count) { return writeData(bytes, count); },
        [this, dataStart] { return dropData(dataStart); },
    };
    // Runs without a pause, so it comes back either ended or with an error. An encoder that had
    // already ended returns at once and adds nothing.
    auto progress = encoder.run(source, sink, stop);
    if (auto* error = std::get_if<ZipError>(&progress)) {
        return *error;
    }
    return std::nullopt;
}

// Call it after the last entry. The directory begins right where the entries end, and the closing
// record is appended to the same buffer and written with it. With no entries it writes that record
// alone.
std::variant<ZipWriter::Directory, ZipFault> ZipWriter::finish() {
    if (records_.size() > fmt::maximumEntries) {
        return ZipFault::output(tooLargeForZip);
    }
    const std::int64_t directoryOffset = offset_;
    std::vector<unsigned char> bytes;
    for (const ZipRecord& record : records_) {
        appendCentralHeader(bytes, record);
    }
    // Measured before the closing record is appended, because that record must carry the size of
    // the directory alone.
    const auto directorySize = static_cast<std::int64_t>(bytes.size());
    constexpr auto limit = static_cast<std::int64_t>(fmt::maximumOffset);
    if (directoryOffset > limit || directoryOffset + directorySize > limit ||
        directoryOffset + directorySize + static_cast<std::int64_t>(fmt::endRecordSize) > limit) {
        return ZipFault::output(tooLargeForZip);
    }
    const auto count = static_cast<std::uint16_t>(records_.size());
    put32(bytes, fmt::endRecordSignature);
    put16(bytes, 0);  // this disk
    put16(bytes, 0);  // disk where the directory starts
    put16(bytes, count);
    put16(bytes, count);
    put32(bytes, static_cast<std::uint32_t>(directorySize));
    put32(bytes, static_cast<std::uint32_t>(directoryOffset));
    put16(bytes, 0);  // comment length
    if (auto fault = writeAt(bytes.data(), bytes.size(), directoryOffset)) {
        return *fault;
    }
    offset_ = directoryOffset + static_cast<std::int64_t>(bytes.size());
    return Directory{static_cast<std::uint32_t>(directoryOffset), static_cast<std::uint32_t>(directorySize)};
}

std::optional<ZipFault> ZipWriter::sync() {
    int result = 0;
    do {
        result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return ZipFault::output(FileFailureReason::writeFailed());
    }
    return std::nullopt;
}

// Reopens the archive by path and checks its end record, directory and local headers against the
// writer's records. Entry data isn't decoded; the CRCs compared are those in the headers.
std::optional<ZipFault> ZipWriter::verify(const std::filesystem::path& archive, const std::vector<ZipRecord>& records) {
    const ZipFault failed = ZipFault::output(FileFailureReason::verificationFailed());
    // O_NONBLOCK keeps the open from waiting on a pipe at this path, and the regular-file test
    // below then refuses it.
    const Descriptor file(::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        return failed;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < static_cast<off_t>(fmt::endRecordSize)) {
        return failed;
    }
    const std::int64_t fileSize = status.st_size;

    std::array<unsigned char, fmt::endRecordSize> end{};
    if (!readExact(file.get(), end.data(), end.size(), fileSize - static_cast<std::int64_t>(end.size()))) {
        return failed;
    }
    const std::uint16_t onThisDisk = get16(&end[8]);
    const std::uint16_t total = get16(&end[10]);
    const std::int64_t directorySize = get32(&end[12]);
    const std::int64_t directoryOffset = get32(&end[16]);
    // Directory and end record must fill the file to its last byte: offset 1000, size 120 and 22
    // more mean a length of 1142.
    if (get32(&end[0]) != fmt::endRecordSignature || get16(&end[20]) != 0 || total != records.size() ||
        onThisDisk != total ||
        fileSize != directoryOffset + directorySize + static_cast<std::int64_t>(fmt::endRecordSize)) {
        return failed;
    }

    // The size check above bounds the directory by the file's own length.
    std::vector<unsigned char> directory(static_cast<std::size_t>(directorySize));
    if (!readExact(file.get(), directory.data(), directory.size(), directoryOffset)) {
        return failed;
    }

    std::int64_t p = 0;
    for (const ZipRecord& record : records) {
        // Checked before a field is read, so the fixed part lies within the buffer. The test of
        // next does the same for the name.
        if (p + static_cast<std::int64_t>(fmt::centralHeaderSize) > directorySize) {
            return failed;
        }
        const unsigned char* header = directory.data() + p;
        if (get32(header) != fmt::centralHeaderSignature) {
            return failed;
        }
        const std::int64_t nameLength = get16(header + 28);
        const std::int64_t extraLength = get16(header + 30);
        const std::int64_t commentLength = get16(header + 32);
        const std::int64_t next = p + static_cast<std::int64_t>(fmt::centralHeaderSize) + nameLength + extraLength +
                                  commentLength;
        if (next > directorySize) {
            return failed;
        }
        const std::string_view storedName(reinterpret_cast<const char*>(header + fmt::centralHeaderSize),
                                          static_cast<std::size_t>(nameLength));
        if (storedName != record.name || (get16(header + 8) & fmt::utf8NamesFlag) == 0 ||
            get16(header + 10) != record.method || get32(header + 16) != record.crc ||
            get32(header + 20) != record.compressedSize || get32(header + 24) != record.size ||
            get32(header + 42) != record.offset) {
            return failed;
        }
        // No extra field is counted, as localHeader writes none. Data running past directoryOffset
        // would overlap the directory.
        const std::int64_t entryEnd = static_cast<std::int64_t>(record.offset) +
                                      static_cast<std::int64_t>(fmt::localHeaderSize) + nameLength +
                                      static_cast<std::int64_t>(record.compressedSize);
        if (entryEnd > directoryOffset) {
            return failed;
        }
        // Shows that the patches reached the header at the entry's offset and agree with the
        // directory.
        std::array<unsigned char, fmt::localHeaderSize> local{};
        if (!readExact(file.get(), local.data(), local.size(), record.offset)) {
            return failed;
        }
        if (get32(&local[0]) != fmt::localHeaderSignature || get16(&local[8]) != record.method ||
            get32(&local[14]) != record.crc || get32(&local[18]) != record.compressedSize ||
            get32(&local[22]) != record.size || get16(&local[26]) != nameLength) {
            return failed;
        }
        p = next;
    }
    // Anything left over would be directory bytes that no record accounts for.
    if (p != directorySize) {
        return failed;
    }
    return std::nullopt;
}

}  // namespace vandrel
