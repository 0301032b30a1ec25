#include "app/shell/shell_runtime.h"

#include <QTimer>

#include "app/shell/app_environment.h"
#include "app/shell/main_window_graph.h"
#include "app/shell/other_apps_graph.h"
#include "app/shell/views/tray_icon.h"
#include "app/state/ready_folder_sweeper.h"
#include "platform/async/executor.h"
#include "platform/async/wall_clock.h"
#include "platform/async/task.h"
#include "platform/window_system/qt_x11_window_system.h"
#include "results/result_exporter.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

// How often, and how long, the tray icon asks Qt again after the window system's news of a tray.
constexpr auto trayCatchUpInterval = 20ms;
constexpr int trayCatchUpTries = 150;

// A save killed last time left its hidden temporary in the folder it saved to. A temporary changed
// within the settling time is left at the first look, as a save may be making it; one whose save
// was killed just before this start is then gone at a second look, once that time has passed.
Task<void> clearInterruptedSaves(std::filesystem::path folder) {
    // Named, as everywhere we await pool work: GCC 12 destroys a lambda's captures twice when the
    // lambda is a temporary inside the co_await.
    auto clearing = onPool([folder] { ResultExporter::removeStaleTemporaries(folder); });
    co_await clearing;
    co_await sleepFor(ResultExporter::settlingTime + std::chrono::seconds(1));
    auto settled = onPool([folder] { ResultExporter::removeStaleTemporaries(folder); });
    co_await settled;
}

}  // namespace

ShellRuntime::ShellRuntime(Executor& executor, AppEnvironment& graph, std::filesystem::path readyFolder)
    : executor_(executor), graph_(graph), readyFolder_(std::move(readyFolder)) {}

ShellRuntime::~ShellRuntime() {
    lifetime_.end();
    if (sweeping_) sweeping_->cancel();
    if (sweeper_) {
        // A sweep may still be running on the pool after the cancel; it keeps reading
        // the sweeper, which therefore stays for the rest of the process.
        static std::vector<std::shared_ptr<const ReadyFolderSweeper>> retired;
        retired.push_back(std::move(sweeper_));
    }
}

void ShellRuntime::start() {
    // The sweeper's task refers to it: it lives as long as the runtime, and longer (above).
    sweeper_ = std::make_shared<const ReadyFolderSweeper>(readyFolder_);
    sweeping_ = spawn(executor_, sweeper_->run(systemWallClock()));
    if (std::optional<std::filesystem::path> folder = rememberedSaveFolder(graph_.store())) {
        tasks_.push_back(spawn(executor_, clearInterruptedSaves(*folder)));
    }
    refreshBrowsers();
    graph_.browserRoute().start();
    graph_.otherAppsRoute().start();
    applyRouteEnablement();
    graph_.updates().start();
    tray_ = std::make_unique<TrayIcon>(graph_.trayMenu(), graph_.preferences());
    // The window system tells when a tray comes or goes; Qt's own look-up says whether its icon can show.
    trayHostWatch_ = x11WindowSystem().watchSystemTray(lifetime_.guard([this](bool present) {
        QTimer::singleShot(0, tray_.get(), [this, present] { followTrayHost(present, trayCatchUpTries); });
    }));
    followTrayHost();  // a tray that came since the session was read
}

// Qt sees a tray go only when the tray's window-destroyed event reaches it on its own connection,
// which can be after the watch's news: ask again until Qt agrees with what the window system said.
void ShellRuntime::followTrayHost(bool reported, int triesLeft) {
    followTrayHost();
    if (TrayIcon::hostAvailable() == reported || triesLeft <= 0) return;
    QTimer::singleShot(trayCatchUpInterval, tray_.get(),
                       [this, reported, triesLeft] { followTrayHost(reported, triesLeft - 1); });
}

void ShellRuntime::followTrayHost() {
    const bool present = TrayIcon::hostAvailable();
    DesktopSession& session = graph_.session();
    if (present == session.hasTrayHost()) return;
    session.setHasTrayHost(present);
    tray_->updateVisibility();
}

void ShellRuntime::applyRouteEnablement() {
    const Preferences& preferences = graph_.preferences();
    OtherAppsRoute& route = graph_.otherAppsRoute();
    route.setEnabled(preferences.otherAppsRouteOn() && !graph_.pause().isPaused());
    route.setExclusions(exclusionsChosenIn(preferences));
    if (BridgeServer* server = graph_.browserRoute().server()) server->pushStatus();
}

void ShellRuntime::refreshBrowsers() {
    BrowserStatus& browsers = graph_.browsers();
    tasks_.push_back(spawn(executor_, browsers.installAndRefresh(browsers.connections())));
    std::erase_if(tasks_, [](const TaskHandle<void>& task) { return task.isDone(); });
}

void ShellRuntime::repairBrowserRoute() {
    refreshBrowsers();
    graph_.browserRoute().startBridge();
}

void ShellRuntime::launch(const LaunchRequest& request) {
    if (request.background) return;
    AppCoordinator& coordinator = graph_.coordinator();
    if (!graph_.preferences().didFinishOnboarding()) {
        // Files given with the first start wait for the welcome's end, as a later start's do.
        if (request.files.empty()) {
            coordinator.showOnboarding();
        } else {
            coordinator.handleOpenedURLs(request.files);
        }
        return;
    }
    if (!request.files.empty() || !request.links.empty()) {
        handleRequest(request);
        return;
    }
    // Without a tray icon a start would otherwise show nothing at all.
    if (!tray_ || !tray_->isShowing()) coordinator.showMainOrOnboarding();
}

void ShellRuntime::handleRequest(const LaunchRequest& request) {
    if (request.isOpenAgain()) {
        // Opening the running program again brings it forward with all its windows, or opens one.
        WindowManager& windows = graph_.windows();
        if (windows.isEmpty()) {
            graph_.coordinator().showMainOrOnboarding();
        } else {
            windows.presentAll();
        }
        return;
    }
    std::vector<std::string> items = request.files;
    items.insert(items.end(), request.links.begin(), request.links.end());
    if (!items.empty()) graph_.coordinator().handleOpenedURLs(items);
}

void ShellRuntime::stop() {
    graph_.browserRoute().stop();
    graph_.otherAppsRoute().stop();
}

bool ShellRuntime::hasUnsavedResult() const { return graph_.mainWindow().main.hasUnsavedResult(); }

}  // namespace vandrel
