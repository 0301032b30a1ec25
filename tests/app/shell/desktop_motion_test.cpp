// The main window's open pages follow the desktop's reduce-motion setting while they are shown:
// told through the desktop settings' model, and changed by another program through the real
// GSettings (its key-file backend, in a private folder).

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>

#include "app/main_window/views/tool_screen.h"
#include "app/main_window/views/workbench_view.h"
#include "app/shell/app_environment.h"
#include "design/display_preferences.h"
#include "design/drop_outline.h"
#include "platform/desktop_settings/fake_desktop_settings.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/support/private_home.h"
#include "tests/support/qt_application.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// Turns the event loop, which runs GLib's main context too, until `done` holds, with the patience a
// loaded machine needs.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Another program changes GNOME's setting, as its settings panel would, in the key file this
// process's GSettings reads.
bool gsettingsSetAnimations(bool on) {
    const std::string configHome = g_get_user_config_dir();
    const pid_t child = fork();
    if (child == 0) {
        ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        execl("/usr/bin/gsettings", "gsettings", "set", "org.gnome.desktop.interface", "enable-animations",
              on ? "true" : "false", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DesktopMotionTest : public ::testing::Test {
protected:
    ~DesktopMotionTest() override {
        environment_.reset();
        setCurrentDisplayPreferences({});
        QApplication::processEvents();
    }

    void makeEnvironment(std::function<std::unique_ptr<DesktopSettings>()> makeDesktopSettings) {
        environment_ = std::make_unique<AppEnvironment>(
            executor_, settings_,
            AppEnvironment::Options{.readyFolder = root_.path() / "cache/Vandrel/Ready",
                                    .socketPath = root_.path() / "bridge.sock",
                                    .appVersion = "test",
                                    .requestQuit = {},
                                    .peerCheck = [](int) { return false; },
                                    .sessionFacts = {},
                                    .makeDesktopSettings = std::move(makeDesktopSettings)});
        environment_->preferences().setDidFinishOnboarding(true);
    }

    // The drop area's outline of the main window's page for `tool`, shown now.
    DropOutline* openPageOutline(Tool tool) {
        environment_->coordinator().showMainWindow(MainSection::tool(tool));
        QApplication::processEvents();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != "main" || !window->isVisible()) continue;
            // Pages made before stay in the window, hidden.
            for (QWidget* page : window->findChildren<QWidget*>(tool == Tool::fixFiles ? "workbench" : "toolScreen")) {
                if (page->isVisible()) return page->findChild<DropOutline*>("dropArea");
            }
        }
        return nullptr;
    }

    QApplication& app_ = testing::application();
    testing::PrivateHome root_;
    MainExecutor executor_;
    InMemorySettingsStore settings_;
    std::unique_ptr<AppEnvironment> environment_;
};

TEST_F(DesktopMotionTest, OpenPagesFollowTheDesktopsSettingWhileShown) {
    auto owned = std::make_unique<FakeDesktopSettings>();
    FakeDesktopSettings* desktop = owned.get();
    makeEnvironment([&owned] { return std::unique_ptr<DesktopSettings>(std::move(owned)); });
    for (Tool tool : {Tool::fixFiles, Tool::convert, Tool::pdfTools}) {
        DropOutline* outline = openPageOutline(tool);
        ASSERT_NE(outline, nullptr) << title(tool);
        const struct { bool reduce; } flips[] = {{true}, {false}, {true}, {false}};
        for (const auto& flip : flips) {
            desktop->setReduceMotion(flip.reduce);
            EXPECT_EQ(outline->reducesMotion(), flip.reduce) << title(tool);
        }
    }
    // A page made while motion is reduced starts reduced.
    desktop->setReduceMotion(true);
    DropOutline* later = openPageOutline(Tool::resize);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->reducesMotion());
}

TEST_F(DesktopMotionTest, OpenPagesFollowGnomesSettingChangedByAnotherProgram) {
    if (::access("/usr/bin/gsettings", X_OK) != 0) GTEST_SKIP() << "gsettings is missing (scripts/install-deps)";
    ASSERT_TRUE(gsettingsSetAnimations(true));
    makeEnvironment({});  // the desktop's own settings
    DropOutline* workbench = openPageOutline(Tool::fixFiles);
    ASSERT_NE(workbench, nullptr);
    EXPECT_FALSE(workbench->reducesMotion());

    ASSERT_TRUE(gsettingsSetAnimations(false));
    EXPECT_TRUE(waitFor([&] { return workbench->reducesMotion(); }));
    DropOutline* compress = openPageOutline(Tool::compress);
    ASSERT_NE(compress, nullptr);
    EXPECT_TRUE(compress->reducesMotion());

    ASSERT_TRUE(gsettingsSetAnimations(true));
    EXPECT_TRUE(waitFor([&] { return !compress->reducesMotion(); }));
    EXPECT_FALSE(workbench->reducesMotion());
}

}  // namespace
}  // namespace vandrel

// GSettings keeps its values in a key file of a folder of this run, read from where GLib first
// looks, so the user's own desktop is left alone; no settings portal answers in its place.
int main(int argc, char** argv) {
    static vandrel::testing::TempFolder configHome;
    ::setenv("XDG_CONFIG_HOME", configHome.path().c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    (void)g_get_user_config_dir();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
