#pragma once

// A private X11 desktop for live tests and benchmarks: Xvfb on a free display, a session bus, the
// accessibility bus launcher and openbox, each in its own process group and all ended when the
// desktop goes. The process environment points at it (DISPLAY, DBUS_SESSION_BUS_ADDRESS, HOME,
// XDG_*), so one desktop at a time per process.

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_variable.h"

namespace vandrel::testing {

class XDisplay;

// A child process in its own process group; the destructor kills the group and reaps the child.
class Child {
public:
    Child() = default;
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment, int keepFd = -1,
          int stdoutFd = -1);
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;

    pid_t pid() const { return pid_; }
    bool running();
    // Waits for the exit; the status as waitpid gives it, or none on time-out.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void kill(int signal);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

class LiveDesktop {
public:
    // Fails with a message naming what is missing or did not start.
    static std::optional<std::string> missingProgram();
    // `screen` as Xvfb takes it: width x height x depth.
    explicit LiveDesktop(const std::string& screen = "1280x1024x24");
    ~LiveDesktop();
    LiveDesktop(const LiveDesktop&) = delete;
    LiveDesktop& operator=(const LiveDesktop&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::filesystem::path& home() const { return home_; }
    std::string display() const;
    // The environment of a program started on this desktop.
    std::map<std::string, std::string> environment() const;

    // Starts a program on the desktop with its standard output in a pipe.
    struct Program {
        Child child;
        int output = -1;
        std::string readOutput(std::chrono::milliseconds timeout);
        ~Program();
    };
    std::unique_ptr<Program> run(const std::vector<std::string>& argv);

    // Saves the whole screen as a PNG at `file`, its folder made as needed.
    void saveScreen(const std::filesystem::path& file);

    // Ends the X server, as the end of a desktop session does; with `buses`, the session bus and the
    // accessibility bus at the same moment, as a logout ends them together. Returns once they have
    // ended; the programs on the desktop are left to meet it.
    void endDisplay(bool buses);

private:
    bool startXvfb(const std::string& screen);
    bool startBus();
    bool startAccessibilityBus();
    bool startWindowManager();

    std::filesystem::path root_;
    std::unique_ptr<XDisplay> xvfb_;  // goes after the programs on it
    std::filesystem::path home_;
    std::string busAddress_;
    std::string error_;
    std::vector<Child> children_;
    std::deque<ScopedVariable> variables_;
};

// Switches the desktop's accessibility on or off (org.a11y.Status IsEnabled on the session bus of
// the desktop in the environment), as a settings program would; false when the bus did not answer.
bool setAccessibilityEnabled(bool enabled);

}  // namespace vandrel::testing
