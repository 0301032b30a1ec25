#include "app/shell/app_environment.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <QApplication>

#include "app/shell/views/app_windows.h"
#include "app/shell/views/focus_return.h"
#include "app/shell/views/open_panel.h"
#include "app/shell/views/stand_in_bar.h"
#include "app/shell/views/tray_icon.h"
#include "browser/manifests.h"
#include "browser/peer_check.h"
#include "platform/async/executor.h"
#include "platform/async/wall_clock.h"
#include "platform/desktop_entry/desktop_applications.h"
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

    renderer_ = std::make_shared<const PreviewRenderer>(makePreviewRenderer(options_.readyFolder));
    uploadBar_ = makeBar(executor_, renderer_);
    BarViewModel* bar = uploadBar_.get();
    const std::filesystem::path readyFolder = options_.readyFolder;
    uploadDialog_ = std::make_unique<UploadDialogController>(
        *bar, [bar] { return std::make_unique<OpenPanel>(new StandInBar(*bar)); }, makeFocusReturn(),
        [readyFolder](const std::vector<ReadyFile>& files) { discardUndelivered(files, readyFolder); });

    BrowserRoute::Setup setup;
    setup.socketPath = options_.socketPath;
    setup.peerCheck = PeerCheck::expecting(SigningIdentity::helper());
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

    menuBar_ = std::make_unique<MenuBarViewModel>(*pause_, *accessibility_, *browsers_, *preferences_, *updates_,
                                                  *coordinator_, shortTime, options_.requestQuit);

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
    if (sweeper_) sweeper_->cancel();
    tray_.reset();
}

void AppEnvironment::installAndRefresh() {
    tasks_.push_back(spawn(executor_, browsers_->installAndRefresh(browsers_->connections())));
    std::erase_if(tasks_, [](const TaskHandle<void>& task) { return task.isDone(); });
}

void AppEnvironment::start() {
    sweeper_ = spawn(executor_, ReadyFolderSweeper(options_.readyFolder).run(systemWallClock()));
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

}  // namespace vandrel
