#pragma once

// Length-prefixed JSON frames shared by the browser's standard streams and the
// helper's socket: a 4-byte payload length in host byte order, then the payload.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// Largest payload each reader accepts; a frame of exactly the cap is read.
namespace FrameCaps {
inline constexpr std::size_t fromHelper = 1'048'576;       // the application reading a helper
inline constexpr std::size_t fromApplication = 2'097'152;  // the helper reading the application
inline constexpr std::size_t fromBrowser = 67'108'864;     // the helper reading standard input
}  // namespace FrameCaps

struct IOFailure {
    enum class Kind { tooLarge, system, truncated };

    Kind kind = Kind::truncated;
    std::uint32_t announcedLength = 0;  // tooLarge: the length the header announced
    int error = 0;                      // system: the errno value

    static IOFailure tooLarge(std::uint32_t length) { return {Kind::tooLarge, length, 0}; }
    static IOFailure system(int error) { return {Kind::system, 0, error}; }
    static IOFailure truncated() { return {Kind::truncated, 0, 0}; }

    bool operator==(const IOFailure&) const = default;
};

// One read: a whole payload, a failure, or neither when the stream ended cleanly
// before the first header byte.
struct FrameRead {
    std::optional<std::string> payload;
    std::optional<IOFailure> failure;

    bool atCleanEnd() const { return !payload && !failure; }
};

// Blocks until one whole frame is in. The cap is checked before anything is
// allocated, and an oversized frame's payload is never consumed.
FrameRead readFrame(int fd, std::size_t cap);

// Writes bytes completely without framing or locking (the acceptance byte).
// Returns the failure, or nothing when every byte went out.
std::optional<IOFailure> writeAll(int fd, std::string_view bytes);

// Writes whole frames to one descriptor from any number of threads; frames never
// interleave. Sockets are written with MSG_NOSIGNAL so a vanished peer is an
// EPIPE failure rather than a signal. The writer never closes the descriptor.
class FrameWriter {
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameWriter(int fd);

    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // False when the frame could not be written whole; bytes already written stay
    // on the stream, so callers treat false as the end of that stream. On a socket
    // with a time limit, the whole frame must go out within it (and before
    // `deadline`, when given), however the peer reads: a peer that stops reading
    // fails the frame once the time is up.
    bool writeFrame(std::string_view payload, std::optional<Clock::time_point> deadline = std::nullopt);

    // The time a whole frame may take on a socket; zero (the default) for none.
    void setTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }
    std::chrono::milliseconds timeLimit() const { return timeLimit_; }

    int fd() const { return fd_; }

private:
    int fd_;
    bool isSocket_;
    std::chrono::milliseconds timeLimit_{0};
    std::mutex lock_;
};

// A connected socket and its writer. Owns the descriptor and closes it when
// destroyed; shutting it down is separate and leaves the descriptor open.
class FramedSocket {
public:
    explicit FramedSocket(int fd);
    ~FramedSocket();

    FramedSocket(const FramedSocket&) = delete;
    FramedSocket& operator=(const FramedSocket&) = delete;

    int fd() const { return fd_; }
    FrameWriter& writer() { return writer_; }

    // Ends both directions; every blocked or later read and write on it fails.
    void shutdown();

    // Reads frames on the calling thread until the stream ends or fails, hands each
    // payload over in order, shuts the socket down, then calls onEnd once.
    void readLoop(std::size_t cap, const std::function<void(std::string payload)>& onFrame,
                  const std::function<void()>& onEnd);

private:
    int fd_;
    FrameWriter writer_;
};

}  // namespace vandrel
