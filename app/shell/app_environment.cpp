#include "app/shell/app_environment.h"

#include <QCoreApplication>

#include "app/shell/main_window_graph.h"
#include "app/shell/onboarding_graph.h"
#include "app/shell/other_apps_graph.h"
#include "app/shell/settings_graph.h"
#include "app/shell/shell_runtime.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/focus_return.h"
#include "app/shell/views/open_panel.h"
#include "app/shell/views/tray_icon.h"
#include "browser/peer_check.h"
#include "design/display_preferences.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "other_dialogs/accessibility_actor.h"
#include "platform/accessibility/live_accessibility.h"
#include "platform/async/wall_clock.h"
#include "platform/desktop_entry/desktop_applications.h"
#include "platform/desktop_settings/gio_desktop_settings.h"
#include "platform/process/launch.h"
#include "platform/texts/short_time.h"
#include "platform/window_system/qt_x11_window_system.h"
#include "results/engine_calls.h"

namespace vandrel {

AppEnvironment::AppEnvironment(Executor& mainExecutor, SettingsStore& store, Options options)
    : executor_(mainExecutor),
      store_(store),
      options_(std::move(options)),
      autostart_(AutostartEntry::forThisProgram()) {
    if (!options_.requestQuit) options_.requestQuit = [] {};

    // The preferences, the desktop's settings the views follow, the session and the pause.
    preferences_ = std::make_unique<Preferences>(store_);
    desktopSettings_ = options_.makeDesktopSettings
                           ? options_.makeDesktopSettings()
                           : makeGioDesktopSettings(XdgFolders::fromEnvironment().configHome / "kdeglobals");
    followDesktopSettings(*desktopSettings_);
    session_ = std::make_unique<DesktopSession>(
        options_.sessionFacts
            ? *options_.sessionFacts
            : SessionFacts::ofThisProcess(x11WindowSystem().isAvailable(), LiveAccessibility::hasAccessibilityBus),
        TrayIcon::hostAvailable());
    pause_ = std::make_unique<PauseController>(executor_, store_, systemWallClock());

    // The accessibility access and the browsers' status.
    accessibility_ = std::make_unique<AccessibilityAccess>(
        *preferences_, AccessibilityAccess::Actions{.activate = {}, .openSettings = openAccessibilitySettings});
    browsers_ = std::make_unique<BrowserStatus>(*preferences_, BrowserStatus::makeConnections(),
                                                DesktopApplications(XdgFolders::fromEnvironment()),
                                                process::launchDetached);

    // The windows, the coordinator over them, and the updates.
    MainWindowCommands commands;
    commands.addFiles = lifetime_.guard([this] { coordinator_->addFiles(); });
    commands.settings = lifetime_.guard(
        [this] { coordinator_->showMainWindow(MainSection::settings(SettingsTab::general)); });
    commands.quit = options_.requestQuit;
    commands.openTool = lifetime_.guard([this](Tool tool) { coordinator_->openTool(tool); });
    windowFactory_ = std::make_unique<QtWindowFactory>(store_, std::move(commands));
    // Without a tray nothing would bring a hidden Vandrel back: the last window is minimised instead.
    windowFactory_->minimisesOnClose = lifetime_.guard(
        [this] { return !session_->hasTrayHost() && windows_->count() == 1; });
    windows_ = std::make_unique<WindowManager>(executor_, *preferences_, taskbarPresencePort());
    coordinator_ = std::make_unique<AppCoordinator>(*windows_, *preferences_, *windowFactory_);
    updates_ = std::make_unique<UpdateController>(executor_, nullptr, isApplicationActive);

    // The renderer over the ready folder. The picture and PDF libraries are set up once, before
    // any render reaches a worker thread.
    initializePictureLibraries();
    initPDFLibraries();
    renderer_ = std::make_shared<const PreviewRenderer>(makePreviewRenderer(options_.readyFolder));

    // The browser's upload dialog on the first bar, and the browser route.
    uploadBar_ = std::make_unique<BarViewModel>(executor_, renderer_, BarSettings::standard());
    uploadDialog_ = std::make_unique<UploadDialogController>(
        *uploadBar_, [bar = uploadBar_.get()] { return makeOpenPanelWithBar(*bar); }, makeFocusReturn(),
        [readyFolder = options_.readyFolder](const std::vector<ReadyFile>& files) {
            discardUndelivered(files, readyFolder);
        });
    BrowserRoute::Setup setup;
    setup.socketPath = options_.socketPath;
    setup.peerCheck = options_.peerCheck ? options_.peerCheck : PeerCheck::expecting(SigningIdentity::helper());
    setup.isPaused = [flag = pause_->flag()] { return flag->value(); };
    setup.appVersion = options_.appVersion;
    setup.readyFolder = options_.readyFolder;
    setup.onConnections = lifetime_.guard(
        [this](std::set<BrowserKind> kinds, bool any) { browsers_->setConnected(std::move(kinds), any); });
    setup.onBridgeRunning = lifetime_.guard([this](bool running) { browsers_->setBridgeRunning(running); });
    browserRoute_ = std::make_unique<BrowserRoute>(executor_, *uploadDialog_, std::move(setup));

    // The practice upload on the second bar, wired with the upload dialog both ways.
    practice_ = std::make_unique<PracticeGraph>(executor_, renderer_, options_.readyFolder);
    practice_->wireWith(*uploadDialog_);

    // The route through other programs' dialogs on the third bar.
    Executor& actor = options_.accessibilityActor ? *options_.accessibilityActor : AccessibilityActor::shared();
    otherApps_ = std::make_unique<OtherAppsGraph>(executor_, actor, options_.makeWatcher, renderer_, *preferences_,
                                                  *accessibility_);

    // The tray menu's model.
    trayMenu_ = std::make_unique<TrayMenuViewModel>(*pause_, *accessibility_, *browsers_, *preferences_, *updates_,
                                                    *coordinator_, texts::shortTime, options_.requestQuit);
    trayMenu_->setSession(*session_);

    // The main window: presets, the Fix files workbench (with the fourth bar), the tools and the
    // window's model.
    mainWindow_ = std::make_unique<MainWindowGraph>(executor_, renderer_, store_);

    // The settings.
    settingsGraph_ = std::make_unique<SettingsGraph>(SettingsGraph::Shell{.executor = executor_,
                                                                          .preferences = *preferences_,
                                                                          .browsers = *browsers_,
                                                                          .updates = *updates_,
                                                                          .accessibility = *accessibility_,
                                                                          .session = *session_,
                                                                          .clipboard = mainWindow_->clipboard,
                                                                          .presets = mainWindow_->presets,
                                                                          .autostart = autostart_});

    // The welcome window's model and content.
    onboarding_ = std::make_unique<OnboardingGraph>(OnboardingGraph::Shell{.executor = executor_,
                                                                           .preferences = *preferences_,
                                                                           .accessibility = *accessibility_,
                                                                           .browsers = *browsers_,
                                                                           .session = *session_,
                                                                           .coordinator = *coordinator_,
                                                                           .windowFactory = *windowFactory_,
                                                                           .autostart = autostart_},
                                                    *practice_);

    runtime_ = std::make_unique<ShellRuntime>(executor_, *this, options_.readyFolder);
    wire();
}

// What the parts call of each other, set once every part is built.
void AppEnvironment::wire() {
    // The shell's Add Files…, Tools menu and opened files reach the main window, which shows the
    // tool screens, the settings pages and the presets menu.
    coordinator_->setHooks(mainWindow_->coordinatorHooks());
    windowFactory_->mainContent = [this] { return mainWindow_->makeContent(); };
    mainWindow_->pages.settingsPage = [graph = settingsGraph_.get()](SettingsTab tab) { return graph->makePage(tab); };

    // The other-apps route asks for the permission; the environment switches it.
    // Switching the desktop's accessibility on says nothing on screen, and toolkits may raise their own
    // windows as they join the bus: Vandrel comes forward again after it.
    accessibility_->promptSystem = lifetime_.guard([this] {
        otherApps_->route.requestPermission();
        if (!windows_->isEmpty()) windows_->presentAll();
    });
    pause_->onChange = lifetime_.guard([this] { runtime_->applyRouteEnablement(); });
    SettingsViewModel& settings = settingsGraph_->model;
    settings.onRouteChange = lifetime_.guard([this] { runtime_->applyRouteEnablement(); });
    settings.isPaused = lifetime_.guard([this] { return pause_->isPaused(); });
    settings.quit = options_.requestQuit;
    settings.updateTaskbarPresence = lifetime_.guard([this] { windows_->updateTaskbarPresence(); });
    settingsGraph_->pages.refreshBrowsers = lifetime_.guard([this] { runtime_->refreshBrowsers(); });
    browsers_->repairRoute = lifetime_.guard([this] { runtime_->repairBrowserRoute(); });
}

AppEnvironment::~AppEnvironment() {
    lifetime_.end();
    // The main window's views refer to models that go with this environment:
    // the window goes first, at once rather than on a later turn of the loop.
    windows_->setWindow(nullptr, WindowKind::main);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BarViewModel& AppEnvironment::practiceBar() { return practice_->bar; }
PracticeDialogController& AppEnvironment::practiceDialog() { return practice_->dialog; }
BarViewModel& AppEnvironment::appBar() { return otherApps_->bar; }
OtherAppsRoute& AppEnvironment::otherAppsRoute() { return otherApps_->route; }
OnboardingViewModel& AppEnvironment::onboarding() { return onboarding_->model; }

}  // namespace vandrel
