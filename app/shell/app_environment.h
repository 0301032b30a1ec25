#pragma once

// The application's object graph, built in one place and in one order, so that start-up, wiring
// and shut-down are the same in the program and in its end-to-end tests.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/browser_route.h"
#include "app/shell/other_apps_route.h"
#include "app/shell/tray_menu_view_model.h"
#include "app/shell/upload_dialog_controller.h"
#include "app/shell/window_manager.h"
#include "app/state/accessibility_access.h"
#include "app/state/autostart_entry.h"
#include "app/state/browser_status.h"
#include "app/state/desktop_session.h"
#include "app/state/pause_controller.h"
#include "app/state/preferences.h"
#include "app/state/update_controller.h"
#include "bar/model/bar_view_model.h"
#include "platform/async/lifetime.h"
#include "platform/desktop_settings/desktop_settings.h"
#include "results/preview_rendering.h"

namespace vandrel {

class Executor;
class SettingsStore;
class QtWindowFactory;
class OnboardingViewModel;
class PracticeDialogController;
class SettingsViewModel;
class ShellRuntime;
struct MainWindowGraph;
struct OnboardingGraph;
struct OtherAppsGraph;
struct PracticeGraph;
struct SettingsGraph;

// The application's object graph: every long-lived object, built once in a fixed order on the
// main executor and wired at the end. What the program does with it runs in `runtime()`.
class AppEnvironment {
public:
    struct Options {
        std::filesystem::path readyFolder;
        std::filesystem::path socketPath;
        std::string appVersion;
        std::function<void()> requestQuit;  // the normal way out, through the quit question
        // Who may talk to the bridge; the helper beside us unless given.
        BridgeServer::PeerCheckFunction peerCheck{};
        // The session's facts; read from the environment and the buses unless given.
        std::optional<SessionFacts> sessionFacts{};
        // The desktop's settings the views follow; GSettings and kdeglobals unless given.
        std::function<std::unique_ptr<DesktopSettings>()> makeDesktopSettings{};
        // The other-apps route's watcher and the queue it runs on; the live desktop and the
        // accessibility actor unless given.
        OtherAppsRoute::WatcherFactory makeWatcher{};
        Executor* accessibilityActor = nullptr;
    };

    AppEnvironment(Executor& mainExecutor, SettingsStore& settings, Options options);
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    // Starting, the requests of this start and later ones, route enablement and stopping.
    ShellRuntime& runtime() { return *runtime_; }

    SettingsStore& store() { return store_; }
    Preferences& preferences() { return *preferences_; }
    PauseController& pause() { return *pause_; }
    AccessibilityAccess& accessibility() { return *accessibility_; }
    BrowserStatus& browsers() { return *browsers_; }
    UpdateController& updates() { return *updates_; }
    DesktopSession& session() { return *session_; }
    WindowManager& windows() { return *windows_; }
    AppCoordinator& coordinator() { return *coordinator_; }
    TrayMenuViewModel& trayMenu() { return *trayMenu_; }
    BarViewModel& uploadBar() { return *uploadBar_; }
    UploadDialogController& uploadDialog() { return *uploadDialog_; }
    BrowserRoute& browserRoute() { return *browserRoute_; }
    BarViewModel& practiceBar();
    PracticeDialogController& practiceDialog();
    BarViewModel& appBar();
    OtherAppsRoute& otherAppsRoute();
    // The main window's models: presets, workbench, tools and the window's own.
    MainWindowGraph& mainWindow() { return *mainWindow_; }
    // The settings' model and what their pages are made with.
    SettingsGraph& settings() { return *settingsGraph_; }
    OnboardingViewModel& onboarding();

private:
    void wire();

    Executor& executor_;
    SettingsStore& store_;
    Options options_;
    // Opening at login, which the settings and the welcome window both read and switch.
    const AutostartEntry autostart_;
    // First, so that it goes last: the shell's objects and windows refer to it.
    std::unique_ptr<MainWindowGraph> mainWindow_;
    // Before the models that observe it, so that it goes after them.
    std::unique_ptr<DesktopSession> session_;
    std::unique_ptr<DesktopSettings> desktopSettings_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<PauseController> pause_;
    std::unique_ptr<AccessibilityAccess> accessibility_;
    std::unique_ptr<BrowserStatus> browsers_;
    std::unique_ptr<QtWindowFactory> windowFactory_;
    std::unique_ptr<WindowManager> windows_;
    std::unique_ptr<AppCoordinator> coordinator_;
    std::unique_ptr<UpdateController> updates_;
    std::shared_ptr<const PreviewRendering> renderer_;
    std::unique_ptr<BarViewModel> uploadBar_;
    std::unique_ptr<UploadDialogController> uploadDialog_;
    std::unique_ptr<BrowserRoute> browserRoute_;
    std::unique_ptr<PracticeGraph> practice_;
    std::unique_ptr<OtherAppsGraph> otherApps_;
    std::unique_ptr<TrayMenuViewModel> trayMenu_;
    std::unique_ptr<SettingsGraph> settingsGraph_;
    std::unique_ptr<OnboardingGraph> onboarding_;
    std::unique_ptr<ShellRuntime> runtime_;
    // Guards the callbacks handed to the parts, which may call them while this environment goes.
    Lifetime lifetime_;
};

}  // namespace vandrel
