#include "browser/bridge_connection.h"

#include <thread>

#include "platform/async/serial_queue.h"

namespace vandrel {

BridgeConnection::BridgeConnection(std::shared_ptr<FramedSocket> socket, std::optional<BrowserKind> browser)
    : socket_(std::move(socket)),
      browser_(browser),
      writes_(std::make_unique<SerialQueue>("app.vandrel.bridge.connection")) {}

BridgeConnection::~BridgeConnection() {
    // A queue cannot join its own thread; let a short-lived thread stop it once the
    // closure running now has returned.
    if (writes_ && writes_->isCurrent()) std::thread([queue = std::move(writes_)] {}).detach();
}

void BridgeConnection::send(std::string payload) {
    // Work items hold the socket, never the connection, so they cannot keep it alive.
    writes_->post([socket = socket_, payload = std::move(payload)] {
        if (!socket->writer().writeFrame(payload)) socket->shutdown();
    });
}

void BridgeConnection::sendOpened(std::string_view id) { send(openedFrame(id)); }
void BridgeConnection::sendCancel(std::string_view id) { send(cancelFrame(id)); }
void BridgeConnection::sendError(std::string_view id, BridgeError reason) { send(errorFrame(id, reason)); }

void BridgeConnection::deliver(std::vector<DeliveryFile> files, std::string id,
                               std::function<void(bool delivered)> completion) {
    writes_->post([socket = socket_, files = std::move(files), id = std::move(id), completion = std::move(completion)] {
        DeliveryStreamer streamer;
        streamer.emit = [&socket](std::string_view payload) { return socket->writer().writeFrame(payload); };
        bool delivered = streamer.stream(id, files);
        if (!delivered) socket->shutdown();
        if (completion) completion(delivered);
    });
}

}  // namespace vandrel
