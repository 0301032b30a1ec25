#include "app/shell/app_environment.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

#include "app/settings/app_catalogue.h"
#include "app/settings/views/notices_resource.h"
#include "app/main_window/views/tool_screen.h"
#include "app/main_window/views/presets_menu.h"
#include "app/settings/views/settings_section_view.h"
#include "app/settings/settings_view_model.h"
#include "app/state/bundle_info.h"
#include "platform/announcer/qt_announcer.h"
#include "platform/texts/texts.h"
#include "tools/preset_library.h"
#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/practice_dialog_controller.h"
#include "app/onboarding/sample/sample_photo.h"
#include "app/onboarding/views/onboarding_context.h"
#include "app/onboarding/views/onboarding_view.h"
#include "app/state/login_item.h"
#include "design/display_following.h"
#include "platform/desktop_settings/gio_desktop_settings.h"
#include "platform/accessibility/live_accessibility.h"
#include "other_dialogs/accessibility_actor.h"
#include "app/shell/live_dialog_watching.h"
#include "app/shell/main_window_graph.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/attached_bar_window.h"
#include "app/shell/views/focus_return.h"
#include "app/shell/views/open_panel.h"
#include "app/shell/views/shell_view_texts.h"
#include "bar/views/bar_view.h"
#include "app/shell/views/tray_icon.h"
#include "platform/window_system/qt_x11_window_system.h"
#include "browser/manifests.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/picture_libraries.h"
#include "browser/peer_check.h"
#include "platform/async/executor.h"
#include "platform/async/wall_clock.h"
#include "platform/desktop_entry/desktop_applications.h"
#include "platform/paths/paths.h"
#include "platform/process/launch.h"
#include "platform/settings/settings_store.h"
#include "results/engine_calls.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

// How often, and how long, the tray icon asks Qt again after the window system's news of a tray.
constexpr auto trayCatchUpInterval = 20ms;
constexpr int trayCatchUpTries = 150;

std::unique_ptr<BarViewModel> makeBar(Executor& executor, const std::shared_ptr<const PreviewRendering>& renderer) {
    return std::make_unique<BarViewModel>(executor, renderer,
                                          SuggestionDefaults{.removeLocation = true, .safeFilename = false}, 120ms, 1s);
}

// The session as this process finds it: the variables of a Wayland session, the display Qt opened,
// and the accessibility bus (asked only where the rest allows the route at all).
SessionFacts readSessionFacts() {
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    SessionFacts facts = SessionFacts::read([](const char* name) -> const char* { return std::getenv(name); }, x11,
                                            true);
    if (dialogRouteBlock(facts) == DialogRouteBlock::none)
        facts.hasAccessibilityBus = LiveAccessibility::hasAccessibilityBus();
    return facts;
}

bool isApplicationActive() { return QGuiApplication::applicationState() == Qt::ApplicationActive; }

// Starts the desktop's accessibility settings; false when there are none or they did not start.
bool openAccessibilitySettings() {
    std::optional<SettingsProgram> settings = accessibilitySettingsProgram();
    return settings && process::launchDetached(settings->program, settings->arguments);
}

}  // namespace

std::string shortTime(WallTime time) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort));
    if (!format) return {};
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    icu::UnicodeString text;
    format->format(static_cast<UDate>(milliseconds.count()), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

AppEnvironment::AppEnvironment(Executor& mainExecutor, SettingsStore& settings, Options options)
    : executor_(mainExecutor), settings_(settings), options_(std::move(options)) {
    if (!options_.requestQuit) options_.requestQuit = [] {};
    preferences_ = std::make_unique<Preferences>(settings_);
    followDesktopSettings();
    session_ = std::make_unique<DesktopSession>(options_.sessionFacts ? *options_.sessionFacts : readSessionFacts(),
                                                QSystemTrayIcon::isSystemTrayAvailable());
    pause_ = std::make_unique<PauseController>(executor_, settings_, systemWallClock());
    accessibility_ = std::make_unique<AccessibilityAccess>(
        *preferences_, AccessibilityAccess::Actions{.activate = {}, .openSettings = openAccessibilitySettings});
    browsers_ = std::make_unique<BrowserStatus>(*preferences_, BrowserStatus::makeConnections(),
                                                DesktopApplications(XdgFolders::fromEnvironment()),
                                                process::launchDetached);

    MainWindowCommands commands;
    commands.addFiles = lifetime_.guard([this] { coordinator_->addFiles(); });
    commands.settings = lifetime_.guard(
        [this] { coordinator_->showMainWindow(MainSection::settings(SettingsTab::general)); });
    commands.quit = options_.requestQuit;
    commands.openTool = lifetime_.guard([this](Tool tool) { coordinator_->openTool(tool); });
    windowFactory_ = std::make_unique<QtWindowFactory>(settings_, std::move(commands));
    // Without a tray nothing would bring a hidden Vandrel back: the last window is minimised instead.
    windowFactory_->minimisesOnClose = lifetime_.guard(
        [this] { return !session_->hasTrayHost() && windows_->count() == 1; });
    windows_ = std::make_unique<WindowManager>(executor_, *preferences_, activationPort());
    coordinator_ = std::make_unique<AppCoordinator>(*windows_, *preferences_, *windowFactory_);
    updates_ = std::make_unique<UpdateController>(executor_, nullptr, isApplicationActive);

    // The picture and PDF libraries are set up once, before any render reaches a worker thread.
    initializePictureLibraries();
    initPDFLibraries();
    renderer_ = std::make_shared<const PreviewRenderer>(makePreviewRenderer(options_.readyFolder));
    uploadBar_ = makeBar(executor_, renderer_);
    BarViewModel* bar = uploadBar_.get();
    const std::filesystem::path readyFolder = options_.readyFolder;
    uploadDialog_ = std::make_unique<UploadDialogController>(
        *bar,
        [bar] { return std::make_unique<OpenPanel>(followingDisplayPreferences(new BarView(*bar, BarStyle::dialog))); },
        makeFocusReturn(),
        [readyFolder](const std::vector<ReadyFile>& files) { discardUndelivered(files, readyFolder); });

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
    makeOtherAppsRoute();

    buildOnboarding();

    trayMenu_ = std::make_unique<TrayMenuViewModel>(*pause_, *accessibility_, *browsers_, *preferences_, *updates_,
                                                    *coordinator_, shortTime, options_.requestQuit);
    trayMenu_->setSession(*session_);

    // ---- The main window: presets, the Fix files workbench, the tools and the
    // window's model; the shell's Add Files…, Tools menu, opened files and quit
    // guard reach them, and the main window shows them.
    mainWindow_ = std::make_unique<MainWindowGraph>(executor_, renderer_, settings_);
    coordinator_->setHooks(mainWindow_->coordinatorHooks());
    windowFactory_->mainContent = [this] { return mainWindow_->makeContent(); };
    // ---- End of the main window.

    // Wiring.
    pause_->onChange = lifetime_.guard([this] { applyRouteEnablement(); });
    // The other-apps route asks for the permission; the environment switches it.
    // Switching the desktop's accessibility on says nothing on screen, and toolkits may raise their own
    // windows as they join the bus: Vandrel comes forward again after it.
    accessibility_->promptSystem = lifetime_.guard([this] {
        otherAppsRoute_->requestPermission();
        if (!windows_->isEmpty()) windows_->presentAll();
    });
    browsers_->repairRoute = lifetime_.guard([this] {
        installAndRefresh();
        browserRoute_->startBridge();
    });

    makeSettings();
    mainWindow_->pages.toolScreen = [this](Tool tool) -> QWidget* {
        return followingDisplayPreferences(new ToolScreen(mainWindow_->tools, tool));
    };
    mainWindow_->pages.settingsPage = settingsPageFactory();
    mainWindow_->pages.presetsMenu = presetsMenuFactory();
}

// The desktop's reduce-motion setting becomes the views' display preferences, live.
void AppEnvironment::followDesktopSettings() {
    desktopSettings_ = options_.makeDesktopSettings
                           ? options_.makeDesktopSettings()
                           : makeGioDesktopSettings(XdgFolders::fromEnvironment().configHome / "kdeglobals");
    auto apply = [settings = desktopSettings_.get()] {
        DisplayPreferences preferences = currentDisplayPreferences();
        preferences.reduceMotion = settings->reduceMotion();
        setCurrentDisplayPreferences(preferences);
    };
    apply();
    desktopSettings_->setOnChange(lifetime_.guard(apply));
}

// ---- Settings pages and presets ----

namespace {

// Says a sentence through the active window, made again when that window changes.
std::function<void(const std::string&)> announceInActiveWindow() {
    struct Host {
        QPointer<QWidget> window;
        std::unique_ptr<QtAnnouncer> announcer;
    };
    auto host = std::make_shared<Host>();
    return [host](const std::string& text) {
        QWidget* window = QApplication::activeWindow();
        if (!window) return;
        if (host->window != window) {
            host->window = window;
            host->announcer = std::make_unique<QtAnnouncer>(window);
        }
        host->announcer->announce(text);
    };
}

// The "Choose an app" panel: one desktop entry, modal, as the Apps page asks.
std::optional<std::filesystem::path> chooseDesktopEntry(const std::filesystem::path& start) {
    QFileDialog dialog(QApplication::activeWindow(), shellViewTexts::chooseAnApp(),
                       QString::fromStdString(start.string()), shellViewTexts::appsFilter(QStringLiteral("*.desktop")));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, shellViewTexts::add());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().first().toStdString());
}

}  // namespace

void AppEnvironment::makeSettings() {
    appCatalogue_ = std::make_unique<AppCatalogue>(XdgFolders::fromEnvironment());
    appCatalogue_->reindex();

    SettingsViewModel::Ports ports;
    const LoginItem loginItem = LoginItem::forThisProgram();
    ports.loginStatus = [loginItem] { return loginItem.status(); };
    ports.setLaunchAtLogin = [loginItem](bool on) { return loginItem.setLaunchAtLogin(on); };
    ports.copyText = [clipboard = &mainWindow_->clipboard](const std::string& text) {
        (void)clipboard->writeText(text);
    };
    ports.announce = announceInActiveWindow();
    ports.accessibilityGranted = [access = accessibility_.get()] { return access->isGranted(); };
    ports.appVersion = std::string(bundleInfo().version);
    ports.build = std::string(bundleInfo().buildNumber);
    ports.systemVersion = texts::osPrettyName();
    ports.processor = texts::cpuModelName();
    ports.readNotices = readBuiltInNotices;
    ports.findApp = [catalogue = appCatalogue_.get()](const std::string& id) { return catalogue->find(id); };
    ports.chooseApp = [catalogue = appCatalogue_.get()] { return chooseDesktopEntry(catalogue->chooserFolder()); };
    ports.openFolder = [](const std::filesystem::path& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    };
    ports.programFolder = QCoreApplication::applicationDirPath().toStdString();
    ports.programFolderWritable = !ports.programFolder.empty() && ::access(ports.programFolder.c_str(), W_OK) == 0;
    settingsModel_ = std::make_unique<SettingsViewModel>(executor_, *preferences_, *browsers_, *updates_,
                                                         *accessibility_, std::move(ports));

    settingsModel_->setSession(*session_);
    settingsModel_->onRouteChange = lifetime_.guard([this] { applyRouteEnablement(); });
    settingsModel_->isPaused = lifetime_.guard([this] { return pause_->isPaused(); });
    settingsModel_->quit = options_.requestQuit;
    settingsModel_->updateActivationPolicy = lifetime_.guard([this] { windows_->updateActivationPolicy(); });

    settingsPages_ = std::unique_ptr<SettingsPageModels>(
        new SettingsPageModels{.model = *settingsModel_,
                               .presets = mainWindow_->presets,
                               .refreshBrowsers = lifetime_.guard([this] { installAndRefresh(); }),
                               .reindexApps = [catalogue = appCatalogue_.get()] { catalogue->reindex(); },
                               .supportDomain = supportDomain()});
}

AppEnvironment::SettingsPageFactory AppEnvironment::settingsPageFactory() {
    return [models = *settingsPages_](SettingsTab tab) -> QWidget* { return new SettingsSectionView(tab, models); };
}

AppEnvironment::PresetsMenuFactory AppEnvironment::presetsMenuFactory() {
    return [](WorkbenchViewModel& workbench, std::function<void()> manage) -> QWidget* {
        return new PresetsMenu(workbench, std::move(manage));
    };
}

// ---- end of settings pages and presets ----

AppEnvironment::~AppEnvironment() {
    lifetime_.end();
    if (dropOnboardingViews_) dropOnboardingViews_();
    // The main window's views refer to models that go with this environment:
    // the window goes first, at once rather than on a later turn of the loop.
    windows_->setWindow(nullptr, WindowKind::main);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (sweeping_) sweeping_->cancel();
    if (sweeper_) {
        // A sweep may still be running on the pool after the cancel; it keeps reading
        // the sweeper, which therefore stays for the rest of the process.
        static std::vector<std::shared_ptr<const ReadyFolderSweeper>> retired;
        retired.push_back(std::move(sweeper_));
    }
    trayHostWatch_.reset();
    tray_.reset();
    displayObservation_.reset();
}

// ---- Onboarding ----------------------------------------------------------------------------
// The practice upload on a bar of its own, wired both ways with the upload dialog: a practice is
// refused while a browser upload is open, and a browser upload ends a running practice just
// before its panel shows. Then the welcome window's model and its content.
void AppEnvironment::buildOnboarding() {
    practiceBar_ = makeBar(executor_, renderer_);
    auto samplePhoto = std::make_shared<GeneratedSamplePhoto>();
    BarViewModel* practiceBar = practiceBar_.get();
    practiceDialog_ = std::make_unique<PracticeDialogController>(
        *practiceBar,
        [practiceBar] {
            return std::make_unique<OpenPanel>(
                followingDisplayPreferences(new BarView(*practiceBar, BarStyle::dialog)));
        },
        samplePhoto, paths::appDataFolder() / "Practice", options_.readyFolder);
    UploadDialogController* uploadDialog = uploadDialog_.get();
    practiceDialog_->setIsRealDialogOpen([uploadDialog] { return uploadDialog->hasCurrent(); });
    PracticeDialogController* practice = practiceDialog_.get();
    uploadDialog_->setWillPresent([practice] { practice->stopForRealUpload(); });

    std::function<bool()> routeRuns = options_.accessibilityRouteRuns;
    if (!routeRuns) routeRuns = [session = session_.get()] { return session->dialogRouteRuns(); };
    onboarding_ = std::make_unique<OnboardingViewModel>(
        executor_, [] { return systemWallClock().now(); }, *practiceDialog_, *browsers_, *accessibility_, *preferences_,
        OnboardingViewModel::Services{
            .launchesAtLoginEnabled = [] { return LoginItem::forThisProgram().status() == LoginItem::Status::enabled; },
            // A failure is logged by the login item; onboarding goes on without it.
            .setLaunchAtLogin = [](bool on) { (void)setLaunchAtLogin(on); },
            .requestAccessibility = lifetime_.guard([this] { accessibility_->request(); }),
            .accessibilityRouteRuns = std::move(routeRuns),
            .hasSupportedBrowsers = lifetime_.guard([this] { return !browsers_->rows().empty(); }),
            // Raises and activates the welcome window; a window manager may refuse the focus.
            .activate = lifetime_.guard([this] {
                if (!preferences_->didFinishOnboarding()) coordinator_->showOnboarding();
            }),
            .finish = lifetime_.guard([this](bool openMain) { coordinator_->finishOnboarding(openMain); }),
        });
    onboarding_->setSession(*session_);

    onboardingContext_ = std::make_unique<OnboardingContext>(OnboardingContext{
        .model = *onboarding_,
        .executor = executor_,
        // As the shell applies it: without a tray to show it in, there is no icon.
        .showsTrayIcon = lifetime_.guard(
            [this] { return preferences_->showsTrayIcon() && QSystemTrayIcon::isSystemTrayAvailable(); }),
        .canOpenAccessibilitySettings = [] { return accessibilitySettingsProgram().has_value(); },
        .openAccessibilitySettings = [] { (void)openAccessibilitySettings(); },
        .prepareSample = [samplePhoto] { samplePhoto->prepare(); },
        .trayArtwork = TrayIcon::icon(false),
        .display = currentDisplayPreferences(),
    });
    displayObservation_ = observeDisplayPreferences(
        [context = onboardingContext_.get()](DisplayPreferences preferences) { context->display = preferences; });
    OnboardingContext* context = onboardingContext_.get();
    auto views = std::make_shared<std::vector<QPointer<QWidget>>>();
    windowFactory_->onboardingContent = [context, views] {
        auto* view = new OnboardingView(*context);
        views->emplace_back(view);
        return view;
    };
    dropOnboardingViews_ = [views] {
        for (const QPointer<QWidget>& view : *views) delete view.data();
        views->clear();
    };
}
// ---- end of onboarding ----------------------------------------------------------------------

// ---- The other-apps route

void AppEnvironment::makeOtherAppsRoute() {
    appBar_ = makeBar(executor_, renderer_);
    Executor& actor = options_.accessibilityActor ? *options_.accessibilityActor : AccessibilityActor::shared();
    otherAppsRoute_ = std::make_unique<OtherAppsRoute>(OtherAppsRoute::Setup{
        .main = executor_,
        .actor = actor,
        .bar = *appBar_,
        .exclusions = exclusions(),
        .onPermission = [access = accessibility_.get()](bool granted) { access->setIsGranted(granted); },
        .makeWatcher = options_.makeWatcher ? options_.makeWatcher : liveWatcherFactory(actor),
        .makeWindow =
            [](BarViewModel& bar, std::function<void()> onConfirm, std::function<void()> onClose) {
                auto window = std::make_unique<QtAttachedPanelWindow>(bar, std::move(onConfirm), std::move(onClose));
                followingDisplayPreferences(window->card());
                return window;
            },
        .isActive = isApplicationActive,
    });
}

AppExclusions AppEnvironment::exclusions() const {
    const std::vector<std::string>& chosen = preferences_->excludedApps();
    return AppExclusions::standard().adding(std::set<std::string>(chosen.begin(), chosen.end()));
}

// ---- End of the other-apps route

void AppEnvironment::installAndRefresh() {
    tasks_.push_back(spawn(executor_, browsers_->installAndRefresh(browsers_->connections())));
    std::erase_if(tasks_, [](const TaskHandle<void>& task) { return task.isDone(); });
}

void AppEnvironment::start() {
    // The sweeper's task refers to it: it lives as long as the environment, and longer (below).
    sweeper_ = std::make_shared<const ReadyFolderSweeper>(options_.readyFolder);
    sweeping_ = spawn(executor_, sweeper_->run(systemWallClock()));
    installAndRefresh();
    browserRoute_->start();
    otherAppsRoute_->start();
    applyRouteEnablement();
    updates_->start();
    tray_ = std::make_unique<TrayIcon>(*trayMenu_, *preferences_);
    // The window system tells when a tray comes or goes; Qt's own look-up says whether its icon can show.
    trayHostWatch_ = x11WindowSystem().watchSystemTray(lifetime_.guard([this](bool present) {
        QTimer::singleShot(0, tray_.get(), [this, present] { followTrayHost(present, trayCatchUpTries); });
    }));
    followTrayHost();  // a tray that came since the session was read
}

// Qt sees a tray go only when the tray's window-destroyed event reaches it on its own connection,
// which can be after the watch's news: ask again until Qt agrees with what the window system said.
void AppEnvironment::followTrayHost(bool reported, int triesLeft) {
    followTrayHost();
    if (QSystemTrayIcon::isSystemTrayAvailable() == reported || triesLeft <= 0) return;
    QTimer::singleShot(trayCatchUpInterval, tray_.get(),
                       [this, reported, triesLeft] { followTrayHost(reported, triesLeft - 1); });
}

void AppEnvironment::followTrayHost() {
    const bool present = QSystemTrayIcon::isSystemTrayAvailable();
    if (present == session_->hasTrayHost()) return;
    session_->setHasTrayHost(present);
    tray_->updateVisibility();
}

void AppEnvironment::applyRouteEnablement() {
    otherAppsRoute_->setEnabled(preferences_->otherAppsRouteOn() && !pause_->isPaused());
    otherAppsRoute_->setExclusions(exclusions());
    if (BridgeServer* server = browserRoute_->server()) server->pushStatus();
}

void AppEnvironment::launch(const LaunchRequest& request) {
    if (request.background) return;
    if (!preferences_->didFinishOnboarding()) {
        coordinator_->showOnboarding();
        return;
    }
    if (!request.files.empty() || !request.links.empty()) {
        handleRequest(request);
        return;
    }
    // Without a tray icon a start would otherwise show nothing at all.
    if (!tray_ || !tray_->isShowing()) coordinator_->showMainOrOnboarding();
}

void AppEnvironment::handleRequest(const LaunchRequest& request) {
    if (request.isOpenAgain()) {
        // Opening the running program again brings it forward with all its windows, or opens one.
        if (windows_->isEmpty()) {
            coordinator_->showMainOrOnboarding();
        } else {
            windows_->presentAll();
        }
        return;
    }
    std::vector<std::string> items = request.files;
    items.insert(items.end(), request.links.begin(), request.links.end());
    if (!items.empty()) coordinator_->handleOpenedURLs(items);
}

void AppEnvironment::stop() {
    browserRoute_->stop();
    otherAppsRoute_->stop();
}

bool AppEnvironment::hasUnsavedResult() const { return mainWindow_->main.hasUnsavedResult(); }

}  // namespace vandrel
