/*
 * Serves helper connections on a Unix socket with one listener thread and one further thread per
 * accepted connection. start binds the socket file and launches the listener, which passes each
 * descriptor to serve; serve checks the peer, answers one byte, registers the connection and reads
 * frames. Decoded messages become events on one serial queue, so the application's callback does
 * not run on a reading thread. lifecycleMutex_ keeps start and stop apart, stateMutex_ guards what
 * the threads share, and threads are joined only while stateMutex_ is free.
 */
#include "browser/bridge_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "browser/peer_check.h"
#include "platform/async/serial_queue.h"
#include "platform/paths/paths.h"

namespace vandrel {
namespace {

// The longest path the address holds with its terminating zero.
constexpr std::size_t longestSocketPath = sizeof(sockaddr_un::sun_path) - 1;

// Bounds each send() of a write without a deadline of its own (the acceptance byte).
void setSendTimeout(int fd) {
    using namespace std::chrono;
    // 30,000 ms becomes 30 s and no microseconds. The cast drops fractions, so a limit below one
    // second would turn into zero, which SO_SNDTIMEO reads as no timeout.
    timeval timeout{static_cast<time_t>(duration_cast<seconds>(BridgeServer::defaultSendTimeLimit).count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

void prepareConnectedSocket(int fd) {
    int flags = ::fcntl(fd, F_GETFL);
    // The connection's thread is meant to block in its reads and writes. A failed F_GETFL gives
    // -1, which must not be used as a flag mask.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    setSendTimeout(fd);
}

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies no terminating zero; the zeroed struct supplies it. The path must fit, which start
    // checks before its first call.
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

// True when a server answers at the path: a live one must not be unlinked.
bool someoneListens(const std::string& path) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_un address = addressOf(path);
    int result;
    do {
        result = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    ::close(probe);
    // A socket file left behind by a dead process refuses the connection, which lets start unlink
    // it and bind again.
    return result == 0;
}

// Device and inode together tell one file from another made later at the same path. Empty when
// nothing is there.
std::optional<std::pair<dev_t, ino_t>> fileIdentity(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return std::pair{status.st_dev, status.st_ino};
}

bool isResourceShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM; }

}  // namespace

namespace BridgePaths {
std::filesystem::path socketPath() { return paths::appDataFolder() / "bridge.sock"; }
}  // namespace BridgePaths

std::string BridgeServerError::description() const {
    switch (kind) {
        case Kind::pathTooLong: return "socket path too long (" + std::to_string(bytes) + " bytes)";
        case Kind::occupied: return "something that is not a socket is at the socket path";
        case Kind::system: return call + " failed: " + std::generic_category().message(error);
    }
    return "unknown failure";
}

BridgeServer::BrowserOfPeer BridgeServer::defaultBrowserOfPeer() {
    return [](int fd) { return PeerCheck::browser(fd); };
}

BridgeServer::BridgeServer(std::filesystem::path socketPath, PeerCheckFunction peerCheck, StatusFunction status,
                           EventFunction onEvent, BrowserOfPeer browserOfPeer)
    : socketPath_(std::move(socketPath)),
      peerCheck_(std::move(peerCheck)),
      status_(std::move(status)),
      onEvent_(std::make_shared<const EventFunction>(std::move(onEvent))),
      browserOfPeer_(std::move(browserOfPeer)),
      queue_(std::make_unique<SerialQueue>("app.vandrel.bridge.server")) {}

// Joins the threads while the members they use still exist.
BridgeServer::~BridgeServer() { stop(); }

std::optional<BridgeServerError> BridgeServer::start() {
    std::lock_guard lifecycle(lifecycleMutex_);
    // The listener stays joinable until stop joins it, even if its loop has already returned, so a
    // restart needs a stop first.
    if (listener_.joinable()) return std::nullopt;

    const std::string path = socketPath_.string();
    // An empty or relative path would name an abstract or a cwd-relative socket.
    if (!socketPath_.is_absolute()) return BridgeServerError::system("bind", EINVAL);
    // With Linux's 108-byte sun_path, a path of 107 bytes passes and one of 108 is refused.
    if (path.size() > longestSocketPath) return BridgeServerError::pathTooLong(path.size());

    std::filesystem::path folder = socketPath_.parent_path();
    if (std::error_code error = paths::ensurePrivateFolder(folder)) {
        return BridgeServerError::system("createDirectory", error.value());
    }
    ::chmod(folder.c_str(), 0700);

    struct stat existing {};
    // lstat judges a symbolic link itself, not its target, so a link at the path counts as
    // occupied.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return BridgeServerError::occupied();
        if (someoneListens(path)) return BridgeServerError::system("bind", EADDRINUSE);
        ::unlink(path.c_str());
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return BridgeServerError::system("socket", errno);
    setSendTimeout(fd);

    sockaddr_un address = addressOf(path);
    // bind creates the file under this mask, so group and others have no access even before the
    // chmod below. The mask is process-wide and is put back at once.
    mode_t previousMask = ::umask(077);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // Saved here because close may overwrite errno before the error is returned.
    int bindError = errno;
    ::umask(previousMask);
    if (bound != 0) {
        ::close(fd);
        return BridgeServerError::system("bind", bindError);
    }
    ::chmod(path.c_str(), 0600);
    boundSocket_ = fileIdentity(path);

    if (::listen(fd, listenBacklog) != 0) {
        int listenError = errno;
        ::close(fd);
        ::unlink(path.c_str());
        boundSocket_.reset();
        return BridgeServerError::system("listen", listenError);
    }
    // acceptPending accepts until nothing is pending. On a blocking socket its last accept4 would
    // wait there, and the listener would miss the wake-up from stop.
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    int wake = ::eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        int wakeError = errno;
        ::close(fd);
        ::unlink(path.c_str());
        boundSocket_.reset();
        return BridgeServerError::system("listen", wakeError);
    }

    // A helper that vanishes mid-write must end its connection, not the application.
    ::signal(SIGPIPE, SIG_IGN);

    {
        // Set before the listener starts; otherwise serve could take an early connection for one
        // that arrived during a stop and cut it.
        std::lock_guard state(stateMutex_);
        listening_ = true;
    }
    listenFd_ = fd;
    wakeFd_ = wake;
    listener_ = std::thread([this, fd, wake] { listen(fd, wake); });
    return std::nullopt;
}

void BridgeServer::stop() {
    std::lock_guard lifecycle(lifecycleMutex_);
    std::set<std::shared_ptr<BridgeConnection>> cut;
    {
        // Clearing the flag and taking the set under one lock leaves no gap: a connection is
        // either in `cut`, or its thread finds listening_ false and shuts the socket down itself.
        std::lock_guard state(stateMutex_);
        listening_ = false;
        cut.swap(connections_);
    }
    // The listener is joined before threads_ is taken below, since acceptPending could still add
    // to that list.
    if (listener_.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
        listener_.join();
        ::close(listenFd_);
        ::close(wakeFd_);
        listenFd_ = wakeFd_ = -1;
    }
    if (boundSocket_ && fileIdentity(socketPath_.string()) == boundSocket_) ::unlink(socketPath_.c_str());
    boundSocket_.reset();
    for (const auto& connection : cut) connection->socket()->shutdown();

    std::list<ConnectionThread> threads;
    {
        std::lock_guard state(stateMutex_);
        threads.swap(threads_);
    }
    // Joined without stateMutex_, because each thread needs it in `leave` to finish; holding it
    // here would deadlock.
    for (ConnectionThread& connectionThread : threads) connectionThread.thread.join();
}

void BridgeServer::pushStatus() {
    std::set<std::shared_ptr<BridgeConnection>> snapshot;
    {
        std::lock_guard state(stateMutex_);
        // Works on a copy so that the status callback and the sends run without the lock. With no
        // connections the callback is not called.
        snapshot = connections_;
    }
    if (snapshot.empty()) return;
    BridgeStatus status = status_();
    std::string frame = statusFrame(status.appVersion, status.ready, status.paused);
    for (const auto& connection : snapshot) connection->send(frame);
}

void BridgeServer::listen(int listenFd, int wakeFd) {
    for (;;) {
        pollfd watched[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listening socket, so a stop wins over connections that are still
        // pending.
        if (watched[1].revents != 0) return;
        if (watched[0].revents & POLLIN) acceptPending(listenFd);
    }
}

void BridgeServer::acceptPending(int listenFd) {
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // Out of descriptors the connection stays pending and the socket stays
            // readable; pause instead of spinning on it.
            if (isResourceShortage(errno)) ::poll(nullptr, 0, 100);
            return;
        }
        // Must come before the lock below, as it takes the same non-recursive mutex. Finished
        // threads therefore wait for the next accept or for stop to be joined.
        reapFinishedThreads();
        std::lock_guard state(stateMutex_);
        // Counts connections still being checked as well as registered ones: with 64 active, the
        // next is closed at once.
        if (active_ >= maxConnections) {
            ::close(fd);  // the helper sees the end of the stream instead of a byte
            continue;
        }
        ++active_;
        auto finished = std::make_shared<bool>(false);
        // Started under the lock, so even a thread that ends immediately cannot mark itself
        // finished before it is in the list.
        threads_.push_back({std::thread([this, fd, finished] { serve(fd, finished); }), finished});
    }
}

void BridgeServer::reapFinishedThreads() {
    std::list<ConnectionThread> done;
    {
        std::lock_guard state(stateMutex_);
        for (auto it = threads_.begin(); it != threads_.end();) {
            // Taken before the splice, which moves the node into `done` and would lead the
            // iteration into that list.
            auto next = std::next(it);
            if (*it->finished) done.splice(done.end(), threads_, it);
            it = next;
        }
    }
    for (ConnectionThread& connectionThread : done) connectionThread.thread.join();
}

void BridgeServer::serve(int fd, std::shared_ptr<bool> finished) {
    prepareConnectedSocket(fd);
    auto socket = std::make_shared<FramedSocket>(fd);
    socket->writer().setTimeLimit(sendTimeLimit_.load());
    // Every way out of serve calls this once; a missed call would use up one of the connection
    // slots for good and leave the thread unreaped until stop.
    auto leave = [&] {
        std::lock_guard state(stateMutex_);
        --active_;
        *finished = true;
    };

    if (!peerCheck_(fd)) {
        writeAll(fd, std::string_view(&refused, 1));
        socket->shutdown();
        return leave();
    }
    // Written directly, before the connection is registered, so no queued status frame can go out
    // ahead of the acceptance byte.
    if (writeAll(fd, std::string_view(&accepted, 1))) return leave();

    auto connection = std::make_shared<BridgeConnection>(socket, browserOfPeer_(fd));
    {
        std::unique_lock state(stateMutex_);
        // stop may have run during the peer check; it has then already taken the set and would not
        // cut a connection added now.
        if (!listening_) {
            state.unlock();
            socket->shutdown();
            return leave();
        }
        connections_.insert(connection);
    }

    socket->readLoop(
        FrameCaps::fromHelper, [&](std::string payload) { handleFrame(connection, payload); },
        [&] {
            {
                std::lock_guard state(stateMutex_);
                // Finds nothing when stop has already taken the set; the closed event is posted
                // either way.
                connections_.erase(connection);
            }
            deliver({BridgeEvent::Closed{}, connection});
        });
    leave();
}

void BridgeServer::handleFrame(const std::shared_ptr<BridgeConnection>& connection, const std::string& payload) {
    std::optional<BrowserMessage> message = BrowserMessage::decode(payload);
    if (!message) {
        // A pick the page can still be told about: its id is readable.
        std::optional<FrameEnvelope> envelope = FrameEnvelope::decode(payload);
        if (envelope && envelope->type == "pick" && envelope->id && !envelope->id->empty()) {
            connection->sendError(*envelope->id, BridgeError::failed);
        }
        // Other undecodable frames are dropped without an answer, and the connection is not shut
        // down here.
        return;
    }
    if (std::holds_alternative<BrowserMessage::Hello>(message->value)) {
        // Queued before the application sees the hello, so it precedes any answer.
        BridgeStatus status = status_();
        connection->send(statusFrame(status.appVersion, status.ready, status.paused));
        deliver({BridgeEvent::Hello{connection->browser()}, connection});
    } else if (auto* pick = std::get_if<PickRequest>(&message->value)) {
        deliver({BridgeEvent::Pick{std::move(*pick)}, connection});
    } else if (auto* abort = std::get_if<BrowserMessage::Abort>(&message->value)) {
        deliver({BridgeEvent::Abort{std::move(abort->id)}, connection});
    }
}

void BridgeServer::deliver(BridgeEvent event) {
    // The work item shares the callback and owns the event instead of using the server, and the
    // event keeps its connection alive until it is handled.
    queue_->post([sink = onEvent_, event = std::move(event)] { (*sink)(event); });
}

}  // namespace vandrel
