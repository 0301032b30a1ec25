#pragma once

// Shared helpers of the bridge tests: private temporary folders with HOME and the
// XDG folders pointed into them, socket pairs, raw frame reading and writing.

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

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-bridge-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// HOME and the XDG data and config folders inside a temporary folder for the life
// of the object; the previous values come back afterwards.
class TempHome {
public:
    TempHome() {
        remember("HOME", folder_.path());
        remember("XDG_DATA_HOME", folder_.path() / "data");
        remember("XDG_CONFIG_HOME", folder_.path() / "config");
        std::filesystem::create_directories(folder_.path() / "config");
    }
    ~TempHome() {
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
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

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
    void closeSide(int side) { ::close(std::exchange(fds[side], -1)); }
};

inline void writeRaw(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

inline std::string header(std::uint32_t length) {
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
        if (got > 0) all.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR) return all;
    }
}

// The descriptors this process holds, for leak checks.
inline std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace vandrel::testing
