/*
 * Gives the bridge tests owners for environment variables, descriptors and child programs, with
 * small functions for raw bytes and socket connections. The owners acquire in their constructors
 * and release in their destructors, so a test that leaves early through a failed ASSERT still
 * cleans up. Frames are a four-byte length followed by the payload, and writeRaw can send whole
 * ones or broken pieces. ChildProcess reads a program's output line by line with a time limit,
 * while TestListener and connectTo form the two ends of a Unix socket without the bridge server.
 */
#pragma once

// Shared helpers of the bridge tests: private temporary folders with HOME and the
// XDG folders pointed into them, socket pairs, raw frame reading and writing.

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel::testing {

// HOME and the XDG data and config folders inside a temporary folder for the life
// of the object; the previous values come back afterwards.
class TempHome {
public:
    TempHome() {
        remember("HOME", folder_.path());
        remember("XDG_DATA_HOME", folder_.path() / "data");
        remember("XDG_CONFIG_HOME", folder_.path() / "config");
        // Just the config folder is created. The data folder stays absent, so tests can check how
        // it gets made or put something else in its place.
        std::filesystem::create_directories(folder_.path() / "config");
    }
    ~TempHome() {
        // A variable that was not set before is removed again, because an empty value is not the
        // same as none.
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path data() const { return folder_.path() / "data"; }
    std::filesystem::path config() const { return folder_.path() / "config"; }

private:
    void remember(const std::string& name, const std::filesystem::path& value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv runs, since setenv may invalidate the pointer
        // getenv returned.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Members are destroyed after the destructor's body, so the variables have their old values
    // back before the folder goes away.
    TempFolder folder_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Two connected stream sockets, both closed at the end unless taken.
struct SocketPair {
    int fds[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds); }
    ~SocketPair() {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    // The caller owns the returned descriptor. The -1 left behind keeps the destructor from
    // closing it a second time.
    int take(int side) { return std::exchange(fds[side], -1); }
};

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { ::pipe2(fds, O_CLOEXEC); }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
    }
    // Side 0 reads and side 1 writes. Closing side 1 is how a test gives the reader an end of
    // stream.
    void closeSide(int side) { ::close(std::exchange(fds[side], -1)); }
};

inline void writeRaw(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take just part of the bytes, so the loop goes on with the rest.
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

inline std::string header(std::uint32_t length) {
    // Copies the number in the machine's own byte order: on a little-endian machine a length of 5
    // becomes the bytes 05 00 00 00.
    return std::string(reinterpret_cast<const char*>(&length), sizeof length);
}

inline std::string framed(std::string_view payload) {
    return header(static_cast<std::uint32_t>(payload.size())) + std::string(payload);
}

// Everything the descriptor gives until its end of stream.
inline std::string readToEnd(int fd) {
    std::string all;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read cut short by a signal is tried again. Other errors end the loop like an end of
        // stream, with the bytes read so far.
        if (got > 0) all.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) return all;
    }
}

// The descriptors this process holds, for leak checks.
inline std::size_t openDescriptorCount() {
    // The count includes the descriptor that the listing itself holds open, so compare two results
    // of this function, not one with a fixed number.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace vandrel::testing

#include <poll.h>
#include <spawn.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>

extern char** environ;

namespace vandrel::testing {

// A program started with its standard output (and optionally input) on pipes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int out[2];
        int in[2];
        ::pipe2(out, O_CLOEXEC);
        ::pipe2(in, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // dup2 gives the child copies without the close-on-exec flag. The original pipe ends carry
        // it and vanish when the program starts.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // posix_spawn does not search PATH, so the first argument must be a usable path and the
        // list must not be empty.
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        // With the child's ends closed on this side, the program's exit brings the end of stream
        // that the reading functions rely on.
        output_ = out[0];
        input_ = in[1];
    }
    ~ChildProcess() {
        closeInput();
        // Once wait() has collected the child, its process id may belong to another program, so it
        // must not be signalled again.
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(output_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // One line of output without its line break; empty at the end or after 10 s.
    std::string readLine() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // The buffer is searched before reading, because one read can bring several lines.
            // From "a\nb\n" the first call returns "a" and the next returns "b" without touching
            // the pipe.
            if (std::size_t end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            pollfd watched{output_, POLLIN, 0};
            // The deadline covers the whole line, so output that trickles in does not extend the
            // wait.
            if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) return {};
            char chunk[4096];
            ssize_t got = ::read(output_, chunk, sizeof chunk);
            // At the end of the output a last line without a line break is still returned; the
            // call after that gives an empty string.
            if (got <= 0) return std::exchange(buffer_, {});
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

    // Lines until the output ends.
    std::vector<std::string> readLines() {
        std::vector<std::string> lines;
        // An empty line or a timeout stops the loop too, so programs read this way must not print
        // blank lines.
        for (std::string line = readLine(); !line.empty(); line = readLine()) lines.push_back(line);
        return lines;
    }

    void closeInput() {
        if (input_ >= 0) ::close(std::exchange(input_, -1));
    }

    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        // A program ended by a signal has no exit code and gives -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    int input_ = -1;
    bool waited_ = false;
    std::string buffer_;
};

// A plain listening Unix socket, for checking peers without the bridge server.
class TestListener {
public:
    explicit TestListener(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy leaves out its last byte, so the path stays
        // null-terminated.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::chmod(path_.c_str(), 0666);
        ::listen(fd_, 16);
    }
    // Closing does not remove the socket file, which is how a test can leave a stale one behind.
    ~TestListener() { ::close(fd_); }
    const std::filesystem::path& path() const { return path_; }

    // The next connection, or -1 after 10 s.
    int accept() {
        pollfd watched{fd_, POLLIN, 0};
        if (::poll(&watched, 1, 10000) <= 0) return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// A client of a Unix socket path, connected at construction.
inline int connectTo(const std::filesystem::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder comes from a macro that the build must define.
inline std::filesystem::path peerFolder() { return VANDREL_TEST_PEER_DIR; }
inline std::filesystem::path testHelper() { return peerFolder() / "vandrel-browser-helper"; }
inline std::filesystem::path testServer() { return peerFolder() / "vandrel"; }

}  // namespace vandrel::testing
