#include "platform/single_instance/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/files/move_aside.h"
#include "platform/files/regular_file.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/process/session_identity.h"

namespace vandrel {
namespace {

const log::Logger logger("instance");

using SteadyClock = std::chrono::steady_clock;

std::error_code lastError() { return {errno, std::generic_category()}; }

std::optional<sockaddr_un> addressOf(const std::filesystem::path& socket) {
    const std::string path = socket.string();
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

int remainingMilliseconds(SteadyClock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline; false on time-out or error.
bool waitFor(int fd, short events, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd descriptor{fd, events, 0};
        const int ready = ::poll(&descriptor, 1, remainingMilliseconds(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

bool writeAll(int fd, std::string_view bytes, SteadyClock::time_point deadline) {
    while (!bytes.empty()) {
        if (!waitFor(fd, POLLOUT, deadline)) return false;
        const ssize_t wrote = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(wrote));
        } else if (wrote < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
    }
    return true;
}

// Everything the peer sends until it shuts its side; absent past the size limit,
// the deadline or an error.
std::optional<std::string> readRequest(int fd, SteadyClock::time_point deadline) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        if (!waitFor(fd, POLLIN, deadline)) return std::nullopt;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0) return bytes;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return std::nullopt;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > InstanceLimits::largestRequest) return std::nullopt;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The running copy's pid and the desktop session it serves, one line each.
void writeRunningCopy(int lockFd) {
    const std::string lines = std::to_string(::getpid()) + "\n" + SessionIdentity::ofThisProcess().encode();
    if (::ftruncate(lockFd, 0) == 0) {
        [[maybe_unused]] ssize_t wrote = ::pwrite(lockFd, lines.data(), lines.size(), 0);
    }
}

struct RunningCopy {
    pid_t pid = 0;
    SessionIdentity session;
};

// What the running copy wrote of itself; a copy still writing it, or one from
// before sessions were written, tells less, and belongs to any session.
RunningCopy readRunningCopy(int lockFd) {
    char buffer[4096];
    const ssize_t got = ::pread(lockFd, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    std::string_view lines(buffer, static_cast<std::size_t>(got));
    const std::size_t end = lines.find('\n');
    if (end == std::string_view::npos) return {};
    RunningCopy running;
    const std::string_view pid = lines.substr(0, end);
    std::from_chars(pid.data(), pid.data() + pid.size(), running.pid);
    running.session = SessionIdentity::decode(lines.substr(end + 1));
    return running;
}

// Moves what is not ours out of the way, never deleting it: a stale folder,
// link or file where the lock or the socket belongs would stop every start.
void setAside(const std::filesystem::path& path) {
    const files::MovedAside moved = files::moveAside(path, ".set-aside");
    if (moved.error) {
        logger.error("can't set aside what stands at " + log::untrusted(path.filename().string(), 40) + ": " +
                     moved.error.message());
    } else {
        logger.notice("set aside what stood at " + path.filename().string() + ": now " +
                      log::untrusted(moved.to.filename().string(), 60));
    }
}

// Opens the lock file, never through a link. A folder or a link in its place is
// set aside first, under a lock on the data folder, so that two starts doing so
// at once never set aside the file the other has just made.
FileDescriptor openLock(const std::filesystem::path& lock) {
    const auto open = [&] {
        return FileDescriptor(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    };
    FileDescriptor opened = open();
    if (opened.isOpen() || (errno != ELOOP && errno != EISDIR)) return opened;
    const FileDescriptor folder(::open(lock.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isOpen() || ::flock(folder.get(), LOCK_EX) != 0) return opened;
    struct stat status {};
    if (::lstat(lock.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) setAside(lock);
    opened = open();
    const int error = errno;
    ::flock(folder.get(), LOCK_UN);
    errno = error;
    return opened;
}

// Listens on the socket path; a leftover socket of a copy that ended is replaced,
// which is safe only because we hold the lock.
int listenOn(const std::filesystem::path& socket, std::error_code& error) {
    const std::optional<sockaddr_un> address = addressOf(socket);
    if (!address) {
        error = std::make_error_code(std::errc::filename_too_long);
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = lastError();
        return -1;
    }
    struct stat status {};
    if (::lstat(socket.c_str(), &status) == 0) {
        if (S_ISSOCK(status.st_mode)) ::unlink(socket.c_str());
        else setAside(socket);
    }
    const mode_t previousMask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::umask(previousMask);
    if (!bound || ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
        error = lastError();
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends one encoded request and waits for the running copy's answer.
std::error_code sendRequest(const std::filesystem::path& socket, const std::string& bytes) {
    const std::optional<sockaddr_un> address = addressOf(socket);
    if (!address) return std::make_error_code(std::errc::filename_too_long);

    // The running copy may hold the lock and not listen yet: retry for a while.
    const auto connectDeadline = SteadyClock::now() + InstanceLimits::connectTime;
    FileDescriptor fd;
    for (;;) {
        fd = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.isOpen()) return lastError();
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
        const std::error_code error = lastError();
        if (SteadyClock::now() >= connectDeadline) return error;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    const auto deadline = SteadyClock::now() + InstanceLimits::requestTime;
    if (!writeAll(fd.get(), bytes, deadline)) return std::make_error_code(std::errc::broken_pipe);
    ::shutdown(fd.get(), SHUT_WR);
    char answer = 0;
    if (!waitFor(fd.get(), POLLIN, deadline)) return std::make_error_code(std::errc::timed_out);
    // Closed without accepting: the running copy could not read the request.
    if (::recv(fd.get(), &answer, 1, 0) != 1 || answer != InstanceLimits::accepted) {
        return std::make_error_code(std::errc::protocol_error);
    }
    return {};
}

}  // namespace

InstancePaths InstancePaths::inAppDataFolder() {
    const std::filesystem::path folder = paths::appDataFolder();
    return InstancePaths{folder / "instance.lock", folder / "instance.sock"};
}

InstanceServer::InstanceServer(InstancePaths paths, int lockFd, int listenFd)
    : paths_(std::move(paths)),
      lockFd_(lockFd),
      listenFd_(listenFd),
      stopFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { serve(); });
}

void InstanceServer::deliverTo(Executor& executor, Receive receive) {
    const std::lock_guard lock(mutex_);
    executor_ = &executor;
    receive_ = std::move(receive);
    for (LaunchRequest& request : kept_) {
        executor.post([receive = receive_, request = std::move(request)]() mutable { receive(std::move(request)); });
    }
    kept_.clear();
}

void InstanceServer::pass(LaunchRequest request) {
    const std::lock_guard lock(mutex_);
    if (executor_ == nullptr) {
        if (kept_.size() < InstanceLimits::keptBeforeDelivery) kept_.push_back(std::move(request));
        else logger.error("launch request dropped: too many before the program was ready");
        return;
    }
    executor_->post([receive = receive_, request = std::move(request)]() mutable { receive(std::move(request)); });
}

InstanceServer::~InstanceServer() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t wrote = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::unlink(paths_.socket.c_str());
    ::close(listenFd_);
    ::close(stopFd_);
    ::close(lockFd_);  // releases the lock last, once the socket is gone
}

void InstanceServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            logger.error(std::string("instance socket failed: ") + std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0) return;
        const int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        handle(connection);
        ::close(connection);
    }
}

void InstanceServer::handle(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
        logger.error("launch request refused: another user");
        return;
    }
    const auto deadline = SteadyClock::now() + InstanceLimits::requestTime;
    const std::optional<std::string> bytes = readRequest(connection, deadline);
    std::optional<LaunchRequest> request = bytes ? LaunchRequest::decode(*bytes) : std::nullopt;
    if (!request) {
        logger.error("launch request dropped: malformed");
        return;
    }
    // Taken in before it is answered: once a later start hears "accepted" and ends, its request is
    // already on its way to the program.
    pass(std::move(*request));
    writeAll(connection, std::string_view(&InstanceLimits::accepted, 1), deadline);
}

SingleInstance::Outcome SingleInstance::claimOrHandOver(const InstancePaths& paths, const LaunchRequest& request,
                                                        Executor& executor, InstanceServer::Receive receive) {
    Outcome outcome = claim(paths, request);
    if (auto* running = std::get_if<Running>(&outcome)) running->server->deliverTo(executor, std::move(receive));
    return outcome;
}

SingleInstance::Outcome SingleInstance::claim(const InstancePaths& paths, const LaunchRequest& request, Role role) {
    using Cause = Failed::Cause;
    const std::filesystem::path folder = paths.lock.parent_path();
    if (std::error_code error = paths::ensurePrivateFolder(folder)) {
        logger.error("instance folder can't be used: " + error.message());
        return Failed{error, Cause::folder, folder};
    }
    FileDescriptor lock = openLock(paths.lock);
    if (!lock.isOpen()) {
        const std::error_code error = lastError();
        logger.error("instance lock can't be opened: " + error.message());
        return Failed{error, Cause::lock, paths.lock};
    }
    const auto becomeRunning = [&]() -> Outcome {
        // The lock goes with the descriptor, before anyone took this start for the running copy.
        if (role == Role::handOverOnly) return NothingRuns{};
        writeRunningCopy(lock.get());
        std::error_code error;
        const int listenFd = listenOn(paths.socket, error);
        if (listenFd < 0) {
            logger.error("instance socket can't listen: " + error.message());
            return Failed{error, Cause::socket, paths.socket};
        }
        return Running{std::unique_ptr<InstanceServer>(new InstanceServer(paths, lock.release(), listenFd))};
    };
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return becomeRunning();
    if (errno != EWOULDBLOCK) {
        const std::error_code error = lastError();
        logger.error("instance lock failed: " + error.message());
        return Failed{error, Cause::lock, paths.lock};
    }
    const RunningCopy running = readRunningCopy(lock.get());
    if (!running.session.isSameAs(SessionIdentity::ofThisProcess())) {
        logger.error("the running copy serves another desktop session (display " +
                     log::untrusted(running.session.shownName(), 40) + ")");
        return Failed{std::make_error_code(std::errc::resource_unavailable_try_again), Cause::otherSession, paths.lock,
                      running.session.shownName(), running.pid};
    }
    if (request.isEmpty()) return HandedOver{};
    const std::error_code error = handOver(paths.socket, request);
    if (!error) return HandedOver{};
    // The running copy may have ended while we waited for it; then this one runs.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return becomeRunning();
    logger.error("running copy didn't answer: " + error.message());
    return Failed{error, Cause::unreachable, paths.socket, {}, running.pid};
}

std::error_code SingleInstance::handOver(const std::filesystem::path& socket, const LaunchRequest& request) {
    const std::error_code error = sendRequest(socket, request.encode());
    // A running copy from before activation records drops a request that has them
    // without an answer: it gets the request as it reads it.
    if (error == std::errc::protocol_error && request.hasActivation()) {
        return sendRequest(socket, request.withoutActivation().encode());
    }
    return error;
}

}  // namespace vandrel
