#pragma once

// The application's end of the helper socket: listens, checks every peer before
// anything passes, answers the acceptance byte, reads frames on one thread per
// connection and hands the messages over as BridgeEvents on its serial queue.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include <sys/types.h>
#include <variant>

#include "browser/bridge_connection.h"
#include "browser/browser_kind.h"
#include "browser/messages.h"

namespace vandrel {

class SerialQueue;

namespace BridgePaths {
// <data>/Vandrel/bridge.sock; the helper computes it the same way.
std::filesystem::path socketPath();
}  // namespace BridgePaths

// What the server hands to the application, always on its queue, in the order of
// each connection's frames; `closed` comes last and exactly once per registered
// connection.
struct BridgeEvent {
    struct Hello {
        std::optional<BrowserKind> browser;  // told from the peer's parent, never from the message
    };
    struct Pick {
        PickRequest request;
    };
    struct Abort {
        std::string id;
    };
    struct Closed {};

    std::variant<Hello, Pick, Abort, Closed> value;
    std::shared_ptr<BridgeConnection> connection;
};

struct BridgeServerError {
    enum class Kind { pathTooLong, system, occupied };

    Kind kind = Kind::system;
    std::size_t bytes = 0;  // pathTooLong: the path's length
    std::string call;       // system: "createDirectory", "socket", "bind" or "listen"
    int error = 0;          // system: errno

    static BridgeServerError pathTooLong(std::size_t bytes) { return {Kind::pathTooLong, bytes, {}, 0}; }
    static BridgeServerError system(std::string call, int error) { return {Kind::system, 0, std::move(call), error}; }
    static BridgeServerError occupied() { return {Kind::occupied, 0, {}, 0}; }

    // A short line for the log, e.g. "bind failed: Address already in use".
    std::string description() const;

    bool operator==(const BridgeServerError&) const = default;
};

class BridgeServer {
public:
    inline static constexpr std::size_t maxConnections = 64;
    inline static constexpr int listenBacklog = 16;
    // The time one frame may take to go out whole before its connection is dropped.
    inline static constexpr std::chrono::milliseconds defaultSendTimeLimit{30'000};
    inline static constexpr char accepted = 'A';
    inline static constexpr char refused = 'D';

    using PeerCheckFunction = std::function<bool(int fd)>;
    using BrowserOfPeer = std::function<std::optional<BrowserKind>(int fd)>;
    using StatusFunction = std::function<BridgeStatus()>;
    using EventFunction = std::function<void(const BridgeEvent&)>;

    // Touches neither the file system nor any socket. `peerCheck` is called on
    // connection threads (the application passes PeerCheck::expecting of the
    // helper); `status` from any thread; `onEvent` only on the server's queue.
    BridgeServer(std::filesystem::path socketPath, PeerCheckFunction peerCheck, StatusFunction status,
                 EventFunction onEvent, BrowserOfPeer browserOfPeer = defaultBrowserOfPeer());
    // Stops. Must not run on the server's queue (inside onEvent).
    ~BridgeServer();

    BridgeServer(const BridgeServer&) = delete;
    BridgeServer& operator=(const BridgeServer&) = delete;

    // For the connections accepted from now on.
    void setSendTimeLimit(std::chrono::milliseconds limit) { sendTimeLimit_ = limit; }

    // Begins listening; nothing when it already listens. On failure the server
    // stays stopped, leaves no socket file of its own, and may be started again.
    std::optional<BridgeServerError> start();

    // Stops listening, removes the socket file and cuts every connection; each
    // registered connection still gets its `closed` event. Returns once every
    // connection thread has finished. Safe in any state and more than once.
    void stop();

    // Queues the current status frame on every registered connection.
    void pushStatus();

    const std::filesystem::path& socketPath() const { return socketPath_; }

    static BrowserOfPeer defaultBrowserOfPeer();

private:
    struct ConnectionThread {
        std::thread thread;
        std::shared_ptr<bool> finished;  // guarded by stateMutex_
    };

    void listen(int listenFd, int wakeFd);
    void acceptPending(int listenFd);
    void serve(int fd, std::shared_ptr<bool> finished);
    void handleFrame(const std::shared_ptr<BridgeConnection>& connection, const std::string& payload);
    void deliver(BridgeEvent event);
    void reapFinishedThreads();

    const std::filesystem::path socketPath_;
    const PeerCheckFunction peerCheck_;
    const StatusFunction status_;
    const std::shared_ptr<const EventFunction> onEvent_;
    const BrowserOfPeer browserOfPeer_;
    std::unique_ptr<SerialQueue> queue_;
    std::atomic<std::chrono::milliseconds> sendTimeLimit_{defaultSendTimeLimit};

    std::mutex lifecycleMutex_;  // start and stop, one at a time
    std::thread listener_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    // The socket file this server bound: stop removes that file only, never one
    // another server made at the same path.
    std::optional<std::pair<dev_t, ino_t>> boundSocket_;

    std::mutex stateMutex_;  // guards the fields below
    bool listening_ = false;
    std::set<std::shared_ptr<BridgeConnection>> connections_;
    std::size_t active_ = 0;
    std::list<ConnectionThread> threads_;
};

}  // namespace vandrel
