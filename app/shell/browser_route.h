#pragma once

// The application's side of browser uploads: from the extension's request, through our Open panel,
// to the fixed files sent back to the page.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/state/ready_folder_sweeper.h"
#include "app/shell/upload_dialog_controller.h"
#include "browser/bridge_server.h"
#include "browser/browser_kind.h"
#include "platform/async/lifetime.h"
#include "results/ready_file.h"

namespace vandrel {

class Executor;

// The application's half of a browser upload: owns the bridge server, turns each
// page's pick into our Open panel, answers every request with one outcome frame
// (or withdraws it silently), streams the fixed files back and then removes the
// rendered copies. Lives on the main executor.
class BrowserRoute {
public:
    struct Setup {
        std::filesystem::path socketPath = BridgePaths::socketPath();
        BridgeServer::PeerCheckFunction peerCheck;  // PeerCheck::expecting(the helper)
        BridgeServer::BrowserOfPeer browserOfPeer = BridgeServer::defaultBrowserOfPeer();
        std::function<bool()> isPaused;  // read from any thread
        std::string appVersion;
        std::filesystem::path readyFolder;  // rendered copies live below it
        // The set of browsers with a live extension and whether any extension is connected.
        std::function<void(std::set<BrowserKind>, bool anyConnected)> onConnections;
        std::function<void(bool running)> onBridgeRunning;
        // How long a page may keep one frame waiting before its connection is dropped.
        std::chrono::milliseconds sendTimeLimit = BridgeServer::defaultSendTimeLimit;
    };

    BrowserRoute(Executor& mainExecutor, UploadDialogController& dialog, Setup setup);
    ~BrowserRoute();
    BrowserRoute(const BrowserRoute&) = delete;
    BrowserRoute& operator=(const BrowserRoute&) = delete;

    // Makes the panel and starts the bridge.
    void start();
    // Creates and starts a server when none runs; logs a failure.
    void startBridge();
    void handle(const BridgeEvent& event);
    // Stops the server at quit: listener closed, socket removed, connections cut.
    void stop();

    BridgeServer* server() const { return server_.get(); }
    bool isBridgeRunning() const { return server_ != nullptr; }
    std::optional<BridgeServerError> lastStartError() const { return lastStartError_; }

    // Streams ready files to the page; afterwards the rendered copies' folders go.
    static void deliver(const std::vector<ReadyFile>& files, const std::string& id,
                        const std::shared_ptr<BridgeConnection>& connection, const std::filesystem::path& readyFolder);

private:
    void publishConnections();
    void pick(const PickRequest& request, const std::shared_ptr<BridgeConnection>& connection);

    Executor& mainExecutor_;
    UploadDialogController& dialog_;
    Setup setup_;
    std::unique_ptr<BridgeServer> server_;
    std::map<std::shared_ptr<BridgeConnection>, std::optional<BrowserKind>> extensions_;
    std::optional<BridgeServerError> lastStartError_;
    Lifetime lifetime_;
};

}  // namespace vandrel
