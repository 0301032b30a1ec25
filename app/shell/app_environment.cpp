#include "app/shell/app_environment.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>

#include "app/onboarding/onboarding_view_model.h"
#include "app/onboarding/practice_dialog_controller.h"
#include "app/onboarding/sample/sample_photo.h"
#include "app/onboarding/views/onboarding_context.h"
#include "app/onboarding/views/onboarding_view.h"
#include "app/shell/login_item.h"
#include "app/shell/main_window_graph.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/focus_return.h"
#include "app/shell/views/open_panel.h"
#include "bar/views/bar_view.h"
#include "app/shell/views/tray_icon.h"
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

std::unique_ptr<BarViewModel> makeBar(Executor& executor, const std::shared_ptr<const PreviewRendering>& renderer) {
    return std::make_unique<BarViewModel>(executor, renderer,
                                          SuggestionDefaults{.removeLocation = true, .safeFilename = false}, 120ms,
                                          1s);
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
    std::weak_ptr<bool> alive = alive_;
    preferences_ = std::make_unique<Preferences>(settings_);
    pause_ = std::make_unique<PauseController>(executor_, settings_, systemWallClock());
    accessibility_ = std::make_unique<AccessibilityAccess>(
        *preferences_, AccessibilityAccess::Actions{.activate = {}, .openSettings = [] {
                                                        std::optional<SettingsProgram> settings =
                                                            accessibilitySettingsProgram();
                                                        return settings &&
                                                               process::launchDetached(settings->program,
                                                                                       settings->arguments);
                                                    }});
    browsers_ = std::make_unique<BrowserStatus>(*preferences_, BrowserStatus::makeConnections(),
                                                DesktopApplications(XdgFolders::fromEnvironment()),
                                                process::launchDetached);

    MainWindowCommands commands;
    commands.addFiles = [this, alive] {
        if (!alive.expired()) coordinator_->addFiles();
    };
    commands.settings = [this, alive] {
        if (!alive.expired()) coordinator_->showMainWindow(MainSection::settings(SettingsTab::general));
    };
    commands.quit = [quit = options_.requestQuit] {
        if (quit) quit();
    };
    commands.openTool = [this, alive](Tool tool) {
        if (!alive.expired()) coordinator_->openTool(tool);
    };
    windowFactory_ = std::make_unique<QtWindowFactory>(settings_, std::move(commands));
    windows_ = std::make_unique<WindowManager>(executor_, *preferences_, activationPort());
    coordinator_ = std::make_unique<AppCoordinator>(*windows_, *preferences_, *windowFactory_);
    updates_ = std::make_unique<UpdateController>(executor_, nullptr, [] {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    });

    // The picture and PDF libraries are set up once, before any render reaches a worker thread.
    initializePictureLibraries();
    initPDFLibraries();
    renderer_ = std::make_shared<const PreviewRenderer>(makePreviewRenderer(options_.readyFolder));
    uploadBar_ = makeBar(executor_, renderer_);
    BarViewModel* bar = uploadBar_.get();
    const std::filesystem::path readyFolder = options_.readyFolder;
    uploadDialog_ = std::make_unique<UploadDialogController>(
        *bar, [bar] { return std::make_unique<OpenPanel>(new BarView(*bar, BarStyle::dialog)); }, makeFocusReturn(),
        [readyFolder](const std::vector<ReadyFile>& files) { discardUndelivered(files, readyFolder); });

    BrowserRoute::Setup setup;
    setup.socketPath = options_.socketPath;
    setup.peerCheck = options_.peerCheck ? options_.peerCheck : PeerCheck::expecting(SigningIdentity::helper());
    setup.isPaused = [flag = pause_->flag()] { return flag->value(); };
    setup.appVersion = options_.appVersion;
    setup.readyFolder = options_.readyFolder;
    setup.onConnections = [this, alive](std::set<BrowserKind> kinds, bool any) {
        if (!alive.expired()) browsers_->setConnected(std::move(kinds), any);
    };
    setup.onBridgeRunning = [this, alive](bool running) {
        if (!alive.expired()) browsers_->setBridgeRunning(running);
    };
    browserRoute_ = std::make_unique<BrowserRoute>(executor_, *uploadDialog_, std::move(setup));

    buildOnboarding();

    menuBar_ = std::make_unique<MenuBarViewModel>(*pause_, *accessibility_, *browsers_, *preferences_, *updates_,
                                                  *coordinator_, shortTime, options_.requestQuit);

    // ---- The main window: presets, the Fix files workbench, the tools and the
    // window's model; the shell's Add Files…, Tools menu, opened files and quit
    // guard reach them, and the main window shows them.
    mainWindow_ = std::make_unique<MainWindowGraph>(executor_, renderer_, settings_);
    coordinator_->setHooks(mainWindow_->coordinatorHooks());
    windowFactory_->mainContent = [this] { return mainWindow_->makeContent(); };
    // ---- End of the main window.

    // Wiring.
    pause_->onChange = [this, alive] {
        if (!alive.expired()) applyRouteEnablement();
    };
    browsers_->repairRoute = [this, alive] {
        if (alive.expired()) return;
        installAndRefresh();
        browserRoute_->startBridge();
    };
}

AppEnvironment::~AppEnvironment() {
    *alive_ = false;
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
    tray_.reset();
}

// ---- Onboarding ----------------------------------------------------------------------------
// The practice upload on a bar of its own, wired both ways with the upload dialog: a practice is
// refused while a browser upload is open, and a browser upload ends a running practice just
// before its panel shows. Then the welcome window's model and its content.
void AppEnvironment::buildOnboarding() {
    std::weak_ptr<bool> alive = alive_;
    practiceBar_ = makeBar(executor_, renderer_);
    samplePhoto_ = std::make_shared<GeneratedSamplePhoto>();
    BarViewModel* practiceBar = practiceBar_.get();
    practiceDialog_ = std::make_unique<PracticeDialogController>(
        *practiceBar, [practiceBar] { return std::make_unique<OpenPanel>(new BarView(*practiceBar, BarStyle::dialog)); },
        samplePhoto_, paths::appDataFolder() / "Practice", options_.readyFolder);
    UploadDialogController* uploadDialog = uploadDialog_.get();
    practiceDialog_->setIsRealDialogOpen([uploadDialog] { return uploadDialog->hasCurrent(); });
    PracticeDialogController* practice = practiceDialog_.get();
    uploadDialog_->setWillPresent([practice] { practice->stopForRealUpload(); });

    std::function<bool()> routeRuns = options_.accessibilityRouteRuns;
    if (!routeRuns) routeRuns = [] { return QGuiApplication::platformName() == QLatin1String("xcb"); };
    onboarding_ = std::make_unique<OnboardingViewModel>(
        executor_, [] { return systemWallClock().now(); }, *practiceDialog_,
        OnboardingViewModel::Services{
            .launchesAtLoginEnabled =
                [] { return LoginItem::forThisProgram().status() == LoginItem::Status::enabled; },
            // A failure is logged by the login item; onboarding goes on without it.
            .setLaunchAtLogin = [](bool on) { (void)setLaunchAtLogin(on); },
            .requestAccessibility =
                [this, alive] {
                    if (!alive.expired()) accessibility_->request();
                },
            .accessibilityRouteRuns = std::move(routeRuns),
            .hasSupportedBrowsers = [this, alive] { return !alive.expired() && !browsers_->rows().empty(); },
            // Raises and activates the welcome window; a window manager may refuse the focus.
            .activate =
                [this, alive] {
                    if (!alive.expired() && !preferences_->didFinishOnboarding()) coordinator_->showOnboarding();
                },
            .finish =
                [this, alive](bool openMain) {
                    if (!alive.expired()) coordinator_->finishOnboarding(openMain);
                },
        });

    GeneratedSamplePhoto* sample = samplePhoto_.get();
    onboardingContext_ = std::make_unique<OnboardingContext>(OnboardingContext{
        .model = *onboarding_,
        .executor = executor_,
        .browsers = *browsers_,
        .accessibility = *accessibility_,
        .preferences = *preferences_,
        .showsMenuBarIcon =
            [this, alive] {
                // As the shell applies it: without a tray to show it in, there is no icon.
                return !alive.expired() && preferences_->showsMenuBarIcon() && QSystemTrayIcon::isSystemTrayAvailable();
            },
        .canOpenAccessibilitySettings = [] { return accessibilitySettingsProgram().has_value(); },
        .openAccessibilitySettings =
            [] {
                if (std::optional<SettingsProgram> settings = accessibilitySettingsProgram()) {
                    process::launchDetached(settings->program, settings->arguments);
                }
            },
        .prepareSample = [sample] { sample->prepare(); },
        .trayArtwork = TrayIcon::icon(false),
        .display = {},
    });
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
    applyRouteEnablement();
    updates_->start();
    tray_ = std::make_unique<TrayIcon>(*menuBar_, *preferences_);
}

void AppEnvironment::applyRouteEnablement() {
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
        // Opening the running program again: a window, unless one is up already.
        if (windows_->isEmpty()) coordinator_->showMainOrOnboarding();
        return;
    }
    std::vector<std::string> items = request.files;
    items.insert(items.end(), request.links.begin(), request.links.end());
    if (!items.empty()) coordinator_->handleOpenedURLs(items);
}

void AppEnvironment::stop() { browserRoute_->stop(); }

bool AppEnvironment::hasUnsavedResult() const { return mainWindow_->main.hasUnsavedResult(); }

}  // namespace vandrel
