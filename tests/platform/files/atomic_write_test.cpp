/*
 * Checks that files::writeAtomically replaces a file as a whole, with the exact bytes and mode
 * asked for, or reports an error and leaves the folder as it was. The call returns an error code,
 * so a false result means success. The tests look at the folder afterwards through small helpers
 * for content, permissions and number of entries, the last of which reveals forgotten temporary
 * files.
 */
#include "platform/files/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

mode_t permissions(const fs::path& path) {
    struct stat status {};
    // lstat looks at a link itself, not at its target.
    EXPECT_EQ(::lstat(path.c_str(), &status), 0);
    // The mask removes the file type bits and keeps the permissions with the set-id and sticky
    // bits.
    return status.st_mode & 07777;
}

std::size_t entryCount(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class AtomicWriteTest : public ::testing::Test {
protected:
    // The umask belongs to the whole process, so it is fixed for the test and put back afterwards.
    void SetUp() override { previousMask_ = ::umask(022); }
    void TearDown() override { ::umask(previousMask_); }

    testing::TempFolder folder_;
    mode_t previousMask_ = 0;
};

TEST_F(AtomicWriteTest, WritesTheBytesWithTheGivenModeWhateverTheUmask) {
    // From the second round on the file exists with another mode, so the mode must come from the
    // call and not from the file being replaced.
    for (mode_t mode : {mode_t{0600}, mode_t{0644}, mode_t{0700}}) {
        const fs::path path = folder_ / "file";
        // The explicit length keeps the zero byte, which would otherwise end the string after "a".
        ASSERT_FALSE(files::writeAtomically(path, std::string("a\0b", 3), mode));
        EXPECT_EQ(contents(path), std::string("a\0b", 3));
        EXPECT_EQ(permissions(path), mode);
    }
    EXPECT_EQ(entryCount(folder_.path()), 1u) << "no temporary file is left";
}

TEST_F(AtomicWriteTest, ReplacesAnOpenFileAndTightensItsMode) {
    const fs::path path = folder_ / "settings.json";
    std::ofstream(path) << "old content that is longer";
    fs::permissions(path, fs::perms(0644));
    // Opened before the write: the reader still sees the old text only if a new file takes over
    // the name, not if the old one is rewritten.
    std::ifstream reader(path);

    ASSERT_FALSE(files::writeAtomically(path, "new", 0600));
    EXPECT_EQ(contents(path), "new");
    EXPECT_EQ(permissions(path), 0600u);
    std::string old;
    std::getline(reader, old);
    EXPECT_EQ(old, "old content that is longer") << "a reader keeps the file it opened";
}

TEST_F(AtomicWriteTest, ReplacesALinkWithoutTouchingItsTarget) {
    const fs::path target = folder_ / "target";
    std::ofstream(target) << "target";
    fs::create_symlink(target, folder_ / "link");

    ASSERT_FALSE(files::writeAtomically(folder_ / "link", "mine", 0600));
    EXPECT_FALSE(fs::is_symlink(folder_ / "link"));
    EXPECT_EQ(contents(folder_ / "link"), "mine");
    EXPECT_EQ(contents(target), "target");
}

TEST_F(AtomicWriteTest, FailsWithTheReasonAndLeavesNothingBehind) {
    EXPECT_EQ(files::writeAtomically(folder_ / "missing" / "file", "x", 0600), std::errc::no_such_file_or_directory);

    fs::create_directory(folder_ / "taken");
    std::ofstream(folder_ / "taken" / "inside") << "x";
    EXPECT_TRUE(files::writeAtomically(folder_ / "taken", "x", 0600)) << "a folder is not replaced";
    EXPECT_TRUE(fs::is_directory(folder_ / "taken"));
    // Only the folder "taken" may remain; a temporary file left by either failed write would make
    // it two.
    EXPECT_EQ(entryCount(folder_.path()), 1u);

    // The root path has no file name to write to.
    EXPECT_EQ(files::writeAtomically(fs::path("/"), "x", 0600), std::errc::invalid_argument);
}

}  // namespace
}  // namespace vandrel
