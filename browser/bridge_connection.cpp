#include "browser/bridge_connection.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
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

namespace {

// The whole delivery's deadline, from when it has the stream: the frame limit plus
// the time its frames take at the slowest rate a page may read (base64 adds a third).
std::optional<FrameWriter::Clock::time_point> deliveryDeadline(const FrameWriter& writer,
                                                               const std::vector<DeliveryFile>& files) {
    if (writer.timeLimit().count() <= 0) return std::nullopt;
    std::uint64_t bytes = 0;
    for (const DeliveryFile& file : files) {
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(file.location, unknown);
        if (!unknown) bytes += std::min<std::uint64_t>(size, BridgeLimits::maxDeliveryBytes);
    }
    const std::chrono::milliseconds reading{bytes / 3 * 4 * 1000 / BridgeLimits::slowestDeliveryBytesPerSecond};
    return FrameWriter::Clock::now() + writer.timeLimit() + reading;
}

}  // namespace

void BridgeConnection::deliver(std::vector<DeliveryFile> files, std::string id,
                               std::function<void(bool delivered)> completion) {
    writes_->post([socket = socket_, files = std::move(files), id = std::move(id), completion = std::move(completion)] {
        const auto deadline = deliveryDeadline(socket->writer(), files);
        DeliveryStreamer streamer;
        streamer.emit = [&socket, deadline](std::string_view payload) {
            return socket->writer().writeFrame(payload, deadline);
        };
        bool delivered = streamer.stream(id, files);
        if (!delivered) socket->shutdown();
        if (completion) completion(delivered);
    });
}

}  // namespace vandrel
