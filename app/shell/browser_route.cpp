/*
 * Carries a page's upload request from the bridge to the dialog, and the chosen files back over
 * the same connection. Bridge events are posted to the main executor, where handle() sorts them: a
 * pick opens the dialog, an abort or a closed connection withdraws it, and a hello or a close
 * updates the connected browsers. The answers hold the connection and the request's id rather than
 * the route, so they don't depend on the route still being there. start() makes the panel before
 * the bridge that can ask for it.
 */
#include "app/shell/browser_route.h"

#include <variant>

#include "browser/bridge_connection.h"
#include "browser/delivery.h"
#include "platform/async/executor.h"
#include "platform/log/log.h"
#include "results/result_exporter.h"

namespace vandrel {

namespace {

const log::Logger& browserLog() {
    static const log::Logger logger("browser");
    return logger;
}

}  // namespace

BrowserRoute::BrowserRoute(Executor& mainExecutor, UploadDialogController& dialog, Setup setup)
    : mainExecutor_(mainExecutor), dialog_(dialog), setup_(std::move(setup)) {}

// Ending the lifetime first turns events already queued on the executor into no-ops, so none
// reaches handle() once the route is destroyed.
BrowserRoute::~BrowserRoute() {
    lifetime_.end();
    stop();
}

void BrowserRoute::start() {
    dialog_.makePanel();
    startBridge();
}

void BrowserRoute::startBridge() {
    if (server_) return;
    Executor* executor = &mainExecutor_;
    // Copies the version and the pause check instead of capturing the route, since the pause check
    // may be read from any thread.
    auto status = [version = setup_.appVersion, isPaused = setup_.isPaused] {
        return BridgeStatus{version, true, isPaused ? isPaused() : false};
    };
    // An event that arrives after the route is gone is dropped.
    auto handleEvent = lifetime_.guard([this](const BridgeEvent& event) { handle(event); });
    auto onEvent = [handleEvent, executor](const BridgeEvent& event) {
        executor->post([handleEvent, event] { handleEvent(event); });
    };
    auto server = std::make_unique<BridgeServer>(setup_.socketPath, setup_.peerCheck, std::move(status),
                                                 std::move(onEvent), setup_.browserOfPeer);
    server->setSendTimeLimit(setup_.sendTimeLimit);
    // A server that fails to start is destroyed when this function returns and server_ stays null,
    // so a later call tries again.
    if (std::optional<BridgeServerError> error = server->start()) {
        browserLog().error("bridge didn't start: " + error->description());
        lastStartError_ = error;
    } else {
        server_ = std::move(server);
        lastStartError_.reset();
    }
    if (setup_.onBridgeRunning) setup_.onBridgeRunning(server_ != nullptr);
}

void BrowserRoute::stop() {
    if (server_) server_->stop();
}

void BrowserRoute::handle(const BridgeEvent& event) {
    const std::shared_ptr<BridgeConnection>& connection = event.connection;
    if (const auto* hello = std::get_if<BridgeEvent::Hello>(&event.value)) {
        extensions_[connection] = hello->browser;
        publishConnections();
    } else if (const auto* pickEvent = std::get_if<BridgeEvent::Pick>(&event.value)) {
        pick(pickEvent->request, connection);
    } else if (const auto* abort = std::get_if<BridgeEvent::Abort>(&event.value)) {
        // Ids are the page's own and repeat across pages: only the asking connection may withdraw.
        dialog_.withdraw(abort->id, connection.get());
    } else if (std::holds_alternative<BridgeEvent::Closed>(event.value)) {
        dialog_.withdrawAllOf(connection.get());
        // Only a connection that has said hello is in the map, so one that closes before that
        // changes nothing and isn't published.
        if (extensions_.erase(connection) > 0) publishConnections();
    }
}

void BrowserRoute::pick(const PickRequest& request, const std::shared_ptr<BridgeConnection>& connection) {
    if (setup_.isPaused && setup_.isPaused()) {
        connection->sendError(request.id, BridgeError::paused);
        return;
    }
    const std::string id = request.id;
    auto onShown = [connection, id] { connection->sendOpened(id); };
    auto completion = [connection, id, readyFolder = setup_.readyFolder](UploadDialogController::Outcome outcome) {
        if (std::holds_alternative<UploadDialogController::Outcome::Cancelled>(outcome.value)) {
            connection->sendCancel(id);
        } else if (std::holds_alternative<UploadDialogController::Outcome::Failed>(outcome.value)) {
            connection->sendError(id, BridgeError::failed);
        } else {
            deliver(std::get<UploadDialogController::Outcome::Files>(outcome.value).files, id, connection, readyFolder);
        }
    };
    dialog_.present(request, connection, std::move(onShown), std::move(completion));
}

void BrowserRoute::deliver(const std::vector<ReadyFile>& files, const std::string& id,
                           const std::shared_ptr<BridgeConnection>& connection,
                           const std::filesystem::path& readyFolder) {
    std::vector<DeliveryFile> delivery;
    delivery.reserve(files.size());
    for (const ReadyFile& file : files) {
        delivery.push_back(DeliveryFile{file.name, mimeTypeForFileName(file.name), file.location, file.checked});
    }
    // The callback takes copies of the files and the folder, as the references passed in may be
    // gone when the sending ends. The discard runs after success and failure alike; only a failure
    // looks for originals that changed.
    connection->deliver(std::move(delivery), id, [files, readyFolder](bool delivered) {
        if (!delivered) {
            for (const std::filesystem::path& changed : ResultExporter::changedOriginals(files)) {
                browserLog().notice(log::untrusted(changed.filename().string(), 80) +
                                    " changed after it was checked: not sent");
            }
        }
        discardUndelivered(files, readyFolder);
    });
}

// Two connections from one browser count once, and one whose browser isn't known counts only in
// the flag: with that one alone, the callback gets an empty set and true.
void BrowserRoute::publishConnections() {
    std::set<BrowserKind> browsers;
    for (const auto& [connection, browser] : extensions_) {
        if (browser) browsers.insert(*browser);
    }
    if (setup_.onConnections) setup_.onConnections(std::move(browsers), !extensions_.empty());
}

}  // namespace vandrel
