/*
 * Starts an Xvfb child process and learns its display number through a pipe: the constructor
 * spawns the server, reads digits up to a newline and builds the display name from them. If no
 * digit arrives, the name stays empty and ok() is false. The destructor ends the process and reaps
 * it.
 */
#pragma once

// A private X server for tests that need a real window system: Xvfb on the first
// free display number it finds itself (-displayfd), killed at the end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace vandrel::testing {

class XDisplay {
public:
    // `screen` as Xvfb takes it: width x height x depth.
    explicit XDisplay(const std::string& screen = "1280x1024x24") {
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The pipe itself is close-on-exec; descriptor 3 is what the server inherits and is told
        // to write to.
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", "3",   "-screen", "0",
                                         screen,          "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> args;
        for (std::string& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
            pollfd watched{pipe[0], POLLIN, 0};
            // Waiting in slices of 200 ms lets the loop check the deadline again while the server
            // is silent.
            if (::poll(&watched, 1, 200) <= 0) continue;
            char c;
            // End of file here means the server has gone without finishing its line; it can be
            // seen only because the parent closed its own write end above.
            if (::read(pipe[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        ::close(pipe[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~XDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    pid_t pid() const { return pid_; }
    const std::string& name() const { return name_; }  // e.g. ":3"

private:
    pid_t pid_ = -1;
    std::string name_;
};

}  // namespace vandrel::testing
