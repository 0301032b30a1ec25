/*
 * Runs real shell scripts from temporary folders to check that a detached program gets its
 * arguments unchanged, that a launch needs an absolute path to an executable file, and that a bare
 * name is looked up through PATH.
 */
#include "platform/process/launch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LaunchDetached, StartsTheProgramWithItsArgumentsAndNoShell) {
    testing::TempFolder folder;
    const fs::path script = folder / "record";
    const fs::path out = folder / "out";
    // The script writes to a .tmp file and then renames it, so a file at `out` is complete as soon
    // as it exists. The wait below relies on that.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out.string()
                          << ".tmp\" && mv \"" << out.string() << ".tmp\" \"" << out.string() << "\"\n";
    fs::permissions(script, fs::perms(0755));

    ASSERT_TRUE(process::launchDetached(script, {"https://example.org/?a=1&b=$HOME", "two words"}));
    // A detached program leaves no child here to wait for, so this polls for up to 500 × 10 ms = 5
    // s. On a timeout the text read is empty and the comparison fails.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(10ms);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "https://example.org/?a=1&b=$HOME\ntwo words\n");
}

TEST(LaunchDetached, StartsOnlyAnAbsoluteExecutableFile) {
    testing::TempFolder folder;
    std::ofstream(folder / "plain") << "x";
    EXPECT_FALSE(process::launchDetached(folder / "plain", {}));
    EXPECT_FALSE(process::launchDetached(folder.path(), {}));
    EXPECT_FALSE(process::launchDetached("sh", {}));
}

TEST(FindProgram, LooksBareNamesUpInAbsolutePathFolders) {
    testing::TempFolder folder;
    fs::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "browser") << "#!/bin/sh\n";
    fs::permissions(folder / "bin" / "browser", fs::perms(0755));
    std::ofstream(folder / "bin" / "plain") << "x";

    const char* saved = std::getenv("PATH");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("PATH", ("relative:" + (folder / "bin").string() + ":/usr/bin").c_str(), 1);
    EXPECT_EQ(process::findProgram("browser"), folder / "bin" / "browser");
    // Found in the bin folder but without an execute bit, so the lookup ends with an empty path.
    EXPECT_EQ(process::findProgram("plain"), fs::path());
    EXPECT_EQ(process::findProgram("sh"), fs::path("/usr/bin/sh"));
    EXPECT_EQ(process::findProgram((folder / "bin" / "browser").string()), folder / "bin" / "browser");
    EXPECT_EQ(process::findProgram("bin/browser"), fs::path()) << "a relative path is never run";
    ::setenv("PATH", previous.c_str(), 1);
}

}  // namespace
}  // namespace vandrel
