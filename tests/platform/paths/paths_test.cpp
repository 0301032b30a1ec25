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
        ScopedVariable env(c.variable, c.value);
        EXPECT_EQ(c.folder(), c.expected) << c.variable << "=" << c.value.value_or("(unset)");
    }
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
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(ensurePrivateFolder(folder)) << "an existing folder of ours is fine";
}

TEST(Paths, EnsurePrivateFolderRefusesSymlinksAndFiles) {
    testing::TempFolder temp;
    fs::create_directory(temp.path() / "real");
    fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
    {
        std::FILE* f = std::fopen((temp.path() / "file").c_str(), "w");
        std::fclose(f);
    }

    EXPECT_EQ(ensurePrivateFolder(temp.path() / "link"), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(ensurePrivateFolder(temp.path() / "file"), std::errc::not_a_directory);
    EXPECT_EQ(ensurePrivateFolder(temp.path() / "file" / "below"), std::errc::not_a_directory);
    EXPECT_EQ(ensurePrivateFolder(""), std::errc::invalid_argument);
}

TEST(Paths, EnsurePrivateFolderRefusesAFolderOwnedByAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    testing::TempFolder temp;
    auto folder = temp.path() / "theirs";
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ensurePrivateFolder(folder), std::errc::permission_denied);
}

}  // namespace
}  // namespace vandrel::paths
