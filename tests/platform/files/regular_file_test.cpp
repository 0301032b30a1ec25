/*
 * Opens a file, links, a folder and a FIFO in a temporary folder and checks which opens succeed,
 * which error the others give, and what flags and status come with the descriptor. The fixture
 * lays out these entries before each of its tests, while the last test works on descriptors alone.
 * An error that converts to false means success, so ASSERT_FALSE around an open expects it to
 * work.
 */
#include "platform/files/regular_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vandrel {
namespace {

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(folder_ / "file.txt") << "hello";
        fs::create_symlink(folder_ / "file.txt", folder_ / "link.txt");
        fs::create_directory(folder_ / "folder");
        ASSERT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0600), 0);
    }

    testing::TempFolder folder_;
};

TEST_F(RegularFileTest, OpensRegularFilesBlockingWithTheirStatus) {
    RegularFile file;
    ASSERT_FALSE(openRegularFile(folder_ / "file.txt", file));
    EXPECT_TRUE(file.descriptor.isOpen());
    EXPECT_EQ(file.status.st_size, 5);
    // F_GETFL reads the flags in force on the open descriptor, so this checks what the caller is
    // left with, not what was asked for.
    EXPECT_EQ(::fcntl(file.descriptor.get(), F_GETFL) & O_NONBLOCK, 0);

    RegularFile nonBlocking;
    ASSERT_FALSE(openRegularFile(folder_ / "file.txt", nonBlocking, {.blocking = false}));
    EXPECT_NE(::fcntl(nonBlocking.descriptor.get(), F_GETFL) & O_NONBLOCK, 0);
}

TEST_F(RegularFileTest, RefusesWhatIsNotARegularFileWithoutWaiting) {
    struct Case {
        const char* name;
        RegularFileOptions options;
        std::errc expected;
    };
    const Case cases[] = {
        {"missing", {}, std::errc::no_such_file_or_directory},
        {"folder", {}, std::errc::invalid_argument},
        {"fifo", {}, std::errc::invalid_argument},  // a FIFO with no writer must not block the open
        {"link.txt", {.followFinalSymlink = false}, std::errc::too_many_symbolic_link_levels},
    };
    for (const auto& c : cases) {
        // Each case starts with a fresh RegularFile, so the isOpen() check below speaks for this
        // case alone.
        RegularFile file;
        EXPECT_EQ(openRegularFile(folder_ / c.name, file, c.options), c.expected) << c.name;
        EXPECT_FALSE(file.descriptor.isOpen()) << c.name;
    }
    RegularFile followed;
    EXPECT_FALSE(openRegularFile(folder_ / "link.txt", followed));
}

TEST(FileDescriptor, ClosesOnceWhateverWayItEnds) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        FileDescriptor owner(fd);
        FileDescriptor moved(std::move(owner));
        EXPECT_FALSE(owner.isOpen());
        EXPECT_EQ(moved.get(), fd);
    }
    // F_GETFD fails on a number that isn't open. This proves the close only while nothing opened
    // since the block ended has taken the same number.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "the descriptor was not closed";

    FileDescriptor explicitClose(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(explicitClose.close());
    EXPECT_FALSE(explicitClose.isOpen());
    EXPECT_FALSE(explicitClose.close()) << "closing twice is harmless";
}

}  // namespace
}  // namespace vandrel
