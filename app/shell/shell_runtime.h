#pragma once

// What the running program does with its object graph: starting the routes and the tray, the
// requests of this start and of later ones, switching the other-apps route on and off, and
// stopping.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/lifetime.h"
#include "platform/async/subscription.h"
#include "platform/async/task.h"
#include "platform/single_instance/launch_request.h"

namespace vandrel {

class AppEnvironment;
class Executor;
class ReadyFolderSweeper;
class TrayIcon;

// Runs the program over the objects `graph` built. Main executor only.
class ShellRuntime {
public:
    ShellRuntime(Executor& executor, AppEnvironment& graph, std::filesystem::path readyFolder);
    ~ShellRuntime();
    ShellRuntime(const ShellRuntime&) = delete;
    ShellRuntime& operator=(const ShellRuntime&) = delete;

    // The ready folder's sweep, manifests and status in the background, the upload panel, the
    // bridge, the dialog watcher, the route's on/off state, the updater and the tray.
    void start();
    // What this start shows: nothing in the background; the welcome window before
    // onboarding; the files and links given; else the main window when no tray icon shows.
    void launch(const LaunchRequest& request);
    // A later start's request: its files and links, or opening again.
    void handleRequest(const LaunchRequest& request);
    // Switches the other-apps route on exactly when its setting is on and Vandrel is not
    // paused, hands it the exclusions, and pushes the pause to the pages.
    void applyRouteEnablement();
    // Installs or repairs the browsers' manifests in the background, then reads their status again.
    void refreshBrowsers();
    // The user's repair of the browser connection: the manifests again, and the bridge when none runs.
    void repairBrowserRoute();
    // At quit: the bridge and the dialog watcher stop at once.
    void stop();
    // Whether the main window holds a result neither saved nor handed over.
    bool hasUnsavedResult() const;

    // The tray icon, once started.
    TrayIcon* tray() { return tray_.get(); }

private:
    void followTrayHost();
    void followTrayHost(bool reported, int triesLeft);

    Executor& executor_;
    AppEnvironment& graph_;
    std::filesystem::path readyFolder_;
    std::unique_ptr<TrayIcon> tray_;
    Subscription trayHostWatch_;
    std::vector<TaskHandle<void>> tasks_;
    std::shared_ptr<const ReadyFolderSweeper> sweeper_;
    std::optional<TaskHandle<void>> sweeping_;
    Lifetime lifetime_;
};

}  // namespace vandrel
