// The object graph as the program builds it: what its parts are made with.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/shell/app_environment.h"
#include "app/shell/main_window_graph.h"
#include "platform/main_executor/main_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/support/private_home.h"
#include "tests/support/qt_application.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;

// The upload dialog's, the practice dialog's, the other apps' and the workbench's bars start alike.
TEST(AppEnvironmentTest, EveryBarIsMadeWithTheStandardSettings) {
    QApplication& app = testing::application();
    (void)app;
    testing::PrivateHome home;
    MainExecutor executor;
    InMemorySettingsStore settings;
    AppEnvironment environment(executor, settings,
                               AppEnvironment::Options{.readyFolder = home.path() / "ready",
                                                       .socketPath = home.path() / "bridge.sock",
                                                       .appVersion = "1.0",
                                                       .requestQuit = {},
                                                       .peerCheck = [](int) { return true; }});

    const BarSettings standard{.defaults = {.removeLocation = true, .safeFilename = false},
                               .debounce = 120ms,
                               .permissionWait = 1s};
    EXPECT_EQ(BarSettings::standard(), standard);
    EXPECT_EQ(environment.uploadBar().settings(), standard);
    EXPECT_EQ(environment.practiceBar().settings(), standard);
    EXPECT_EQ(environment.appBar().settings(), standard);
    EXPECT_EQ(environment.mainWindow().workbench.bar().settings(), standard);
}

}  // namespace
}  // namespace vandrel
