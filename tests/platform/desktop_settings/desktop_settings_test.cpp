#include "platform/desktop_settings/gio_desktop_settings.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// Runs GLib's main context, where the changes arrive, until `done` holds or five seconds pass.
bool runUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE), usleep(10000);
    return done();
}

// Another program changes the desktop's setting, as a settings panel would.
bool gsettingsSet(const std::string& value) {
    const pid_t child = fork();
    if (child == 0) {
        execl("/usr/bin/gsettings", "gsettings", "set", "org.gnome.desktop.interface", "enable-animations",
              value.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(KdeGlobals, TheAnimationFactorIsReadFromTheKdeGroupOnly) {
    const struct {
        const char* text;
        std::optional<double> factor;
    } cases[] = {
        {"[KDE]\nAnimationDurationFactor=0\n", 0.0},
        {"[General]\nColorScheme=Breeze\n\n[KDE]\nLookAndFeelPackage=x\nAnimationDurationFactor = 0.5\r\n", 0.5},
        {"[General]\nAnimationDurationFactor=0\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=fast\n", std::nullopt},
        {"[KDE]\nAnimationDurationFactor=-1\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(kdeAnimationFactor(c.text), c.factor) << c.text;
}

TEST(GioDesktopSettings, ReduceMotionFollowsGnomesSettingChangedByAnotherProgram) {
    if (::access("/usr/bin/gsettings", X_OK) != 0) GTEST_SKIP() << "gsettings is missing (scripts/install-deps)";
    testing::TempFolder folder;
    std::unique_ptr<DesktopSettings> settings = makeGioDesktopSettings(folder.path() / "kdeglobals");
    int changes = 0;
    settings->setOnChange([&] { ++changes; });
    EXPECT_FALSE(settings->reduceMotion()) << "animations are on by default";

    ASSERT_TRUE(gsettingsSet("false"));
    EXPECT_TRUE(runUntil([&] { return settings->reduceMotion(); }));
    EXPECT_GE(changes, 1);

    const int before = changes;
    ASSERT_TRUE(gsettingsSet("true"));
    EXPECT_TRUE(runUntil([&] { return !settings->reduceMotion() && changes > before; }));
}

TEST(GioDesktopSettings, ReduceMotionFollowsKdesAnimationSpeed) {
    testing::TempFolder folder;
    const fs::path kdeglobals = folder.path() / "kdeglobals";
    std::ofstream(kdeglobals) << "[KDE]\nAnimationDurationFactor=0\n";
    std::unique_ptr<DesktopSettings> settings = makeGioDesktopSettings(kdeglobals);
    EXPECT_TRUE(settings->reduceMotion());
    int changes = 0;
    settings->setOnChange([&] { ++changes; });

    // KDE writes the file anew.
    const fs::path written = folder.path() / "kdeglobals.new";
    std::ofstream(written) << "[KDE]\nAnimationDurationFactor=1\n";
    fs::rename(written, kdeglobals);
    EXPECT_TRUE(runUntil([&] { return !settings->reduceMotion() && changes == 1; }));
}

}  // namespace
}  // namespace vandrel

// GSettings keeps its values in a key file of a private home, so the test sees what another
// program writes there and the user's own desktop is left alone.
int main(int argc, char** argv) {
    static vandrel::testing::TempFolder home;
    ::setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
