/*
 * Checks two separate things: whether a path lies inside one of the protected folders, and what
 * opening a file says about read access to it. The folder tests use made-up paths and homes, so
 * nothing has to exist on disk. The probe tests open real files, except the last, which passes in
 * its own open function to produce chosen errors.
 */
#include "platform/protected_folders/protected_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/file_io.h"

namespace vandrel {
namespace {

using Access = ProtectedFolders::ReadAccess;
using testing::TempFolder;
using testing::writeFile;

TEST(ProtectedFoldersTest, ContainsOnlyPathsStrictlyInsideAProtectedFolder) {
    struct Case {
        const char* path;
        bool inside;
    };
    // Dots are resolved before matching, so Desktop/../Pictures is outside and Pictures/../Desktop
    // inside. Names match by whole component and by case: neither Downloads-old nor downloads is
    // Downloads. /Volumes does not depend on the home folder.
    const Case cases[] = {
        {"/Users/ann/Downloads/a.pdf", true},
        {"/Users/ann/Desktop/x/y.png", true},
        {"/Users/ann/Documents/z.heic", true},
        {"/Users/ann/Library/Mobile Documents/doc.pdf", true},
        {"/Users/ann/Library/CloudStorage/Drive/b.png", true},
        {"/Volumes/Card/e.jpg", true},
        {"/Users/ann/Downloads", false},
        {"/Users/ann/Downloads/", false},
        {"/Users/ann/Downloads-old/c.jpg", false},
        {"/Users/ann/Pictures/d.jpg", false},
        {"/Users/ann/downloads/a.pdf", false},
        {"/Users/ann/Library/Other/a.pdf", false},
        {"/Volumes", false},
        {"/Users/ann/Desktop/../Pictures/f.jpg", false},
        {"/Users/ann/Pictures/../Desktop/g.jpg", true},
        {"/Users/bob/Downloads/a.pdf", false},
    };
    const auto folders = ProtectedFolders::standard();
    for (const Case& c : cases) {
        EXPECT_EQ(folders.contains(c.path, "/Users/ann"), c.inside) << c.path;
        EXPECT_EQ(folders.contains(c.path, "/Users/ann/"), c.inside) << c.path << " with a trailing slash";
    }
}

TEST(ProtectedFoldersTest, AHomeAtTheRootKeepsOneSlash) {
    const auto folders = ProtectedFolders::standard();
    // Simply joining "/" and "/Downloads" would give "//Downloads", which this path does not start
    // with.
    EXPECT_TRUE(folders.contains("/Downloads/a.pdf", "/"));
    EXPECT_FALSE(folders.contains("//Downloads-x/a.pdf", "/"));
}

TEST(ProtectedFoldersTest, NothingIsProtectedOnThisSystem) {
    const auto folders = ProtectedFolders::onThisSystem();
    EXPECT_TRUE(folders.folders.empty());
    EXPECT_FALSE(folders.contains("/home/ann/Downloads/a.pdf", "/home/ann"));
    EXPECT_FALSE(folders.contains("/Volumes/Card/e.jpg", "/home/ann"));
}

TEST(ProtectedFoldersTest, SettingsLinkIsOneSharedURL) {
    const std::string& link = ProtectedFolders::settingsURL();
    EXPECT_NE(link.find(':'), std::string::npos);
    // Compares addresses: each call returns a reference to the same string.
    EXPECT_EQ(&link, &ProtectedFolders::settingsURL());
}

TEST(ReadAccessProbeTest, AnswersByWhetherTheFileOpens) {
    TempFolder folder;
    writeFile(folder / "a.jpg", "x");
    EXPECT_EQ(probeReadAccess(folder / "a.jpg"), Access::readable);
    EXPECT_EQ(probeReadAccess(folder / "missing.jpg"), Access::unreadable);
    // A folder can be opened for reading too, so it counts as readable.
    EXPECT_EQ(probeReadAccess(folder.path()), Access::readable);
}

TEST(ReadAccessProbeTest, APipeWithoutAWriterAnswersAtOnce) {
    TempFolder folder;
    // A blocking open of a pipe for reading waits until a writer comes, which would hang this
    // test.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(probeReadAccess(folder / "pipe"), Access::readable);
}

TEST(ReadAccessProbeTest, AFileWithoutReadPermissionIsUnreadable) {
    if (::geteuid() == 0) GTEST_SKIP() << "a superuser reads every file";
    TempFolder folder;
    writeFile(folder / "secret.jpg", "x");
    ::chmod((folder / "secret.jpg").c_str(), 0);
    EXPECT_EQ(probeReadAccess(folder / "secret.jpg"), Access::unreadable);
}

TEST(ReadAccessProbeTest, OnlyEPERMReadsAsARefusalByTheSystem) {
    int seenFlags = 0;
    // Builds an open function that records its flags and fails with the given errno.
    const auto failingWith = [&](int error) {
        return [&seenFlags, error](const char*, int flags) {
            seenFlags = flags;
            errno = error;
            return -1;
        };
    };
    EXPECT_EQ(probeReadAccess("/x", failingWith(EPERM)), Access::refusedByProtection);
    // O_RDONLY is 0 on Linux, so it cannot be tested as a bit and needs the O_ACCMODE mask.
    EXPECT_EQ(seenFlags & O_ACCMODE, O_RDONLY);
    EXPECT_NE(seenFlags & O_NONBLOCK, 0);
    EXPECT_EQ(probeReadAccess("/x", failingWith(EACCES)), Access::unreadable);
    EXPECT_EQ(probeReadAccess("/x", failingWith(ENOENT)), Access::unreadable);
}

}  // namespace
}  // namespace vandrel
