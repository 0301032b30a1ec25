#include "browser/framing.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace vandrel {
namespace {

enum class Fill { complete, endOfStream, failed };

// Reads exactly `size` bytes unless the stream ends or fails first; `filled`
// tells how far it got. EINTR is retried so a signal never loses a byte.
Fill readExactly(int fd, char* buffer, std::size_t size, std::size_t& filled, int& error) {
    filled = 0;
    while (filled < size) {
        ssize_t got = ::read(fd, buffer + filled, size - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return Fill::endOfStream;
        } else if (errno != EINTR) {
            error = errno;
            return Fill::failed;
        }
    }
    return Fill::complete;
}

bool isSocket(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

using Deadline = std::optional<FrameWriter::Clock::time_point>;

ssize_t writeSome(int fd, bool socket, bool waitless, const char* data, std::size_t size) {
    return socket ? ::send(fd, data, size, MSG_NOSIGNAL | (waitless ? MSG_DONTWAIT : 0)) : ::write(fd, data, size);
}

// Waits until the socket takes bytes again or the deadline passes; 0 or the errno.
int waitWritable(int fd, FrameWriter::Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - FrameWriter::Clock::now())
                              .count();
        if (left <= 0) return ETIMEDOUT;
        pollfd watched{fd, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<long long>(left, 60'000)));
        if (ready > 0) return 0;
        if (ready < 0 && errno != EINTR) return errno;
    }
}

// 0 when every byte went out, else the errno of the failure (EIO for a write that
// made no progress, ETIMEDOUT when a socket's deadline passed first). With a
// deadline a socket is never waited on inside send(), so partial writes cannot
// stretch the time.
int writeFully(int fd, bool socket, const char* data, std::size_t size, Deadline deadline = std::nullopt) {
    const bool bounded = socket && deadline.has_value();
    std::size_t done = 0;
    while (done < size) {
        ssize_t wrote = writeSome(fd, socket, bounded, data + done, size - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote == 0) {
            return EIO;
        } else if (bounded && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int error = waitWritable(fd, *deadline)) return error;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

}  // namespace

FrameRead readFrame(int fd, std::size_t cap) {
    std::uint32_t length = 0;
    std::size_t filled = 0;
    int error = 0;
    switch (readExactly(fd, reinterpret_cast<char*>(&length), sizeof length, filled, error)) {
        case Fill::complete: break;
        case Fill::endOfStream:
            if (filled == 0) return {};
            return {std::nullopt, IOFailure::truncated()};
        case Fill::failed: return {std::nullopt, IOFailure::system(error)};
    }
    if (length > cap) return {std::nullopt, IOFailure::tooLarge(length)};

    std::string payload(length, '\0');
    switch (readExactly(fd, payload.data(), payload.size(), filled, error)) {
        case Fill::complete: return {std::move(payload), std::nullopt};
        case Fill::endOfStream: return {std::nullopt, IOFailure::truncated()};
        case Fill::failed: return {std::nullopt, IOFailure::system(error)};
    }
    return {std::nullopt, IOFailure::truncated()};
}

std::optional<IOFailure> writeAll(int fd, std::string_view bytes) {
    int error = writeFully(fd, isSocket(fd), bytes.data(), bytes.size());
    if (error != 0) return IOFailure::system(error);
    return std::nullopt;
}

FrameWriter::FrameWriter(int fd) : fd_(fd), isSocket_(isSocket(fd)) {}

bool FrameWriter::writeFrame(std::string_view payload, std::optional<Clock::time_point> deadline) {
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) return false;
    auto length = static_cast<std::uint32_t>(payload.size());
    std::lock_guard guard(lock_);
    // The limit runs from when this frame has the stream, not from when it was asked for.
    if (timeLimit_.count() > 0)
        deadline = std::min(deadline.value_or(Clock::time_point::max()), Clock::now() + timeLimit_);
    // Header and payload go out as separate writes so the payload is never copied.
    if (writeFully(fd_, isSocket_, reinterpret_cast<const char*>(&length), sizeof length, deadline) != 0) {
        return false;
    }
    return writeFully(fd_, isSocket_, payload.data(), payload.size(), deadline) == 0;
}

FramedSocket::FramedSocket(int fd) : fd_(fd), writer_(fd) {}

FramedSocket::~FramedSocket() {
    if (fd_ >= 0) ::close(fd_);
}

void FramedSocket::shutdown() { ::shutdown(fd_, SHUT_RDWR); }

void FramedSocket::readLoop(std::size_t cap, const std::function<void(std::string payload)>& onFrame,
                            const std::function<void()>& onEnd) {
    for (;;) {
        FrameRead read = readFrame(fd_, cap);
        if (!read.payload) break;
        onFrame(std::move(*read.payload));
    }
    shutdown();
    onEnd();
}

}  // namespace vandrel
