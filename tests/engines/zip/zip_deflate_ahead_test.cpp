#include "engines/zip/zip_engine.h"

#include "engines/zip/zip_deflate_ahead.h"
#include "platform/async/thread_pool.h"
#include "tests/engines/zip/noisy_jpeg.h"
#include "tests/engines/zip/open_descriptors.h"
#include "tests/support/commands.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

namespace vandrel {
namespace {

using testing::noisyJpeg;
using testing::TempFolder;

constexpr std::uint64_t mebibyte = 1048576;

// Half noise, half text: its stream is about half its size.
std::string halfCompressible(std::size_t size) {
    std::string bytes = testing::randomBytes(size / 2, 11) + testing::repeatedText(size - size / 2);
    return bytes;
}

ZipAhead ahead(ThreadPool* pool, std::optional<std::size_t> entries, std::uint64_t spoolBytes = ZipAhead{}.spoolBytes) {
    ZipAhead result;
    result.pool = pool;
    result.entries = entries;
    result.spoolBytes = spoolBytes;
    return result;
}

struct MixedSet {
    TempFolder dir;
    std::vector<ZipEngine::Entry> entries;

    MixedSet() {
        add("empty.txt", "");
        add("notes.txt", testing::repeatedText(700000));
        add("IMG_0001.jpg", noisyJpeg(1200, 900, 1));
        add("noise.bin", testing::randomBytes(300000, 3));
        // Its stream alone is larger than the spool bound below.
        add("disk.img", halfCompressible(6 * mebibyte));
        for (int index = 0; index < 12; ++index) {
            add("page-" + std::to_string(index) + ".txt",
                testing::repeatedText(20000 + 5000 * static_cast<std::size_t>(index)));
        }
        add("IMG_0002.jpg", noisyJpeg(800, 600, 2));
        add("another-empty", "");
        add("Notes.TXT", testing::repeatedText(3 * mebibyte));
    }

    void add(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        testing::writeFile(path, bytes);
        entries.push_back({path, name});
    }
};

std::string archiveBytes(const ZipEngine& engine, const std::vector<ZipEngine::Entry>& entries) {
    const auto result = engine.render(entries, "bundle");
    const auto* output = std::get_if<OutputFile>(&result);
    if (output == nullptr) {
        ADD_FAILURE() << "the archive was not written";
        return {};
    }
    EXPECT_EQ(testing::runCommand("unzip -tq " + testing::quoted(output->location)).status, 0);
    return testing::readFile(output->location);
}

TEST(ZipDeflateAhead, ArchiveIsTheSequentialWritersByteForByte) {
    MixedSet set;
    ThreadPool pool(4);
    const ZipEngine sequential(set.dir / "one-by-one", ahead(&pool, 0));
    const std::string expected = archiveBytes(sequential, set.entries);
    ASSERT_FALSE(expected.empty());

    struct Case {
        const char* what;
        ZipAhead ahead;
    };
    const Case cases[] = {
        {"the default bound", ahead(&pool, std::nullopt)},
        {"a spool bound smaller than one entry's stream", ahead(&pool, 4, 2 * mebibyte)},
        {"a spool with no room for a chunk", ahead(&pool, 4, 1000)},
        {"one entry ahead", ahead(&pool, 1)},
        {"more entries ahead than workers", ahead(&pool, 16, 3 * mebibyte)},
    };
    int round = 0;
    for (const Case& each : cases) {
        const ZipEngine parallel(set.dir / ("ahead-" + std::to_string(round++)), each.ahead);
        EXPECT_TRUE(archiveBytes(parallel, set.entries) == expected) << each.what;
    }
}

// A pool whose every worker is busy elsewhere must not stall the archive:
// the writer deflates the entries itself.
TEST(ZipDeflateAhead, BusyPoolDoesNotStallTheWriter) {
    MixedSet set;
    ThreadPool pool(2);
    std::atomic<bool> release = false;
    for (int worker = 0; worker < 2; ++worker) {
        pool.post([&] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    const ZipEngine sequential(set.dir / "one-by-one", ahead(nullptr, 0));
    const ZipEngine parallel(set.dir / "ahead", ahead(&pool, 4));
    EXPECT_TRUE(archiveBytes(parallel, set.entries) == archiveBytes(sequential, set.entries));
    release = true;
}

TEST(ZipDeflateAhead, CancelMidwayLeavesNothing) {
    TempFolder dir;
    std::vector<ZipEngine::Entry> entries;
    for (int index = 0; index < 16; ++index) {
        const auto path = dir / ("noise-" + std::to_string(index) + ".bin");
        testing::writeFile(path, testing::randomBytes(3 * mebibyte, static_cast<unsigned>(index)));
        entries.push_back({path, path.filename().string()});
    }
    const auto root = dir / "Ready";
    ThreadPool pool(4);
    const ZipEngine engine(root, ahead(&pool, 4, 8 * mebibyte));

    std::stop_source stop;
    std::atomic<bool> done = false;
    std::thread canceller([&] {
        // Once a few entries are in the archive, with others deflated ahead.
        while (!done) {
            std::error_code error;
            for (const auto& item : std::filesystem::recursive_directory_iterator(root, error)) {
                if (item.is_regular_file(error) && item.file_size(error) > 4 * mebibyte) {
                    stop.request_stop();
                    return;
                }
            }
            std::this_thread::yield();
        }
    });
    const auto result = engine.render(entries, "cancelled", stop.get_token());
    done = true;
    canceller.join();

    EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
    ASSERT_TRUE(std::filesystem::exists(root));
    EXPECT_TRUE(std::filesystem::is_empty(root));
    EXPECT_TRUE(testing::openFilesUnder(dir.path()).empty()) << "a source is still open after the render returned";
}

// Flips the last byte of a file, keeping its length.
void flipLastByte(const std::filesystem::path& file, long long size) {
    const int fd = ::open(file.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    unsigned char last = 0;
    EXPECT_EQ(::pread(fd, &last, 1, size - 1), 1);
    last = static_cast<unsigned char>(~last);
    EXPECT_EQ(::pwrite(fd, &last, 1, size - 1), 1);
    ::close(fd);
}

// An entry stored ahead of its turn is read twice on a pool thread. A rewrite
// between the two reads must fail it as unreadable, just as when the writer
// reads it itself. The rewrite races the pool thread; a round where it lands
// after the second read must give a sound archive, and one of a few rounds
// must hit the window between the reads.
TEST(ZipDeflateAhead, SourceRewrittenBetweenPassesAheadIsUnreadable) {
    TempFolder dir;
    constexpr long long size = 8 * static_cast<long long>(mebibyte);
    const auto first = dir / "first.txt";
    testing::writeFile(first, "first");
    const auto photo = dir / "photo.jpg";
    testing::writeFile(photo, testing::randomBytes(static_cast<std::size_t>(size), 5));
    ThreadPool pool(2);
    bool hitTheWindow = false;
    for (int round = 0; round < 6 && !hitTheWindow; ++round) {
        const auto archive = dir / ("race-" + std::to_string(round) + ".zip");
        auto created = ZipWriter::create(archive);
        ASSERT_TRUE(std::holds_alternative<ZipWriter>(created));
        ZipWriter& writer = std::get<ZipWriter>(created);
        ZipDeflateAhead ahead({first, photo}, &pool, {.entries = 4, .spoolBytes = 64000000}, {});
        // The photo goes ahead on the pool now; its turn comes after the rewrite.
        ZipDeflateAhead::Turn turn = ahead.take(0);
        ASSERT_EQ(writer.writeEntry("first.txt", turn.file.descriptor.get(), 0, std::move(turn.pass), {}),
                  std::nullopt);
        // Read to its end: by the deflate pass, or already by the stored copy too.
        while (testing::readPositionOf(photo) != size) {
        }
        flipLastByte(photo, size);

        turn = ahead.take(1);
        const auto error = writer.writeEntry("photo.jpg", turn.file.descriptor.get(), 0, std::move(turn.pass), {});
        if (error) {
            EXPECT_EQ(*error, ZipError(ZipFault::source(FileFailureReason::unreadable())));
            hitTheWindow = true;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ZipWriter::Directory>(writer.finish()));
        const auto unzip = testing::runCommand("unzip -tq " + testing::quoted(archive));
        EXPECT_EQ(unzip.status, 0) << "an archive written whole must be sound: " << unzip.output;
    }
    EXPECT_TRUE(hitTheWindow) << "no round rewrote the source between the two reads";
}

}  // namespace
}  // namespace vandrel
