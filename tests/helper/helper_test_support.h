#pragma once

// Shared pieces of the helper tests: a private folder standing in for the user's
// home, programs started in process groups of their own with pipes on their
// standard streams, and the stand-in application's event log.

#include "tests/support/temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "browser/framing.h"

extern char** environ;

namespace vandrel::testing {

using namespace std::chrono_literals;

// The real helper (a copy) and the stand-in application, side by side as installed.
inline std::filesystem::path testBin() { return VANDREL_HELPER_TEST_BIN; }
inline std::filesystem::path helperCopy() { return testBin() / "vandrel-browser-helper"; }
inline std::filesystem::path stubApp() { return testBin() / "vandrel"; }

// This process's environment with HOME and the XDG folders moved into `home`, plus
// any extra settings; a later setting of the same name wins.
inline std::vector<std::string> environmentFor(const std::filesystem::path& home,
                                               const std::vector<std::string>& extra = {}) {
    std::vector<std::string> settings = {
        "HOME=" + home.string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
    };
    settings.insert(settings.end(), extra.begin(), extra.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const std::string& setting : settings) {
            replaced = replaced || std::string_view(setting).substr(0, setting.find('=')) == name;
        }
        if (!replaced) environment.emplace_back(text);
    }
    environment.insert(environment.end(), settings.begin(), settings.end());
    return environment;
}

inline void writeAllTo(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
}

inline std::string framed(std::string_view payload) {
    auto length = static_cast<std::uint32_t>(payload.size());
    return std::string(reinterpret_cast<const char*>(&length), sizeof length) + std::string(payload);
}

// A program started in a process group of its own, its standard input and output
// on pipes (or standard output on a file); killed with its group at the end.
class Process {
public:
    struct Options {
        std::vector<std::string> environment;
        bool pipes = true;                 // stdin and stdout on pipes; else both on /dev/null
        std::filesystem::path outputFile;  // stdout and stderr there instead, when given
    };

    Process(const std::vector<std::string>& argv, const Options& options) {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (options.pipes) {
            ::pipe2(in, O_CLOEXEC);
            ::pipe2(out, O_CLOEXEC);
            posix_spawn_file_actions_adddup2(&actions, in[0], 0);
            posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
            std::string target = options.outputFile.empty() ? "/dev/null" : options.outputFile.string();
            posix_spawn_file_actions_addopen(&actions, 1, target.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        }
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);

        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& setting : options.environment) env.push_back(const_cast<char*>(setting.c_str()));
        env.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), env.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (options.pipes) {
            ::close(in[0]);
            ::close(out[1]);
            input_ = in[1];
            output_ = out[0];
        }
    }
    ~Process() {
        closeInput();
        closeOutput();
        if (pid_ > 0) ::kill(-pid_, SIGKILL);
        if (pid_ > 0 && !exitStatus_) ::waitpid(pid_, nullptr, 0);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    void send(std::string_view payload) { writeAllTo(input_, framed(payload)); }
    void sendRaw(std::string_view bytes) { writeAllTo(input_, bytes); }
    void closeInput() {
        if (input_ >= 0) ::close(std::exchange(input_, -1));
    }
    void closeOutput() {
        if (output_ >= 0) ::close(std::exchange(output_, -1));
    }

    // The next frame the program wrote, or nothing when none comes in time.
    std::optional<std::string> next(std::chrono::milliseconds within = 60s) {
        pollfd watched{output_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(within.count())) <= 0) return std::nullopt;
        FrameRead read = readFrame(output_, FrameCaps::fromBrowser);
        return read.payload;
    }

    // True when the output ends (the program closed it or exited) within the wait,
    // without a byte more.
    bool outputEnds(std::chrono::milliseconds within = 60s) {
        pollfd watched{output_, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(within.count())) <= 0) return false;
        char byte;
        return ::read(output_, &byte, 1) == 0;
    }

    // The exit status once the program has exited within the wait; -1 when it was
    // killed by a signal; nothing when it still runs.
    std::optional<int> waitExit(std::chrono::milliseconds within = 10s) {
        if (exitStatus_) return exitStatus_;
        auto deadline = std::chrono::steady_clock::now() + within;
        for (;;) {
            int status = 0;
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return exitStatus_;
            }
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::optional<int> exitStatus_;
};

inline std::vector<std::string> readLines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The stand-in application's log: one line per fact, in the order it happened.
class StubLog {
public:
    explicit StubLog(std::filesystem::path path) : path_(std::move(path)) {}
    const std::filesystem::path& path() const { return path_; }

    std::vector<std::string> lines() const { return readLines(path_); }

    std::vector<std::string> linesStartingWith(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            if (line.starts_with(prefix)) found.push_back(line);
        }
        return found;
    }

    // Waits until a line equal to `line` is in the log.
    bool waitFor(std::string_view line, std::chrono::milliseconds within = 60s) const {
        auto deadline = std::chrono::steady_clock::now() + within;
        do {
            for (const std::string& existing : lines()) {
                if (existing == line) return true;
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }

    // The process ids of every stand-in started with this log.
    std::vector<pid_t> pids() const {
        std::vector<pid_t> found;
        for (const std::string& line : linesStartingWith("start ")) {
            std::istringstream fields(line.substr(6));
            for (std::string field; fields >> field;) {
                if (field.starts_with("pid=")) found.push_back(static_cast<pid_t>(std::stol(field.substr(4))));
            }
        }
        return found;
    }

    // Ends every stand-in started with this log.
    void killAll() const {
        for (pid_t pid : pids()) ::kill(pid, SIGKILL);
    }

private:
    std::filesystem::path path_;
};

}  // namespace vandrel::testing
