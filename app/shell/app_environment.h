#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/browser_route.h"
#include "app/shell/upload_dialog_controller.h"
#include "bar/model/bar_view_model.h"
#include "results/preview_rendering.h"

namespace vandrel {

class Executor;

// The application's object graph: every long-lived object, built once in a
// fixed order on the main executor, wired, started and stopped.
class AppEnvironment {
public:
    struct Options {
        std::filesystem::path readyFolder;
        std::filesystem::path socketPath;
        std::string appVersion;
    };

    AppEnvironment(Executor& mainExecutor, Options options);
    ~AppEnvironment();
    AppEnvironment(const AppEnvironment&) = delete;
    AppEnvironment& operator=(const AppEnvironment&) = delete;

    // Manifests in the background, the upload panel, the bridge.
    void start();
    // At quit: the bridge stops at once.
    void stop();

    bool isPaused() const;

    BarViewModel& uploadBar() { return *uploadBar_; }
    UploadDialogController& uploadDialog() { return *uploadDialog_; }
    BrowserRoute& browserRoute() { return *browserRoute_; }

private:
    void installManifests();

    Executor& executor_;
    Options options_;
    std::shared_ptr<const PreviewRendering> renderer_;
    std::unique_ptr<BarViewModel> uploadBar_;
    std::unique_ptr<UploadDialogController> uploadDialog_;
    std::unique_ptr<BrowserRoute> browserRoute_;
};

}  // namespace vandrel
