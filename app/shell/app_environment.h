#pragma once

// The application's object graph, built in one place and in one order, so that start-up, wiring
// and shut-down are the same in the program and in its end-to-end tests.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/state/accessibility_access.h"
#include "app/shell/browser_route.h"
#include "app/state/browser_status.h"
#include "app/state/desktop_session.h"
#include "platform/desktop_settings/desktop_settings.h"
#include "app/shell/other_apps_route.h"
#include "app/shell/tray_menu_view_model.h"
#include "app/state/pause_controller.h"
#include "app/state/preferences.h"
#include "app/state/ready_folder_sweeper.h"
#include "platform/async/lifetime.h"
#include "platform/single_instance/launch_request.h"
#include "app/state/update_controller.h"
#include "app/shell/upload_dialog_controller.h"
#include "app/shell/window_manager.h"
#include "bar/model/bar_view_model.h"
#include "results/preview_rendering.h"

class QWidget;

namespace vandrel {

class AppCatalogue;
class SettingsViewModel;
class WorkbenchViewModel;
struct SettingsPageModels;
class Executor;
class OnboardingViewModel;
class PracticeDialogController;
struct OnboardingContext;
struct MainWindowGraph;
class QtWindowFactory;
class SettingsStore;
class TrayIcon;

// The application's object graph: every long-lived object, built once in a
// fixed order on the main executor, wired, started and stopped.
class AppEnvironment {
public:
    struct Options {
        std::filesystem::path readyFolder;
        std::filesystem::path socketPath;
        std::string appVersion;
        std::function<void()> requestQuit;  // the normal way out, through the quit question
        // Who may talk to the bridge; the helper beside us unless given.
        BridgeServer::PeerCheckFunction peerCheck{};
        // Whether the route through other programs' dialogs can run in this session at all
        // (an X11 desktop); the welcome window passes over its step where it cannot.
        std::function<bool()> accessibilityRouteRuns{};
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

    // Manifests and status in the background, the upload panel, the bridge, the tray.
    void start();
    // What this start shows: nothing in the background; the welcome window before
    // onboarding; the files and links given; else the main window when no tray icon shows.
    void launch(const LaunchRequest& request);
    // A later start's request: its files and links, or opening again.
    void handleRequest(const LaunchRequest& request);
    // Switches the other-apps route on exactly when its setting is on and Vandrel is not
    // paused, hands it the exclusions, and pushes the pause to the pages.
    void applyRouteEnablement();
    // At quit: the bridge and the dialog watcher stop at once.
    void stop();
    // Whether the main window holds a result neither saved nor handed over.
    bool hasUnsavedResult() const;

    Preferences& preferences() { return *preferences_; }
    PauseController& pause() { return *pause_; }
    BrowserStatus& browsers() { return *browsers_; }
    WindowManager& windows() { return *windows_; }
    AppCoordinator& coordinator() { return *coordinator_; }
    TrayMenuViewModel& trayMenu() { return *trayMenu_; }
    BarViewModel& uploadBar() { return *uploadBar_; }
    UploadDialogController& uploadDialog() { return *uploadDialog_; }
    BrowserRoute& browserRoute() { return *browserRoute_; }
    AccessibilityAccess& accessibility() { return *accessibility_; }
    BarViewModel& practiceBar() { return *practiceBar_; }
    PracticeDialogController& practiceDialog() { return *practiceDialog_; }
    OnboardingViewModel& onboarding() { return *onboarding_; }
    BarViewModel& appBar() { return *appBar_; }
    OtherAppsRoute& otherAppsRoute() { return *otherAppsRoute_; }
    TrayIcon* tray() { return tray_.get(); }
    DesktopSession& session() { return *session_; }
    // The main window's models: presets, workbench, tools and the window's own.
    MainWindowGraph& mainWindow() { return *mainWindow_; }

    // ---- Settings pages and presets ----
    // The settings page of a tab for the main window's detail area, made anew on
    // each call (no sheet or rename carried over), owned by the caller.
    using SettingsPageFactory = std::function<QWidget*(SettingsTab)>;
    // Fix files' Presets menu over its workbench; `manage` selects the Presets tab.
    using PresetsMenuFactory = std::function<QWidget*(WorkbenchViewModel&, std::function<void()> manage)>;
    SettingsPageFactory settingsPageFactory();
    PresetsMenuFactory presetsMenuFactory();
    SettingsViewModel& settingsModel() { return *settingsModel_; }
    // ---- end of settings pages and presets ----

private:
    void installAndRefresh();
    void followDesktopSettings();
    void followTrayHost();
    void followTrayHost(bool reported, int triesLeft);
    void buildOnboarding();
    void makeSettings();
    void makeOtherAppsRoute();
    AppExclusions exclusions() const;

    Executor& executor_;
    SettingsStore& settings_;
    Options options_;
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
    // Onboarding: the practice upload on its own bar, and the welcome window's model.
    std::unique_ptr<BarViewModel> practiceBar_;
    std::unique_ptr<PracticeDialogController> practiceDialog_;
    std::unique_ptr<OnboardingViewModel> onboarding_;
    std::unique_ptr<OnboardingContext> onboardingContext_;
    std::function<void()> dropOnboardingViews_;  // the views go before the model they observe
    // ---- The other-apps route: its bar and the route, which owns the watcher and the panel.
    std::unique_ptr<BarViewModel> appBar_;
    std::unique_ptr<OtherAppsRoute> otherAppsRoute_;
    // ---- End of the other-apps route.
    std::unique_ptr<TrayMenuViewModel> trayMenu_;
    std::unique_ptr<TrayIcon> tray_;
    Subscription trayHostWatch_;
    Subscription displayObservation_;
    std::vector<TaskHandle<void>> tasks_;
    std::shared_ptr<const ReadyFolderSweeper> sweeper_;
    std::optional<TaskHandle<void>> sweeping_;
    // ---- Settings pages and presets ----
    std::unique_ptr<AppCatalogue> appCatalogue_;
    std::unique_ptr<SettingsViewModel> settingsModel_;
    std::unique_ptr<SettingsPageModels> settingsPages_;
    // ---- end of settings pages and presets ----
    // Guards the callbacks handed to the parts, which may call them while this environment goes.
    Lifetime lifetime_;
};

// The locale's short time of day, e.g. "14:05" or "2:05 PM".
std::string shortTime(WallTime time);

}  // namespace vandrel
