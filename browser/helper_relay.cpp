#include "browser/helper_relay.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "browser/bridge_server.h"
#include "browser/messages.h"
#include "browser/peer_check.h"
#include "platform/files/regular_file.h"
#include "platform/paths/paths.h"
#include "platform/process/launch.h"

namespace vandrel {
namespace {

// The longest path the address holds with its terminating zero, as the server has it.
constexpr std::size_t longestSocketPath = sizeof(sockaddr_un::sun_path) - 1;

timeval timeoutOf(std::chrono::microseconds duration) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    return timeval{static_cast<time_t>(seconds.count()), static_cast<suseconds_t>((duration - seconds).count())};
}

void setTimeout(int fd, int option, std::chrono::microseconds duration) {
    timeval timeout = timeoutOf(duration);
    ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof timeout);
}

// The one byte the server writes before any frame; nothing on end of stream,
// time-out or error.
std::optional<char> readAcceptance(int fd) {
    char byte = 0;
    for (;;) {
        ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return std::nullopt;
    }
}

}  // namespace

std::shared_ptr<FramedSocket> connectToBridge(const std::filesystem::path& socketPath,
                                              const std::filesystem::path& expectedApp) {
    const std::string path = socketPath.string();
    if (!socketPath.is_absolute() || path.size() > longestSocketPath) return nullptr;

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    setTimeout(fd, SO_SNDTIMEO, HelperLimits::sendTimeout);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    auto socket = std::make_shared<FramedSocket>(fd);

    // The server is checked before a single byte of it is believed, once its
    // answer is waiting: until then the connection may still sit in the
    // listener's queue, held by no process, which the check refuses.
    pollfd answer{fd, POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(HelperLimits::acceptanceWait);
    int ready = 0;
    do {
        ready = ::poll(&answer, 1, static_cast<int>(wait.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready != 1) return nullptr;
    if (!PeerCheck::verify(fd, expectedApp)) return nullptr;
    setTimeout(fd, SO_RCVTIMEO, HelperLimits::acceptanceWait);
    if (readAcceptance(fd) != BridgeServer::accepted) return nullptr;
    setTimeout(fd, SO_RCVTIMEO, std::chrono::microseconds(0));
    return socket;
}

bool launchApplication(const std::filesystem::path& program) {
    return process::launchDetached(program, {"--background"});
}

LaunchHold launchOnce(const std::filesystem::path& program, const std::filesystem::path& lock) {
    // Without a lock to share, starting anyway is better than never.
    if (paths::ensurePrivateFolder(lock.parent_path())) {
        launchApplication(program);
        return nullptr;
    }
    auto held = std::make_shared<FileDescriptor>(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (held->isOpen() && ::flock(held->get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    launchApplication(program);
    return held;
}

LaunchHold launchEnclosingApp() {
    std::filesystem::path app = SigningIdentity::app();
    if (app.empty()) return nullptr;
    return launchOnce(app, BridgePaths::socketPath().parent_path() / "launch.lock");
}

struct HelperRelay::HeldFrame {
    HeldFrame(HelperRelay& owner, std::string frame) : relay(owner), bytes(std::move(frame)) {}
    ~HeldFrame() { relay.release(bytes.size()); }
    HeldFrame(const HeldFrame&) = delete;
    HeldFrame& operator=(const HeldFrame&) = delete;

    HelperRelay& relay;
    std::string bytes;
};

struct HelperRelay::WaitingPick {
    std::string id;
    std::shared_ptr<HeldFrame> frame;  // the page's frame as read, forwarded unchanged
};

HelperRelay::HelperRelay(ConnectFunction connect, LaunchFunction launchApp, OutputFunction output)
    : HelperRelay(std::move(connect), std::move(launchApp), std::move(output), Timing{}) {}

HelperRelay::HelperRelay(ConnectFunction connect, LaunchFunction launchApp, OutputFunction output, Timing timing)
    : connect_(std::move(connect)),
      launchApp_(std::move(launchApp)),
      output_(std::move(output)),
      timing_(timing),
      queue_("app.vandrel.helper.relay") {
    deadline_ = queue_.clock().now();
}

HelperRelay::~HelperRelay() {
    queue_.stop();
    for (Reader& reader : readers_) reader.socket->shutdown();
    for (Reader& reader : readers_) reader.thread.join();
}

void HelperRelay::start() {
    queue_.post([this] { ensureLink(); });
}

void HelperRelay::readInput(int fd) {
    for (;;) {
        FrameRead read = readFrame(fd, FrameCaps::fromBrowser);
        if (!read.payload || !receive(std::move(*read.payload))) return;
    }
}

bool HelperRelay::receive(std::string frame) {
    std::optional<std::shared_ptr<HeldFrame>> held = hold(std::move(frame));
    if (!held) return false;
    queue_.post([this, frame = std::move(*held)] { handleBrowserFrame(frame); });
    return true;
}

void HelperRelay::drain() {
    queue_.sync([] {});
}

std::optional<std::shared_ptr<HelperRelay::HeldFrame>> HelperRelay::hold(std::string frame) {
    {
        std::lock_guard guard(heldMutex_);
        if (heldFrames_ + 1 > HelperLimits::heldFrames || heldBytes_ + frame.size() > HelperLimits::heldBytes) {
            return std::nullopt;
        }
        ++heldFrames_;
        heldBytes_ += frame.size();
    }
    return std::make_shared<HeldFrame>(*this, std::move(frame));
}

void HelperRelay::release(std::size_t bytes) {
    std::lock_guard guard(heldMutex_);
    --heldFrames_;
    heldBytes_ -= bytes;
}

std::shared_ptr<FramedSocket> HelperRelay::ensureLink() {
    if (link_) return link_;
    std::shared_ptr<FramedSocket> socket = connect_();
    if (!socket) return nullptr;
    link_ = socket;
    startReader(socket);
    return socket;
}

void HelperRelay::startReader(const std::shared_ptr<FramedSocket>& socket) {
    // Readers of links that are gone are joined here, so they never pile up.
    readers_.remove_if([](Reader& reader) {
        if (!reader.finished->load()) return false;
        reader.thread.join();
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, socket, finished] {
        socket->readLoop(
            FrameCaps::fromApplication, [this, &socket](std::string frame) { relayAppFrame(socket, frame); },
            [this, &socket] { queue_.post([this, socket] { linkLost(socket); }); });
        finished->store(true);
    });
    readers_.push_back(Reader{std::move(thread), socket, std::move(finished)});
}

void HelperRelay::handleBrowserFrame(const std::shared_ptr<HeldFrame>& held) {
    const std::string& frame = held->bytes;
    std::optional<FrameEnvelope> envelope = FrameEnvelope::decode(frame);
    if (!envelope) return;
    std::optional<std::string> id;
    if (envelope->id && !envelope->id->empty()) id = envelope->id;

    // The application drops a connection that sends a frame above its read
    // limit, so nothing larger is ever written to the link.
    const bool forwardable = frame.size() <= HelperLimits::largestPickForwarded;
    if (envelope->type == "hello") {
        // A hello that large is no page's greeting: it goes unanswered, like
        // one that does not decode.
        if (!forwardable) return;
        if (std::shared_ptr<FramedSocket> link = ensureLink()) {
            // The application answers with its own status.
            if (link->writer().writeFrame(frame)) return;
            linkLost(link);
        }
        output_(statusFrame(std::nullopt, false, false));
    } else if (envelope->type == "pick" && id) {
        if (frame.size() > HelperLimits::largestPickForwarded) {
            output_(errorFrame(*id, BridgeError::failed));
        } else {
            forwardPick(*id, held);
        }
    } else if (envelope->type == "abort" && id) {
        if (waiting_) {
            std::erase_if(*waiting_, [&](const WaitingPick& pick) { return pick.id == *id; });
        }
        // Only a pick the application was given is withdrawn there; an abort is
        // never answered to the page.
        bool delivered = inFlight_.erase(*id) > 0;
        if (delivered && link_) {
            // An oversized abort still withdraws its pick, in its plain form.
            const std::string plain = forwardable ? std::string() : abortFrame(*id);
            std::shared_ptr<FramedSocket> link = link_;
            if (!link->writer().writeFrame(forwardable ? frame : plain)) linkLost(link);
        }
    }
}

void HelperRelay::forwardPick(const std::string& id, const std::shared_ptr<HeldFrame>& held) {
    // Behind earlier waiting picks even when a link has come up meanwhile.
    if (waiting_) {
        waiting_->push_back(WaitingPick{id, held});
        return;
    }
    if (std::shared_ptr<FramedSocket> link = ensureLink()) {
        if (link->writer().writeFrame(held->bytes)) {
            inFlight_.insert(id);
            return;
        }
        linkLost(link);
    }
    waiting_.emplace();
    waiting_->push_back(WaitingPick{id, held});
    deadline_ = queue_.clock().now() + timing_.launchWindow;
    launchHold_ = launchApp_();
    scheduleRetry();
}

void HelperRelay::scheduleRetry() {
    queue_.postAfter(timing_.retryInterval, [this] { retry(); });
}

void HelperRelay::retry() {
    if (!waiting_) return;
    if (ensureLink()) {
        std::deque<WaitingPick> picks = std::move(*waiting_);
        waiting_.reset();
        launchHold_.reset();
        for (const WaitingPick& pick : picks) {
            bool written = false;
            if (std::shared_ptr<FramedSocket> link = link_) {
                written = link->writer().writeFrame(pick.frame->bytes);
                if (!written) linkLost(link);
            }
            if (written) {
                inFlight_.insert(pick.id);
            } else {
                answerUnavailable(pick.id);
            }
        }
        return;
    }
    if (queue_.clock().now() >= deadline_) {
        std::deque<WaitingPick> picks = std::move(*waiting_);
        waiting_.reset();
        launchHold_.reset();
        for (const WaitingPick& pick : picks) answerUnavailable(pick.id);
        return;
    }
    scheduleRetry();
}

void HelperRelay::linkLost(const std::shared_ptr<FramedSocket>& socket) {
    if (!socket || socket != link_) return;
    link_.reset();
    socket->shutdown();
    // std::set keeps its ids in ascending order.
    std::set<std::string> open = std::exchange(inFlight_, {});
    for (const std::string& id : open) answerUnavailable(id);
}

void HelperRelay::answerUnavailable(const std::string& id) { output_(errorFrame(id, BridgeError::unavailable)); }

void HelperRelay::relayAppFrame(const std::shared_ptr<FramedSocket>& socket, const std::string& frame) {
    // Decoded here so a large frame never holds up the queue.
    std::optional<FrameEnvelope> envelope = FrameEnvelope::decode(frame);
    if (!envelope) return;
    bool forward = false;
    queue_.sync([&] { forward = shouldForward(socket, *envelope); });
    // Written here rather than on the queue, so the application's frames reach the
    // page in the order it sent them.
    if (forward) output_(frame);
}

bool HelperRelay::shouldForward(const std::shared_ptr<FramedSocket>& socket, const FrameEnvelope& envelope) {
    if (socket != link_) return false;
    if (!envelope.id) return true;  // the application's status
    auto found = inFlight_.find(*envelope.id);
    if (found == inFlight_.end()) return false;  // aborted, ended, or never delivered here
    if (envelope.type == "end" || envelope.type == "cancel" || envelope.type == "error") inFlight_.erase(found);
    return true;
}

namespace BrowserHelperProcess {

int run() {
    // A page that has gone away must make a write fail, not kill the helper.
    ::signal(SIGPIPE, SIG_IGN);

    // Neither is ever destroyed: the process ends with _exit while the relay's
    // queue and link reader may still be running.
    auto* pageOutput = new FrameWriter(STDOUT_FILENO);
    auto* relay = new HelperRelay([] { return connectToBridge(BridgePaths::socketPath(), SigningIdentity::app()); },
                                  launchEnclosingApp,
                                  [pageOutput](std::string_view frame) {
                                      if (!pageOutput->writeFrame(frame)) ::_exit(0);
                                  });
    relay->start();
    relay->readInput(STDIN_FILENO);
    return 0;
}

}  // namespace BrowserHelperProcess
}  // namespace vandrel
