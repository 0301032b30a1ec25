/*
 * Starts a throwaway X11 desktop and takes it down again. The constructor makes a temporary folder
 * tree, then starts the X server, the session bus, the accessibility bus launcher and openbox in
 * that order, polling until one answers before going on to the next. environment() is rebuilt for
 * each start, so a later process sees the display and bus address that earlier steps recorded.
 * Child carries the process handling: spawning into a new group, reaping once, and ending the
 * group on destruction. endDisplay() relies on the order in which children_ was filled.
 */
#include "tests/other_dialogs/live/live_desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tests/support/wait_until.h"
#include "tests/support/x_display.h"

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> requiredPrograms = {"/usr/bin/Xvfb", "/usr/bin/dbus-daemon",
                                                   "/usr/libexec/at-spi-bus-launcher", "/usr/bin/openbox",
                                                   "/usr/bin/zenity"};

// One line from the descriptor, or empty on time-out.
std::string readLine(int fd, std::chrono::milliseconds timeout) {
    // Reads byte by byte so that nothing after the newline is consumed, and a later call on the
    // same descriptor goes on with the next line. At the deadline or at end of file it returns
    // what has been gathered so far.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + testing::guarded(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd poller{fd, POLLIN, 0};
        const int left = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        // Under a millisecond left truncates to 0, and a deadline just passed gives a negative
        // number, which poll takes as "wait for ever"; the floor of 1 prevents that. An
        // interrupted poll goes round again.
        if (::poll(&poller, 1, std::max(left, 1)) <= 0) continue;
        char c = 0;
        // A closed write end makes poll return and read give 0, so a writer that died ends the
        // loop instead of letting it spin until the deadline.
        if (::read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

// Makes one attempt, for waitUntil to repeat. The connection is private because it is closed again
// here, which libdbus forbids for a shared one. An error reply also comes back from the blocking
// call as null, so it counts as no answer.
bool accessibilityBusAnswers(const std::string& sessionAddress) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(sessionAddress.c_str(), &error);
    bool answered = false;
    // Registering sends the Hello that the bus demands before it routes other messages.
    if (connection && dbus_bus_register(connection, &error)) {
        DBusMessage* request = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                            "GetAddress");
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, request, 500, &error);
        answered = reply != nullptr;
        if (reply) dbus_message_unref(reply);
        dbus_message_unref(request);
    }
    if (connection) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    dbus_error_free(&error);
    return answered;
}

bool windowManagerRuns(const std::string& display) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The call returns Success for a missing property too, with a count of 0, so the count is what
    // tells whether a window manager has announced itself.
    bool runs = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                   &after, &data) == Success &&
                count == 1;
    if (data) XFree(data);
    XCloseDisplay(x);
    return runs;
}

// The windows the window manager manages, as it lists them on the root.
std::vector<Window> managedWindows(Display* x) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> windows;
    if (XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_CLIENT_LIST", False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands over format 32 items as C longs, even where a long has 64 bits, so reading
        // them as 32-bit integers would split each entry in two.
        const auto* listed = reinterpret_cast<const unsigned long*>(data);
        windows.assign(listed, listed + count);
    }
    if (data) XFree(data);
    return windows;
}

bool manages(Display* x, Window window) {
    const std::vector<Window> windows = managedWindows(x);
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// openbox names itself on the root before it has finished starting, and a window mapped in between
// is never managed (it stays unmapped for good): it is ready once it manages a window mapped now.
// The probe asks to be mapped again while it is not managed, takes no focus, and is gone from the
// window manager's list before this returns.
bool windowManagerManagesWindows(const std::string& display, std::chrono::milliseconds patience) {
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(x, probe, &hints);
    const auto deadline = std::chrono::steady_clock::now() + testing::guarded(patience);
    bool managed = false;
    while (!managed && std::chrono::steady_clock::now() < deadline) {
        // Mapping a window that is already mapped does nothing, while an unmapped one sends the
        // window manager a new request. Each round allows it 1 s to list the probe before asking
        // again.
        XMapWindow(x, probe);
        XSync(x, False);
        managed = waitUntil([&] { return manages(x, probe); }, 1s, 20ms);
    }
    XDestroyWindow(x, probe);
    XSync(x, False);
    const bool gone = waitUntil([&] { return !manages(x, probe); }, patience, 20ms);
    XCloseDisplay(x);
    return managed && gone;
}

}  // namespace

// Starts argv[0] by its path, with no search of PATH, and with just the given variables, nothing
// inherited. argv must not be empty. Standard input and error go to /dev/null, and so does
// standard output unless stdoutFd is given; keepFd arrives in the child as descriptor 3.
Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment, int keepFd,
             int stdoutFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0) {
        // The duplicate loses close-on-exec, so the child keeps descriptor 1 while the O_CLOEXEC
        // original closes at exec.
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is why kill(-pid_) reaches
    // the child and the descendants that stay in its group.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> entries;
    for (const auto& [key, value] : environment) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken in a second loop, once entries has stopped growing: a reallocation would
    // move short strings and leave earlier pointers dangling.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // On failure pid_ is reset to -1, which running(), wait(), kill() and the destructor take as
    // "no process".
    if (::posix_spawn(&pid_, argv[0].c_str(), &actions, &attributes, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child() {
    if (pid_ <= 0) return;
    // The whole group: the accessibility bus launcher's own bus and registry go with it.
    ::kill(-pid_, SIGTERM);
    // wait() watches the group's leader alone. The SIGKILL at the end therefore goes out even
    // after a prompt exit, for descendants that outlived the leader.
    if (!wait(2000ms)) {
        ::kill(-pid_, SIGKILL);
        wait(2000ms);
    }
    ::kill(-pid_, SIGKILL);
}

// The source is left with -1, so its destructor does not end the process that has just changed
// hands, as when children_ grows.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), reaped_(other.reaped_), status_(other.status_) {}

// Swapping hands the old process to the other object, whose destructor ends it. In run() that is a
// default Child with pid -1, so nothing is signalled.
Child& Child::operator=(Child&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(reaped_, other.reaped_);
    std::swap(status_, other.status_);
    return *this;
}

bool Child::running() {
    if (pid_ <= 0 || reaped_) return false;
    int status = 0;
    // A status can be collected once, so it is stored here with reaped_; later calls answer from
    // these fields, and wait() can still return the status.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = status;
        return false;
    }
    return true;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return std::nullopt;
    if (!waitUntil([this] { return !running(); }, timeout, 20ms)) return std::nullopt;
    return status_;
}

void Child::kill(int signal) {
    // Signals the leader, not the group. After reaping, the kernel may give the number to another
    // process, hence the check on reaped_.
    if (pid_ > 0 && !reaped_) ::kill(pid_, signal);
}

std::optional<std::string> LiveDesktop::missingProgram() {
    for (const std::string& program : requiredPrograms) {
        if (::access(program.c_str(), X_OK) != 0) return program;
    }
    return std::nullopt;
}

LiveDesktop::LiveDesktop(const std::string& screen) {
    if (std::optional<std::string> missing = missingProgram()) {
        error_ = "missing program " + *missing + " (scripts/install-deps installs it)";
        return;
    }
    // mkdtemp writes the chosen name over the XXXXXX in place, so it needs a mutable string, which
    // then holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "vandrel-desktop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error_ = "no temporary folder";
        return;
    }
    // Set after the folder exists, so the destructor's remove_all has an empty root_ to skip when
    // creation failed.
    root_ = pattern;
    home_ = root_ / "home";
    for (const char* folder : {"home", "runtime", "home/.config", "home/.cache", "home/.local/share"}) {
        std::filesystem::create_directories(root_ / folder);
    }
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    // Stops at the first step that fails. Returning normally, not throwing, means the destructor
    // still runs and ends what did start, and the process's own variables have not been touched
    // yet.
    if (!startXvfb(screen) || !startBus() || !startAccessibilityBus() || !startWindowManager()) return;
    for (const auto& [key, value] : environment()) variables_.emplace_back(key, value);
    for (const char* key : {"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"}) variables_.emplace_back(key, std::nullopt);
}

// Ends children newest first, openbox before the launcher and the session bus, and before the
// folder they use is removed. An X server still held by xvfb_ goes after this body, with the
// members.
LiveDesktop::~LiveDesktop() {
    while (!children_.empty()) children_.pop_back();
    while (!variables_.empty()) variables_.pop_back();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

std::string LiveDesktop::display() const { return xvfb_ ? xvfb_->name() : std::string(); }

// Built from scratch, so the developer's own settings do not leak in. The memory backend keeps
// GSettings changes inside each program, and the local VFS keeps GIO away from gvfs.
std::map<std::string, std::string> LiveDesktop::environment() const {
    std::map<std::string, std::string> environment = {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", home_.string()},
        {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
        {"XDG_CONFIG_HOME", (home_ / ".config").string()},
        {"XDG_CACHE_HOME", (home_ / ".cache").string()},
        {"XDG_DATA_HOME", (home_ / ".local/share").string()},
        {"GSETTINGS_BACKEND", "memory"},
        {"GIO_USE_VFS", "local"},
        {"LANG", "C.UTF-8"},
    };
    // After endDisplay() DISPLAY is absent again, while the bus address stays.
    if (xvfb_) environment["DISPLAY"] = xvfb_->name();
    if (!busAddress_.empty()) environment["DBUS_SESSION_BUS_ADDRESS"] = busAddress_;
    return environment;
}

bool LiveDesktop::startXvfb(const std::string& screen) {
    xvfb_ = std::make_unique<XDisplay>(screen);
    if (!xvfb_->ok()) {
        xvfb_.reset();
        error_ = "Xvfb did not start";
        return false;
    }
    return true;
}

bool LiveDesktop::startBus() {
    // The daemon must become children_[0] and the launcher children_[1], since endDisplay() finds
    // them by index. The pipe's write end becomes descriptor 3, matching --print-address=3.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    // What dbus-run-session does, with the daemon as our own child.
    children_.emplace_back(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session", "--nofork",
                                                    "--print-address=3"},
                           environment(), fds[1]);
    ::close(fds[1]);
    // Our copy of the write end is closed by now, so a daemon that dies early gives end of file at
    // once, not a 10 s wait.
    busAddress_ = readLine(fds[0], 10s);
    ::close(fds[0]);
    if (busAddress_.empty()) {
        error_ = "dbus-daemon did not start";
        return false;
    }
    return true;
}

bool LiveDesktop::startAccessibilityBus() {
    children_.emplace_back(std::vector<std::string>{"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
                           environment());
    if (!waitUntil([this] { return accessibilityBusAnswers(busAddress_); }, 10s, 20ms)) {
        error_ = "the accessibility bus did not start";
        return false;
    }
    return true;
}

bool LiveDesktop::startWindowManager() {
    children_.emplace_back(std::vector<std::string>{"/usr/bin/openbox"}, environment());
    if (!waitUntil([this] { return windowManagerRuns(display()); }, 60s, 20ms) ||
        !windowManagerManagesWindows(display(), 60s)) {
        error_ = "openbox did not start";
        return false;
    }
    return true;
}

// If no pipe can be made, the result has no child and an output of -1. Otherwise Program owns the
// read end. A program that prints much must have its output read, or it blocks once the pipe is
// full.
std::unique_ptr<LiveDesktop::Program> LiveDesktop::run(const std::vector<std::string>& argv) {
    auto program = std::make_unique<Program>();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return program;
    program->child = Child(argv, environment(), -1, fds[1]);
    ::close(fds[1]);
    program->output = fds[0];
    return program;
}

void LiveDesktop::saveScreen(const std::filesystem::path& file) {
    std::filesystem::create_directories(file.parent_path());
    // The exit status is not reported. An import still running after 10 s is ended by the Child
    // destructor.
    Child import({"/usr/bin/import", "-window", "root", file.string()}, environment());
    import.wait(10s);
}

// Signals everything first and waits afterwards, so the servers fall together. A second call
// returns at once, as xvfb_ is then null.
void LiveDesktop::endDisplay(bool buses) {
    if (!xvfb_) return;
    ::kill(xvfb_->pid(), SIGTERM);
    // The session bus and the accessibility bus launcher were started first, in this order.
    const std::size_t busCount = buses ? std::min<std::size_t>(2, children_.size()) : 0;
    // The negative pid signals the whole group, so the accessibility bus that the launcher started
    // goes with it; Child::kill() would reach the launcher alone.
    for (std::size_t i = 0; i < busCount; ++i) ::kill(-children_[i].pid(), SIGTERM);
    xvfb_.reset();
    for (std::size_t i = 0; i < busCount; ++i) children_[i].wait(10s);
}

std::string LiveDesktop::Program::readOutput(std::chrono::milliseconds timeout) { return readLine(output, timeout); }

// Closes the pipe before the child member is destroyed, so a program still writing may meet a
// broken pipe before its SIGTERM.
LiveDesktop::Program::~Program() {
    if (output >= 0) ::close(output);
}

// Needs DBUS_SESSION_BUS_ADDRESS in this process, which a LiveDesktop sets once all its parts have
// started. Each way out closes the private connection before dropping the reference.
bool setAccessibilityEnabled(bool enabled) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(std::getenv("DBUS_SESSION_BUS_ADDRESS"), &error);
    if (!connection) {
        dbus_error_free(&error);
        return false;
    }
    if (!dbus_bus_register(connection, &error)) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        dbus_error_free(&error);
        return false;
    }
    DBusMessage* request = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                        "org.freedesktop.DBus.Properties", "Set");
    DBusMessageIter iter, variant;
    dbus_message_iter_init_append(request, &iter);
    // For strings libdbus wants the address of a pointer, hence the named variables. Set takes
    // interface, property and a variant, in that order.
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &property);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "b", &variant);
    // libdbus reads a 32-bit dbus_bool_t through the pointer, so the address of a one-byte bool
    // would not do.
    dbus_bool_t value = enabled;
    dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &value);
    dbus_message_iter_close_container(&iter, &variant);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, request, 2000, &error);
    // An error reply or 2 s of silence gives null, so true means the call to Set was accepted.
    const bool done = reply != nullptr;
    if (reply) dbus_message_unref(reply);
    dbus_message_unref(request);
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    dbus_error_free(&error);
    return done;
}

}  // namespace vandrel::testing
