#pragma once

// The application's side of one accepted helper connection. Every byte written to
// it after the acceptance byte goes through its own serial write queue, so a whole
// delivery is never interleaved with other frames of the same connection.
// Compared by identity: hold it by shared_ptr and compare the pointers.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/browser_kind.h"
#include "browser/delivery.h"
#include "browser/framing.h"
#include "browser/messages.h"

namespace vandrel {

class SerialQueue;

class BridgeConnection {
public:
    BridgeConnection(std::shared_ptr<FramedSocket> socket, std::optional<BrowserKind> browser);
    // May run on the connection's own write queue (a delivery's completion dropping
    // the last reference): the queue is then stopped from another thread.
    ~BridgeConnection();

    BridgeConnection(const BridgeConnection&) = delete;
    BridgeConnection& operator=(const BridgeConnection&) = delete;

    const std::shared_ptr<FramedSocket>& socket() const { return socket_; }
    // The browser that started the peer, when it could be told.
    std::optional<BrowserKind> browser() const { return browser_; }

    // Each queues one frame and returns at once; a frame that cannot be written
    // shuts the socket down, which ends the connection.
    void send(std::string payload);
    void sendOpened(std::string_view id);
    void sendCancel(std::string_view id);
    void sendError(std::string_view id, BridgeError reason);

    // Queues the streaming of the files for request `id`. The completion runs on
    // the write queue after the last frame, true when "end" was written; any other
    // ending shuts the socket down.
    void deliver(std::vector<DeliveryFile> files, std::string id, std::function<void(bool delivered)> completion);

private:
    std::shared_ptr<FramedSocket> socket_;
    std::optional<BrowserKind> browser_;
    std::unique_ptr<SerialQueue> writes_;
};

}  // namespace vandrel
