/*
 * Exercises ZipWriter end to end on real files in a temporary folder, and checks the conversion to
 * DOS date and time words. Most tests go through writeArchive, which drives the required order of
 * create, writeEntry, finish and sync and returns the writer's records. The tests then compare
 * those records with the raw archive bytes, with outside zip tools and with ZipWriter::verify.
 * Failure tests call the writer directly and look for the fault or cancellation held in its
 * result. Time tests pin the process time zone first, because DOS times are local times.
 */
#include "engines/zip/zip_writer.h"

#include "tests/support/commands.h"
#include "tests/support/file_io.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace vandrel {
namespace {

using testing::TempFolder;

namespace fmt = zip_format;

// Each byte goes through unsigned char because a plain char of 0x80 or above may be negative and
// would spread its sign bits over the result. Bytes 50 4B give 0x4B50. The caller must ensure that
// at + 1 lies inside the string, as nothing here checks it.
std::uint16_t le16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// The low half comes first, so 50 4B 03 04 becomes 0x4B50 | 0x0403 << 16 = 0x04034B50. The upper
// half is widened before the shift, since a value such as 0x81A4 shifted by 16 would not fit a
// signed int.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(le16(bytes, at)) | (static_cast<std::uint32_t>(le16(bytes, at + 2)) << 16);
}

// Covers the uncompressed bytes, which is what a zip entry's checksum describes whether it is
// stored or deflated. Empty input yields 0.
std::uint32_t crcOf(const std::string& bytes) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

struct Source {
    std::string name;
    std::string bytes;
};

// Writes, finishes and flushes an archive of the given sources; fails the
// test on any fault.
std::vector<ZipRecord> writeArchive(const TempFolder& dir, const std::filesystem::path& archive,
                                    const std::vector<Source>& sources, std::time_t modified = 1700000000) {
    // A failed create only records an expectation here, because ASSERT macros need a void
    // function; the std::get below then throws, which also fails the test. The writer lives inside
    // this variant, so the reference is good only until return, and the records are handed back by
    // value.
    auto created = ZipWriter::create(archive);
    EXPECT_TRUE(std::holds_alternative<ZipWriter>(created));
    ZipWriter& writer = std::get<ZipWriter>(created);
    for (const Source& source : sources) {
        // The source sits beside the archive under a prefixed name, while the entry keeps the bare
        // name. The Python check relies on this prefix to find the originals.
        const auto path = dir / ("src-" + source.name);
        testing::writeFile(path, source.bytes);
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        // The empty last argument is a stop token without a stop state, so these writes cannot be
        // cancelled.
        EXPECT_EQ(writer.writeEntry(source.name, fd, modified, {}), std::nullopt) << source.name;
        ::close(fd);
    }
    EXPECT_TRUE(std::holds_alternative<ZipWriter::Directory>(writer.finish()));
    EXPECT_EQ(writer.sync(), std::nullopt);
    // The writer's own idea of where the archive ends must match the size on disk, which is
    // meaningful only once finish has added the directory.
    EXPECT_EQ(writer.endOffset(), static_cast<std::int64_t>(std::filesystem::file_size(archive)));
    return writer.records();
}

// Matches by line ending, since zipinfo prints the entry name last. Without a match it returns an
// empty string, so a later search for a method tag finds nothing and the expectation fails.
std::string lineNaming(const std::string& text, const std::string& name) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        if (line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0) {
            return line;
        }
        start = end + 1;
    }
    return {};
}

// Built once per process, so the random bytes written to an archive are the same ones a test later
// compares against. The order matters: tests address the entries by index.
const std::vector<Source>& threeSources() {
    static const std::vector<Source> sources = {
        {"empty.txt", ""},
        {"notes.txt", testing::repeatedText(300000)},
        {"noise.bin", testing::randomBytes(200000)},
    };
    return sources;
}

TEST(ZipWriter, StoresEmptyDeflatesTextAndStoresIncompressibleData) {
    TempFolder dir;
    const auto archive = dir / "three.zip";
    const auto records = writeArchive(dir, archive, threeSources());
    ASSERT_EQ(records.size(), 3u);

    EXPECT_EQ(records[0].method, fmt::methodStored);
    EXPECT_EQ(records[0].crc, 0u);
    EXPECT_EQ(records[0].size, 0u);
    EXPECT_EQ(records[0].compressedSize, 0u);

    EXPECT_EQ(records[1].method, fmt::methodDeflated);
    EXPECT_EQ(records[1].size, 300000u);
    EXPECT_LT(records[1].compressedSize, records[1].size);
    EXPECT_EQ(records[1].crc, crcOf(threeSources()[1].bytes));

    // Random bytes do not shrink under deflate, so the entry must fall back to stored, where both
    // sizes are equal.
    EXPECT_EQ(records[2].method, fmt::methodStored);
    EXPECT_EQ(records[2].size, 200000u);
    EXPECT_EQ(records[2].compressedSize, records[2].size);
    EXPECT_EQ(records[2].crc, crcOf(threeSources()[2].bytes));

    // Nothing of the abandoned deflate pass may remain: the file is exactly
    // headers, names, entry data, directory and end record.
    std::uint64_t expected = fmt::endRecordSize;
    // Each name counts twice, once after the local header and once in the directory. The exact
    // total also rules out extra fields, comments and data descriptors.
    for (const ZipRecord& record : records) {
        expected += fmt::localHeaderSize + fmt::centralHeaderSize + 2 * record.name.size() + record.compressedSize;
    }
    EXPECT_EQ(std::filesystem::file_size(archive), expected);
    EXPECT_EQ(ZipWriter::verify(archive, records), std::nullopt);
}

TEST(ZipWriter, ArchivePassesIndependentCheckers) {
    TempFolder dir;
    const auto archive = dir / "three.zip";
    writeArchive(dir, archive, threeSources());

    const auto unzip = testing::runCommand("unzip -t " + testing::quoted(archive));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

    const auto zipinfo = testing::runCommand("zipinfo " + testing::quoted(archive));
    EXPECT_EQ(zipinfo.status, 0) << zipinfo.output;
    EXPECT_NE(zipinfo.output.find("3 files"), std::string::npos) << zipinfo.output;
    EXPECT_NE(zipinfo.output.find("-rw-r--r--  2.0 unx"), std::string::npos) << zipinfo.output;
    // In zipinfo's listing, defN marks normal deflate and stor marks an uncompressed entry.
    EXPECT_NE(lineNaming(zipinfo.output, "notes.txt").find(" defN "), std::string::npos) << zipinfo.output;
    EXPECT_NE(lineNaming(zipinfo.output, "noise.bin").find(" stor "), std::string::npos) << zipinfo.output;

    // A failed assertion makes Python exit with a non-zero status, and ok is printed only after
    // all entries match. Flag 0x800 marks the name as UTF-8. The sources must be passed in the
    // same order as the names in the script.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "for name, source in zip(['empty.txt', 'notes.txt', 'noise.bin'], sys.argv[2:]):\n"
        "    assert z.read(name) == open(source, 'rb').read(), name\n"
        "    assert z.getinfo(name).flag_bits == 0x800\n"
        "print('ok')\n";
    testing::writeFile(dir / "check.py", script);
    const auto python = testing::runCommand(testing::python() + " " + testing::quoted(dir / "check.py") + " " +
                                            testing::quoted(archive) + " " + testing::quoted(dir / "src-empty.txt") +
                                            " " + testing::quoted(dir / "src-notes.txt") + " " +
                                            testing::quoted(dir / "src-noise.bin"));
    EXPECT_EQ(python.status, 0) << python.output;
    EXPECT_EQ(python.output, "ok\n");
}

// Offsets and values are written as literals instead of taken from zip_format, so a wrong constant
// there shows up here.
TEST(ZipWriter, HeadersCarryTheFormatConstants) {
    TempFolder dir;
    const auto archive = dir / "three.zip";
    const auto records = writeArchive(dir, archive, threeSources());
    const std::string bytes = testing::readFile(archive);

    for (const ZipRecord& record : records) {
        SCOPED_TRACE(record.name);
        const std::size_t local = record.offset;
        EXPECT_EQ(le32(bytes, local), 0x04034b50u);
        EXPECT_EQ(le16(bytes, local + 4), 20);
        EXPECT_EQ(le16(bytes, local + 6), 0x0800);
        EXPECT_EQ(le16(bytes, local + 8), record.method);
        EXPECT_EQ(le32(bytes, local + 14), record.crc);
        EXPECT_EQ(le16(bytes, local + 26), record.name.size());
        EXPECT_EQ(le16(bytes, local + 28), 0);
        EXPECT_EQ(bytes.substr(local + 30, record.name.size()), record.name);
    }

    // The end record is 22 bytes when its comment is empty, so it can be located from the file's
    // end. The check of its comment length at offset 20 backs this up.
    const std::size_t end = bytes.size() - 22;
    EXPECT_EQ(le32(bytes, end), 0x06054b50u);
    EXPECT_EQ(le16(bytes, end + 8), 3);
    EXPECT_EQ(le16(bytes, end + 10), 3);
    EXPECT_EQ(le16(bytes, end + 20), 0);
    // The directory's start plus its size must land exactly on the end record, leaving no gap
    // between them.
    std::size_t central = le32(bytes, end + 16);
    EXPECT_EQ(central + le32(bytes, end + 12), end);
    for (const ZipRecord& record : records) {
        SCOPED_TRACE(record.name);
        EXPECT_EQ(le32(bytes, central), 0x02014b50u);
        // The high byte 3 names Unix as the host and the low byte 20 means version 2.0, which
        // zipinfo shows as "2.0 unx".
        EXPECT_EQ(le16(bytes, central + 4), 0x0314);
        EXPECT_EQ(le16(bytes, central + 6), 20);
        EXPECT_EQ(le16(bytes, central + 8), 0x0800);
        EXPECT_EQ(le16(bytes, central + 30), 0);
        EXPECT_EQ(le16(bytes, central + 32), 0);
        // The upper 16 bits hold the Unix mode: 0x81A4 is octal 100644, a regular file with
        // rw-r--r--.
        EXPECT_EQ(le32(bytes, central + 38), 0x81A40000u);
        EXPECT_EQ(le32(bytes, central + 42), record.offset);
        // Stepping by header and name alone works because the extra and comment lengths were just
        // checked to be zero. A nine-letter name moves on by 55 bytes.
        central += 46 + record.name.size();
    }
}

// The archive's own mode is owner-only, unlike the rw-r--r-- mode recorded for the entries inside
// it.
TEST(ZipWriter, ArchiveFileIsPrivateToTheUser) {
    TempFolder dir;
    const auto archive = dir / "private.zip";
    writeArchive(dir, archive, {{"a.txt", "a"}});
    EXPECT_EQ(std::filesystem::status(archive).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(ZipWriter, RefusesAnExistingPath) {
    TempFolder dir;
    const auto archive = dir / "taken.zip";
    testing::writeFile(archive, "already here");
    auto created = ZipWriter::create(archive);
    ASSERT_TRUE(std::holds_alternative<ZipFault>(created));
    EXPECT_EQ(std::get<ZipFault>(created), ZipFault::output(FileFailureReason::writeFailed()));
    // The old content must survive, so create may not truncate or replace the file before it
    // refuses.
    EXPECT_EQ(testing::readFile(archive), "already here");
}

TEST(ZipWriter, CancellationStopsBeforeReading) {
    TempFolder dir;
    const auto source = dir / "text.txt";
    testing::writeFile(source, testing::repeatedText(5000));
    auto created = ZipWriter::create(dir / "cancelled.zip");
    ASSERT_TRUE(std::holds_alternative<ZipWriter>(created));
    std::stop_source stop;
    // Stop is requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    const int fd = ::open(source.c_str(), O_RDONLY);
    const auto error = std::get<ZipWriter>(created).writeEntry("text.txt", fd, 0, stop.get_token());
    ::close(fd);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(std::holds_alternative<Cancelled>(*error));
}

TEST(ZipWriter, FinishRefusesMoreEntriesThanTheFormatHolds) {
    TempFolder dir;
    const auto source = dir / "empty";
    testing::writeFile(source, "");
    const int fd = ::open(source.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto created = ZipWriter::create(dir / "too-many.zip");
    ASSERT_TRUE(std::holds_alternative<ZipWriter>(created));
    ZipWriter& writer = std::get<ZipWriter>(created);
    // The end record counts entries in 16 bits, so 65535 is the highest count and this loop goes
    // one past it. One descriptor serves all entries because the file is empty and each read meets
    // its end at once. Every write must succeed; the refusal comes from finish.
    for (std::size_t index = 0; index < 65536; ++index) {
        ASSERT_EQ(writer.writeEntry(std::to_string(index), fd, 0, {}), std::nullopt);
    }
    ::close(fd);
    const auto finished = writer.finish();
    ASSERT_TRUE(std::holds_alternative<ZipFault>(finished));
    EXPECT_EQ(std::get<ZipFault>(finished), ZipFault::output(FileFailureReason::tooLargeForFormat(FileFormat::zip)));
}

// Every field the read-back checks must make it fail when changed by one byte.
TEST(ZipWriter, VerifyFailsOnAnyChangedCheckedField) {
    TempFolder dir;
    const auto archive = dir / "three.zip";
    const auto records = writeArchive(dir, archive, threeSources());
    const std::string pristine = testing::readFile(archive);
    const std::size_t end = pristine.size() - 22;
    const std::size_t central = le32(pristine, end + 16);
    // The second entry is the deflated one, with non-zero sizes and checksum, and reaching it
    // means stepping past the first entry: 46 + 9 = 55 bytes into the directory.
    const std::size_t secondCentral = central + 46 + records[0].name.size();
    const std::size_t secondLocal = records[1].offset;

    struct Case {
        const char* field;
        std::size_t at;
    };
    const Case cases[] = {
        {"end signature", end},
        {"end records on disk", end + 8},
        {"end total records", end + 10},
        {"end directory size", end + 12},
        {"end directory offset", end + 16},
        {"end comment length", end + 20},
        {"central signature", secondCentral},
        {"central flags", secondCentral + 9},
        {"central method", secondCentral + 10},
        {"central crc low byte", secondCentral + 16},
        {"central crc high byte", secondCentral + 19},
        {"central compressed size", secondCentral + 20},
        {"central size", secondCentral + 24},
        {"central name length", secondCentral + 28},
        {"central extra length", secondCentral + 30},
        {"central comment length", secondCentral + 32},
        {"central local offset", secondCentral + 42},
        {"central name", secondCentral + 46},
        {"local signature", secondLocal},
        {"local method", secondLocal + 8},
        {"local crc", secondLocal + 14},
        {"local compressed size", secondLocal + 18},
        {"local size", secondLocal + 22},
        {"local name length", secondLocal + 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        std::string changed = pristine;
        // XOR with a non-zero value changes the byte whatever it held. Each round starts from the
        // pristine copy, so exactly one byte differs.
        changed[c.at] = static_cast<char>(changed[c.at] ^ 0x5A);
        std::filesystem::remove(archive);
        testing::writeFile(archive, changed);
        EXPECT_EQ(ZipWriter::verify(archive, records), ZipFault::output(FileFailureReason::verificationFailed()));
    }

    // The untouched bytes must pass again, which shows that the failures above came from the
    // changed byte and not from rewriting the file.
    std::filesystem::remove(archive);
    testing::writeFile(archive, pristine);
    EXPECT_EQ(ZipWriter::verify(archive, records), std::nullopt);
    std::filesystem::resize_file(archive, pristine.size() - 1);
    EXPECT_EQ(ZipWriter::verify(archive, records), ZipFault::output(FileFailureReason::verificationFailed()));
    testing::writeFile(archive, pristine + "x");
    EXPECT_EQ(ZipWriter::verify(archive, records), ZipFault::output(FileFailureReason::verificationFailed()));
    // Twenty-one bytes is one short of an end record, so verify must cope with a file too small to
    // hold one.
    testing::writeFile(archive, pristine.substr(pristine.size() - 21));
    EXPECT_EQ(ZipWriter::verify(archive, records), ZipFault::output(FileFailureReason::verificationFailed()));
    EXPECT_EQ(ZipWriter::verify(dir / "missing.zip", records),
              ZipFault::output(FileFailureReason::verificationFailed()));

    // Four expected records against a directory of three: intact bytes are not enough, the count
    // must agree too.
    std::vector<ZipRecord> oneMore = records;
    oneMore.push_back(records[0]);
    testing::writeFile(archive, pristine);
    EXPECT_EQ(ZipWriter::verify(archive, oneMore), ZipFault::output(FileFailureReason::verificationFailed()));
}

// Sets TZ for the lifetime of the object and restores it on destruction. The setting is
// process-wide, so the object must be created before any local time conversion in a test and
// outlive the last one.
class PinnedTimeZone {
public:
    explicit PinnedTimeZone(const char* zone) {
        // The old value is copied out first, because the pointer from getenv may not survive the
        // setenv that follows.
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~PinnedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, in which case the destructor removes the variable instead
    // of setting it to an empty string.
    std::optional<std::string> previous_;
};

// Reads the fields in the zone in force at the call, so a PinnedTimeZone must already exist. The
// month is 1 to 12 here and shifted to the zero-based tm_mon.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies.
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

TEST(ZipWriter, DosDateTimeOfLocalTimes) {
    // A zone two hours east of UTC, in POSIX form so no zone data is needed.
    PinnedTimeZone zone("VTZ-2");
    struct Case {
        int year, month, day, hour, minute, second;
        std::uint16_t time, date;
    };
    // Time packs as hour * 2048 + minute * 32 + second / 2, so 14:07:09 and 14:07:08 both give
    // 28672 + 224 + 4 = 0x70E4. Date packs as (year - 1980) * 512 + month * 32 + day, so 5 March
    // 2024 gives 22528 + 96 + 5 = 0x5865. Times before 1980 become its first midnight, 0x0021 with
    // time 0. For 2150 only the year is capped, at 2107; month, day and time stay.
    const Case cases[] = {
        {2024, 3, 5, 14, 7, 9, 0x70E4, 0x5865},
        {2024, 3, 5, 14, 7, 8, 0x70E4, 0x5865},
        {1975, 6, 1, 12, 30, 0, 0x0000, 0x0021},
        {1979, 12, 31, 23, 59, 59, 0x0000, 0x0021},
        {1980, 1, 1, 0, 0, 0, 0x0000, 0x0021},
        {1980, 1, 1, 0, 0, 2, 0x0001, 0x0021},
        {2107, 12, 31, 23, 59, 58, 23 * 2048 + 59 * 32 + 29, 127 * 512 + 12 * 32 + 31},
        {2150, 7, 4, 1, 2, 3, 1 * 2048 + 2 * 32 + 1, 127 * 512 + 7 * 32 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
        EXPECT_EQ(dosDateTime(localTime(c.year, c.month, c.day, c.hour, c.minute, c.second)),
                  (DosDateTime{c.time, c.date}));
    }
    // 14:07:09 UTC is 16:07:09 in this zone.
    EXPECT_EQ(dosDateTime(1709647629), (DosDateTime{16 * 2048 + 7 * 32 + 4, 0x5865}));
}

// The time handed to writeEntry is 14:07:09 on 5 March 2024 in UTC, so with the zone pinned to
// UTC0 the record holds those same clock values. The source file itself is freshly written, so its
// own timestamp could not produce them.
TEST(ZipWriter, EntryCarriesTheSourceModificationTime) {
    PinnedTimeZone zone("UTC0");
    TempFolder dir;
    const auto records = writeArchive(dir, dir / "dated.zip", {{"a.txt", "a"}}, 1709647629);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, 0x70E4);
    EXPECT_EQ(records[0].date, 0x5865);
}

}  // namespace
}  // namespace vandrel
