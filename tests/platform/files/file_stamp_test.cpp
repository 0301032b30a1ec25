/*
 * Checks the stamp that tells one version of a file from another, against real files in temporary
 * folders. The first test pins a file's size and times, then compares the stamp taken by path with
 * one built from the result of stat. The second takes a stamp before and after each change in a
 * table and expects them to differ only where the bytes or the file itself changed.
 */
#include "platform/files/file_stamp.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// What the stamp is made of: the file's identity, size and modification time to the nanosecond.
TEST(FileStampTest, IsTheIdentitySizeAndModificationTimeOfTheFile) {
    testing::TempFolder folder;
    const fs::path file = folder / "photo.jpg";
    std::ofstream(file) << "twelve bytes";
    const timespec then{1700000000, 123456789};
    const timespec times[2] = {then, then};
    // Set after the write, which would otherwise leave the current time as the modification time.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);

    const std::optional<FileStamp> stamp = currentStamp(file);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(*stamp, stampOf(status));
    EXPECT_EQ(stamp->device, status.st_dev);
    EXPECT_EQ(stamp->inode, status.st_ino);
    EXPECT_EQ(stamp->size, 12);
    EXPECT_EQ(stamp->modifiedSeconds, 1700000000);
    EXPECT_EQ(stamp->modifiedNanoseconds, 123456789);
    EXPECT_EQ(std::hash<FileStamp>{}(*stamp), std::hash<FileStamp>{}(stampOf(status)));

    // The link has an inode of its own, so equal stamps show that the target was read.
    fs::create_symlink(file, folder / "link.jpg");
    EXPECT_EQ(currentStamp(folder / "link.jpg"), stamp) << "links are followed";
    EXPECT_EQ(currentStamp(folder / "missing.jpg"), std::nullopt);
}

// Writing the file, cutting it or putting another in its place makes another version; a change
// of its metadata alone (mode, access time) does not.
TEST(FileStampTest, OnlyAChangeOfTheBytesOrOfTheFileMakesAnotherVersion) {
    struct Case {
        std::string change;
        std::function<void(const fs::path&)> make;
        bool isAnotherVersion;
    };
    const auto setModified = [](const fs::path& file, std::time_t seconds) {
        const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    const std::vector<Case> cases = {
        {"written with the same size",
         [&](const fs::path& file) {
             std::ofstream(file) << "TWELVE BYTES";
             // The inode and the 12 bytes of size stay the same, so the modification time alone
             // must tell the versions apart.
             setModified(file, 1800000000);
         },
         true},
        {"cut", [](const fs::path& file) { fs::resize_file(file, 3); }, true},
        {"replaced",
         [&](const fs::path& file) {
             std::ofstream(file.parent_path() / "new") << "twelve bytes";
             // Size and time match the old file's, leaving only the inode to differ; both files
             // exist until the rename, so they can't share one.
             setModified(file.parent_path() / "new", 1700000000);
             fs::rename(file.parent_path() / "new", file);
         },
         true},
        {"mode changed", [](const fs::path& file) { ::chmod(file.c_str(), 0600); }, false},
        {"accessed",
         [](const fs::path& file) {
             // The modification time is left as it is, but the kernel still updates the inode's
             // change time, which must not count.
             const timespec times[2] = {{::time(nullptr) + 60, 0}, {0, UTIME_OMIT}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        testing::TempFolder folder;
        const fs::path file = folder / "photo.jpg";
        std::ofstream(file) << "twelve bytes";
        setModified(file, 1700000000);
        const std::optional<FileStamp> before = currentStamp(file);
        c.make(file);
        EXPECT_EQ(currentStamp(file) != before, c.isAnotherVersion);
    }
}

}  // namespace
}  // namespace vandrel
