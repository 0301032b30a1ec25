/*
 * Checks how the folder paths are derived from environment variables and how ensurePrivateFolder
 * makes, repairs or refuses a folder. The path tests set variables for a limited scope, and the
 * folder tests work on real entries in a temporary folder. ensurePrivateFolder returns an error
 * that converts to false on success, so EXPECT_FALSE around it means the folder is ready for use.
 */
#include "platform/paths/paths.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vandrel::paths {
namespace {

namespace fs = std::filesystem;

using testing::ScopedVariable;

TEST(Paths, XdgFoldersUseOnlyAbsoluteValues) {
    // Fixes the home folder so that the fallback paths in the table don't depend on who runs the
    // test.
    ScopedVariable home("HOME", "/home/tester");
    struct Case {
        const char* variable;
        std::optional<std::string> value;
        fs::path (*folder)();
        fs::path expected;
    };
    const Case cases[] = {
        {"XDG_DATA_HOME", "/data", dataFolder, "/data"},
        {"XDG_DATA_HOME", std::nullopt, dataFolder, "/home/tester/.local/share"},
        {"XDG_DATA_HOME", "relative/data", dataFolder, "/home/tester/.local/share"},
        {"XDG_DATA_HOME", "", dataFolder, "/home/tester/.local/share"},
        {"XDG_CACHE_HOME", "/c", cacheFolder, "/c"},
        {"XDG_CACHE_HOME", "c", cacheFolder, "/home/tester/.cache"},
        {"XDG_CONFIG_HOME", "/conf", configFolder, "/conf"},
        {"XDG_CONFIG_HOME", std::nullopt, configFolder, "/home/tester/.config"},
    };
    for (const auto& c : cases) {
        // Lives for one turn of the loop, so a row's value doesn't carry over into the next row.
        ScopedVariable env(c.variable, c.value);
        EXPECT_EQ(c.folder(), c.expected) << c.variable << "=" << c.value.value_or("(unset)");
    }
}

// The folder of the running program: this test's own executable is in it.
TEST(Paths, TheProgramFolderHoldsTheRunningExecutable) {
    const std::filesystem::path folder = paths::programFolder();
    ASSERT_TRUE(folder.is_absolute()) << folder;
    // Depends on the test's executable being called paths_test; renaming the target breaks it.
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "paths_test")) << folder;
}

TEST(Paths, OwnFoldersSitUnderDataAndCache) {
    ScopedVariable data("XDG_DATA_HOME", "/d");
    ScopedVariable cache("XDG_CACHE_HOME", "/c");
    EXPECT_EQ(appDataFolder(), fs::path("/d/Vandrel"));
    EXPECT_EQ(readyResultsFolder(), fs::path("/c/Vandrel/Ready"));
}

TEST(Paths, EnsurePrivateFolderMakesMissingFoldersWithMode0700) {
    testing::TempFolder temp;
    auto folder = temp.path() / "a" / "b" / "Ready";
    ASSERT_FALSE(ensurePrivateFolder(folder));
    struct stat info {};
    // lstat looks at the entry itself, so a link standing in the folder's place would fail the
    // next check.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(ensurePrivateFolder(folder)) << "an existing folder of ours is fine";
}

TEST(Paths, EnsurePrivateFolderFollowsTheUsersOwnLinkAndRefusesFiles) {
    testing::TempFolder temp;
    fs::create_directory(temp.path() / "real");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
    // The target "gone" is never made, so following this link finds nothing, and the error
    // expected below is that of a missing entry.
    fs::create_directory_symlink(temp.path() / "gone", temp.path() / "dangling");
    {
        std::FILE* f = std::fopen((temp.path() / "file").c_str(), "w");
        std::fclose(f);
    }

    EXPECT_FALSE(ensurePrivateFolder(temp.path() / "link")) << "a link the person made to their own folder";
    // The link may also stand in the middle of the path: the new folder appears inside "real", as
    // the next line checks.
    EXPECT_FALSE(ensurePrivateFolder(temp.path() / "link" / "below"));
    EXPECT_TRUE(fs::is_directory(temp.path() / "real" / "below"));
    EXPECT_EQ(ensurePrivateFolder(temp.path() / "dangling"), std::errc::no_such_file_or_directory);
    EXPECT_EQ(ensurePrivateFolder(temp.path() / "file"), std::errc::not_a_directory);
    // The file is now a parent in the path, and the error is the same as when it is the last part.
    EXPECT_EQ(ensurePrivateFolder(temp.path() / "file" / "below"), std::errc::not_a_directory);
    EXPECT_EQ(ensurePrivateFolder(""), std::errc::invalid_argument);
}

TEST(Paths, EnsurePrivateFolderMakesAnOpenedUpFolderPrivateAgain) {
    testing::TempFolder temp;
    fs::create_directory(temp.path() / "Ready");
    fs::create_directory(temp.path() / "target");
    fs::create_directory_symlink(temp.path() / "target", temp.path() / "link");
    for (const fs::path& folder : {temp.path() / "Ready", temp.path() / "link"}) {
        // chmod and the stat below both follow links, so for "link" it is the mode of "target"
        // that is loosened and then measured. Going from 0755 to 0700 takes away the access of
        // group and others.
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        EXPECT_FALSE(ensurePrivateFolder(folder)) << folder;
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
}

TEST(Paths, EnsurePrivateFolderRefusesWhatAnotherUserOwns) {
    // Only root may give a folder to another user, so the test is skipped for anyone else.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    testing::TempFolder temp;
    auto folder = temp.path() / "theirs";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ensurePrivateFolder(folder), std::errc::permission_denied);

    // The person's own link to another user's folder, and another user's link to the person's folder.
    fs::create_directory_symlink(folder, temp.path() / "mine-to-theirs");
    // Owning the link isn't enough: the folder it leads to must belong to the user as well.
    EXPECT_EQ(ensurePrivateFolder(temp.path() / "mine-to-theirs"), std::errc::permission_denied);
    fs::create_directory(temp.path() / "mine");
    fs::create_directory_symlink(temp.path() / "mine", temp.path() / "theirs-to-mine");
    // lchown changes the owner of the link and leaves "mine" with the user. The refusal below thus
    // comes from the link's owner alone, and has a different error from that of a foreign folder.
    ASSERT_EQ(::lchown((temp.path() / "theirs-to-mine").c_str(), 65534, 65534), 0);
    EXPECT_EQ(ensurePrivateFolder(temp.path() / "theirs-to-mine"), std::errc::too_many_symbolic_link_levels);
}

}  // namespace
}  // namespace vandrel::paths
