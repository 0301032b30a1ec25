/*
 * Runs the built program as a child process with a home directory of its own and works it from
 * outside: input goes in through xdotool, and what it shows is read back over the accessibility
 * bus. The constructor checks what a run needs and keeps the first problem in error_, so
 * unavailable() has to come back empty before a start. launch() then waits for the program's
 * accessible application, and roots() hands its windows and an open popup menu to the searches.
 * Focus has two sources: state-change signals, which Bus collects and hear() reduces to focus_,
 * and a walk of the active window when those give no answer. Waits that run out mostly end in
 * fail(), which throws a DriveError carrying the tree and the program's log.
 */
#include "tests/acceptance/app_driver.h"

#include <dbus/dbus.h>
#include <fnmatch.h>
#include <signal.h>
#include <time.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/accessibility/live_accessibility.h"
#include "tests/other_dialogs/live/live_desktop.h"

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

// The existence check and the launches share this path, so the tests run the binary of this build
// and not one installed on the PATH.
const std::filesystem::path program = std::filesystem::path(VANDREL_BINARY_DIR) / "bin" / "vandrel";
// Keeps the dump that fail() puts into its message to a readable size.
constexpr std::size_t treeLineLimit = 500;

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

// An empty pattern accepts any name, and one without a star is compared literally. Only a star
// brings in fnmatch, and then '?' and '[' become special as well: "What?" matches just "What?",
// while "What?*" also matches "Whats new".
bool nameMatches(std::string_view name, std::string_view wanted) {
    if (wanted.empty()) return true;
    if (wanted.find('*') == std::string_view::npos) return name == wanted;
    return ::fnmatch(std::string(wanted).c_str(), std::string(name).c_str(), 0) == 0;
}

namespace {

// The bus name and object path of a live element ("bus|path").
std::pair<std::string, std::string> busAndPath(const AXElement& element) {
    const std::string& key = element.key();
    const std::size_t bar = key.find('|');
    // The caller gets two empty strings for a key without a bar and has to test the bus name
    // before using it. A key ":1.7|/org/a/b" gives ":1.7" and "/org/a/b"; the first bar is the
    // right one because neither a bus name nor an object path may contain one.
    if (bar == std::string::npos) return {};
    return {key.substr(0, bar), key.substr(bar + 1)};
}

}  // namespace

// The sensitive state is shown inverted, by its absence, so that ordinary enabled elements stay
// short: a disabled button with none of the listed states reads as button "Save" [insensitive].
std::string describe(const Seen& seen) {
    std::string text = seen.role + " " + inQuotes(seen.name);
    std::string states;
    for (ElementState state :
         {ElementState::focused, ElementState::checked, ElementState::selected, ElementState::isDefault}) {
        if (seen.states.has(state)) states += (states.empty() ? "" : " ") + std::string(rawValue(state));
    }
    if (!seen.states.has(ElementState::sensitive)) states += (states.empty() ? "" : " ") + std::string("insensitive");
    return states.empty() ? text : text + " [" + states + "]";
}

// Reads the accessibility bus's interfaces the product's backend has no use for: Value and the
// action list. A private connection of its own; blocking calls with a short time-out.
struct AppDriver::Bus {
    // Null until connect() succeeds, and owned by this struct.
    DBusConnection* connection = nullptr;

    // libdbus wants a private connection closed before its last reference is dropped; a shared one
    // must not be closed this way.
    ~Bus() {
        if (!connection) return;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }

    // Takes two hops: the session bus is asked for the address of the accessibility bus, and that
    // address is then opened. The session connection is closed whatever the answer was. After a
    // failure the connection stays null, so the next call tries again.
    bool connect() {
        if (connection) return true;
        const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!session) return false;
        DBusConnection* sessionBus = open(session);
        if (!sessionBus) return false;
        std::string address;
        DBusMessage* request = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                            "GetAddress");
        if (DBusMessage* reply = send(sessionBus, request)) {
            // The text points into the reply's memory, so it is copied into address before the
            // reply is released.
            const char* text = nullptr;
            if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
                address = text;
            dbus_message_unref(reply);
        }
        dbus_connection_close(sessionBus);
        dbus_connection_unref(sessionBus);
        if (!address.empty()) connection = open(address);
        return connection != nullptr;
    }

    // A privately opened connection has not introduced itself to the bus yet. Registering does
    // that and obtains its unique name; without it the bus would refuse further messages. Null
    // means that either step failed.
    static DBusConnection* open(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* opened = dbus_connection_open_private(address.c_str(), &error);
        if (opened && !dbus_bus_register(opened, &error)) {
            dbus_connection_close(opened);
            dbus_connection_unref(opened);
            opened = nullptr;
        }
        // Freeing an error that was never set does nothing, so the success path can share this
        // line.
        dbus_error_free(&error);
        return opened;
    }

    // Sends and takes the reply; consumes the request. Null on error.
    static DBusMessage* send(DBusConnection* on, DBusMessage* request) {
        // Waits at most 2000 ms. An error reply from the other side also comes back as null, so
        // callers cannot tell a refusal from a time-out. Signals that arrive during the wait stay
        // queued on the connection, where stateChanges() still finds them.
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(on, request, 2000, &error);
        dbus_message_unref(request);
        dbus_error_free(&error);
        return reply;
    }

    // The caller owns the reply and must unref it. Null stands for no connection, an element key
    // without a bus name, or a failed call.
    DBusMessage* property(const AXElement& element, const char* interface, const char* name) {
        if (!connect()) return nullptr;
        const auto [bus, path] = busAndPath(element);
        if (bus.empty()) return nullptr;
        DBusMessage* request = dbus_message_new_method_call(bus.c_str(), path.c_str(),
                                                            "org.freedesktop.DBus.Properties", "Get");
        // For strings libdbus takes the address of the char pointer, not the pointer itself.
        dbus_message_append_args(request, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        return send(connection, request);
    }

    // Only a variant that holds a double counts; an integer or a string gives nullopt, just as a
    // failed call does.
    std::optional<double> doubleProperty(const AXElement& element, const char* interface, const char* name) {
        DBusMessage* reply = property(element, interface, name);
        if (!reply) return std::nullopt;
        std::optional<double> value;
        DBusMessageIter iter, variant;
        // The reply to Get wraps the value in a variant, hence the second iterator. Both types are
        // checked first because get_basic writes whatever the message holds into the given
        // address, and a different type would not fit the variable.
        if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&iter, &variant);
            if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_DOUBLE) {
                double number = 0;
                dbus_message_iter_get_basic(&variant, &number);
                value = number;
            }
        }
        dbus_message_unref(reply);
        return value;
    }

    // Unwraps the variant as doubleProperty() does. An empty string is still a value here; nullopt
    // means there was no string to read.
    std::optional<std::string> stringProperty(const AXElement& element, const char* interface, const char* name) {
        DBusMessage* reply = property(element, interface, name);
        if (!reply) return std::nullopt;
        std::optional<std::string> value;
        DBusMessageIter iter, variant;
        if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
            dbus_message_iter_recurse(&iter, &variant);
            if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_STRING) {
                const char* text = nullptr;
                dbus_message_iter_get_basic(&variant, &text);
                // Copies the text while the reply still owns it.
                value = text ? text : "";
            }
        }
        dbus_message_unref(reply);
        return value;
    }

    // Asks the desktop's registry for the program's state changes, as a screen reader does (the
    // toolkit announces only what someone listens to), and takes them on this connection.
    bool listen() {
        // Two subscriptions are needed: the match rule makes the bus deliver the signals here, and
        // the registry call makes applications send them. The rule comes first so that nothing
        // sent after the registration slips by. The flag is set only once both have succeeded, so
        // a failed attempt can be repeated.
        if (listening) return true;
        if (!connect()) return false;
        DBusError error;
        dbus_error_init(&error);
        // Passing an error makes this call wait for the bus's answer; with a null error it would
        // return at once and a refused rule would go unnoticed.
        dbus_bus_add_match(connection, "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",
                           &error);
        const bool matched = !dbus_error_is_set(&error);
        dbus_error_free(&error);
        if (!matched) return false;
        const char* event = "object:state-changed";
        DBusMessage* request = dbus_message_new_method_call("org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                                                            "org.a11y.atspi.Registry", "RegisterEvent");
        dbus_message_append_args(request, DBUS_TYPE_STRING, &event, DBUS_TYPE_INVALID);
        DBusMessage* reply = send(connection, request);
        if (!reply) return false;
        dbus_message_unref(reply);
        listening = true;
        return true;
    }

    // One decoded signal. The bus and path are those of the element that changed, and together
    // they are enough to look it up again.
    struct StateChange {
        std::string state;  // "focused", "showing"...
        bool on = false;
        std::string bus;
        std::string path;
    };

    // The state changes received since the last call, oldest first.
    std::vector<StateChange> stateChanges() {
        std::vector<StateChange> changes;
        if (!listening) return changes;
        // A time-out of 0 takes in what has already arrived without waiting; a signal still under
        // way is left for a later call.
        dbus_connection_read_write(connection, 0);
        // Popping hands over ownership, so each message is released below whether it was of use or
        // not. Unrelated messages are thus dropped from the queue.
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            DBusMessageIter iter;
            const char* state = nullptr;
            dbus_int32_t detail = 0;
            // The body begins with the state's name, followed by an int32 that is nonzero when the
            // state was gained: ("focused", 1) gives on = true. If the number is missing, detail
            // stays 0 and the change counts as off.
            if (dbus_message_is_signal(message, "org.a11y.atspi.Event.Object", "StateChanged") &&
                dbus_message_iter_init(message, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRING) {
                dbus_message_iter_get_basic(&iter, &state);
                if (dbus_message_iter_next(&iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_INT32)
                    dbus_message_iter_get_basic(&iter, &detail);
                // Sender and path also point into the message; push_back copies them into strings
                // before the unref.
                const char* sender = dbus_message_get_sender(message);
                const char* path = dbus_message_get_path(message);
                if (state && sender && path) changes.push_back({state, detail != 0, sender, path});
            }
            dbus_message_unref(message);
        }
        return changes;
    }

    // Set by listen() alone. While it is false, stateChanges() returns nothing and does not touch
    // the connection, which may still be null.
    bool listening = false;

    // The names of the element's actions, in order ("Press", "Toggle"...).
    std::vector<std::string> actions(const AXElement& element) {
        std::vector<std::string> names;
        if (!connect()) return names;
        const auto [bus, path] = busAndPath(element);
        if (bus.empty()) return names;
        DBusMessage* request = dbus_message_new_method_call(bus.c_str(), path.c_str(), "org.a11y.atspi.Action",
                                                            "GetActions");
        DBusMessage* reply = send(connection, request);
        if (!reply) return names;
        DBusMessageIter iter, items, fields;
        // The reply is an array of structs whose first field is the name; the other fields are not
        // read. Past the last item the argument type is no longer a struct, which ends the loop
        // and also covers an empty array.
        if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
            dbus_message_iter_recurse(&iter, &items);
            while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT) {
                dbus_message_iter_recurse(&items, &fields);
                if (dbus_message_iter_get_arg_type(&fields) == DBUS_TYPE_STRING) {
                    const char* name = nullptr;
                    dbus_message_iter_get_basic(&fields, &name);
                    names.emplace_back(name ? name : "");
                }
                dbus_message_iter_next(&items);
            }
        }
        dbus_message_unref(reply);
        return names;
    }
};

// Reports trouble through error_ instead of throwing. The desktop comes first because home_ is
// derived from it, and an early return leaves home_ empty.
AppDriver::AppDriver(const std::string& screen)
    : desktop_(std::make_unique<LiveDesktop>(screen)),
      accessibility_(std::make_unique<LiveAccessibility>()),
      bus_(std::make_unique<Bus>()) {
    if (!desktop_->ready()) {
        error_ = desktop_->error();
        return;
    }
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import"}) {
        if (::access(tool, X_OK) != 0) {
            error_ = std::string("missing program ") + tool + " (scripts/install-deps installs it)";
            return;
        }
    }
    if (!std::filesystem::exists(program)) {
        error_ = "the program is not built: " + program.string();
        return;
    }
    // As a settings program does when a screen reader starts.
    setAccessibilityEnabled(true);
    // The result of switching the setting on is not looked at; whether the bus answers is what
    // decides.
    if (accessibility_->availability() != AccessibilityReason::available) {
        error_ = "the desktop's accessibility bus does not answer";
        return;
    }
    if (!bus_->listen()) {
        error_ = "the desktop's accessibility registry takes no event listener";
        return;
    }
    // A sibling of the desktop's own home: /tmp/d/home gives /tmp/d/program-home. Emptying one
    // therefore leaves the other alone.
    home_ = desktop_->home().parent_path() / "program-home";
    std::filesystem::create_directories(home_);
}

// The program is stopped here, before the desktop and bus members it depends on are destroyed.
AppDriver::~AppDriver() {
    if (program_ && program_->running()) stop();
}

// Stops the program first, since it could otherwise write files back while they are being removed.
// Settings and log go too, so welcomed() has to be called after this and not before.
void AppDriver::freshHome() {
    if (running()) stop();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
    std::filesystem::create_directories(home_);
}

// Empty when all the constructor's checks passed.
std::string AppDriver::unavailable() const { return error_; }

std::map<std::string, std::string> AppDriver::desktopEnvironment() const { return desktop_->environment(); }

// A log that does not exist yet reads as an empty string, so failure messages can call this at any
// time.
std::string AppDriver::programLog() const {
    std::ifstream log(home_ / "vandrel.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
}

std::filesystem::path AppDriver::settingsFile() const { return home_ / "config" / "Vandrel" / "settings.json"; }

// Replaces the whole settings file rather than adding to it. The path lies under the directory
// that programEnvironment() passes as XDG_CONFIG_HOME. The temporary stream closes at the end of
// the statement, so the file is complete on return.
void AppDriver::welcomed() {
    std::filesystem::create_directories(settingsFile().parent_path());
    std::ofstream(settingsFile()) << R"({"didFinishOnboarding": true})";
}

// Lies in the build directory and not in home_, so freshHome() does not delete the pictures.
std::filesystem::path AppDriver::screenshotFolder() const {
    return std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts" / "acceptance";
}

// Returns once one of the program's windows is showing.
void AppDriver::start(const std::map<std::string, std::string>& extra, const std::vector<std::string>& arguments) {
    launch(extra, arguments, true);
}

// No window is expected here, so appearing in the accessibility tree is enough; the same goes for
// startInBackground().
void AppDriver::startInTray() { launch({}, {}, false); }

void AppDriver::startInBackground() { launch({}, {"--background"}, false); }

// Runs a second process on the same home while program_ keeps the first. Extra variables given to
// start() are not repeated for it. Nullopt covers both a time-out and an end by a signal; only a
// normal exit yields a code.
std::optional<int> AppDriver::startAgain(const std::vector<std::string>& arguments, Millis timeout) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Child again(argv, programEnvironment({}));
    if (again.pid() <= 0) throw DriveError("could not start " + program.string() + " again");
    std::optional<int> status = again.wait(timeout);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

std::map<std::string, std::string> AppDriver::programEnvironment(
    const std::map<std::string, std::string>& extra) const {
    // Later assignments win, so the program's own home replaces the desktop's, and the caller's
    // extra variables, applied last, can override any of these.
    std::map<std::string, std::string> environment = desktop_->environment();
    environment["HOME"] = home_.string();
    environment["XDG_CONFIG_HOME"] = (home_ / "config").string();
    environment["XDG_DATA_HOME"] = (home_ / "data").string();
    environment["XDG_CACHE_HOME"] = (home_ / "cache").string();
    // The xcb platform gives the program X11 windows, which xdotool and xwininfo need in order to
    // reach it.
    environment["QT_QPA_PLATFORM"] = "xcb";
    // Has Qt switch its accessibility bridge on whatever the desktop's setting says.
    environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
    environment["VANDREL_LOG_FILE"] = (home_ / "vandrel.log").string();
    environment["VANDREL_LOG_DEBUG"] = "1";
    // The map starts from the desktop's variables and not from this process's, so sanitizer
    // options set for the test run are carried over by hand.
    for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(passed)) environment[passed] = value;
    }
    for (const auto& [name, value] : extra) environment[name] = value;
    return environment;
}

void AppDriver::launch(const std::map<std::string, std::string>& extra, const std::vector<std::string>& arguments,
                       bool showsWindow) {
    if (program_ && program_->running()) fail("start: the program is still running");
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    program_ = std::make_unique<Child>(argv, programEnvironment(extra));
    application_.reset();
    // Drains signals left from an earlier run and only then forgets the focus. The other way
    // round, hear() could put an old program's element back into focus_.
    hear();
    focus_.reset();
    if (program_->pid() <= 0) throw DriveError("could not start " + program.string());
    const bool shown = waitUntil(
        [&] {
            // Ends the wait as soon as the program dies instead of sitting out the 20 seconds. A
            // true result can therefore mean that it has ended, which is why running() is asked
            // again before shown is trusted.
            if (!program_->running()) return true;
            std::optional<AXElement> app = accessibility_->application(program_->pid());
            if (!app) return false;
            if (!showsWindow) {
                application_ = app;
                return true;
            }
            for (const AXElement& window : app->children(64)) {
                if (window.hasState(ElementState::showing)) {
                    application_ = app;
                    return true;
                }
            }
            return false;
        },
        20s);
    if (!program_->running()) throw DriveError("the program ended at start; its log:\n" + programLog());
    if (!shown || !application_)
        throw DriveError(showsWindow ? "the program showed no window in its accessibility tree"
                                     : "the program did not come into the accessibility tree");
}

// Elements obtained earlier may carry a bus name that is no longer in use after this call; look
// them up again.
void AppDriver::setDesktopAccessibility(bool on) {
    if (!setAccessibilityEnabled(on)) throw DriveError("the accessibility bus did not take the setting");
}

bool AppDriver::running() { return program_ && program_->running(); }

int AppDriver::processId() const { return program_ ? program_->pid() : 0; }

// False stands both for a time-out and for a program that was never started.
bool AppDriver::waitForExit(Millis timeout) { return program_ && program_->wait(timeout).has_value(); }

// Asks politely with SIGTERM, allows 10 seconds, then forces the end with SIGKILL. program_ is
// kept, so a later fail() still sees an ended program and adds its log; application_ is cleared,
// so application() throws until the next start.
void AppDriver::stop() {
    if (!program_) return;
    program_->kill(SIGTERM);
    if (!program_->wait(10s)) program_->kill(SIGKILL);
    program_->wait(5s);
    application_.reset();
}

// Returns the problem as text, or an empty string on success, which includes a host that is
// already running.
std::string AppDriver::startTrayHost() {
    if (::access("/usr/bin/trayer", X_OK) != 0)
        return "missing program /usr/bin/trayer (scripts/install-deps installs it)";
    if (trayHost_ && trayHost_->running()) return "";
    trayHost_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/trayer", "--edge", "top", "--align", "right",
                                                                 "--widthtype", "request", "--height", "32"},
                                        desktop_->environment());
    const bool up = waitUntil([this] {
        std::unique_ptr<LiveDesktop::Program> search = desktop_->run(
            {"/usr/bin/xdotool", "search", "--class", "trayer"});
        // The search prints the ids of the windows it finds, so any output means the panel is up.
        return !search->readOutput(2s).empty();
    });
    return up ? "" : "trayer showed no panel";
}

void AppDriver::stopTrayHost() { trayHost_.reset(); }

// Reads the window tree for the icon's place on the screen, then clicks its centre with the given
// X button number.
void AppDriver::clickTrayIcon(int button) {
    // The icon is the program's window that the tray host embeds: a child of its panel, found with
    // its position on the screen in the panel's window tree.
    std::optional<std::pair<int, int>> centre;
    const bool embedded = waitUntil([&] {
        std::unique_ptr<LiveDesktop::Program> tree = desktop_->run({"/usr/bin/xwininfo", "-root", "-tree"});
        // Blank lines come between its parts; at the end every read is blank at once.
        for (int blanks = 0; blanks < 8;) {
            const std::string line = tree->readOutput(2s);
            blanks = line.empty() ? blanks + 1 : 0;
            if (line.find("(\"vandrel\"") == std::string::npos) continue;
            // Only the text after the class names is parsed. From ("vandrel" "Vandrel")  24x24+4+4
            // +1876+4 come the size 24 by 24, the position 4,4 within the parent and 1876,4 on the
            // screen. The last pair is the one that counts: the centre is 1876 + 12 = 1888 and 4 +
            // 12 = 16.
            const std::size_t close = line.find(")  ");
            int width = 0, height = 0, x = 0, y = 0, screenX = 0, screenY = 0;
            if (close == std::string::npos || std::sscanf(line.c_str() + close + 1, " %dx%d+%d+%d +%d+%d", &width,
                                                          &height, &x, &y, &screenX, &screenY) != 6)
                continue;
            // The icon's window is small; the program's other windows are not.
            if (width > 64 || height > 64 || width < 8) continue;
            centre = {screenX + width / 2, screenY + height / 2};
            return true;
        }
        return false;
    });
    if (!embedded || !centre) fail("the tray host shows no icon of the program");
    Child xdotool({"/usr/bin/xdotool", "mousemove", std::to_string(centre->first), std::to_string(centre->second),
                   "click", std::to_string(button)},
                  desktop_->environment());
    if (!xdotool.wait(5s)) throw DriveError("xdotool did not finish clicking the tray icon");
    sleepBriefly();
}

AXElement AppDriver::application() {
    if (!application_) throw DriveError("the program is not running");
    // The toolkit connects to the accessibility bus again when the desktop's setting is written,
    // under a new bus name: the program is looked up afresh each time.
    if (std::optional<AXElement> now = accessibility_->application(program_->pid())) application_ = now;
    // If the fresh lookup found nothing, this is still the element known before, so a short gap
    // while the toolkit reconnects does not fail the caller.
    return *application_;
}

// Walks depth first in reading order and leaves the root itself out. Children are pushed in
// reverse so that the first is popped first: for a root holding A (with A1 inside) and B, the
// result is A, A1, B.
std::vector<AXElement> AppDriver::showingDescendants(const AXElement& root) {
    std::vector<AXElement> found;
    std::vector<AXElement> stack;
    std::vector<AXElement> children = root.children(2000);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    // The cap bounds the walk on a huge or ever-growing tree; what was found up to then is
    // returned.
    while (!stack.empty() && found.size() < 20000) {
        AXElement element = stack.back();
        stack.pop_back();
        // Skipping an element here skips its whole subtree, since its children are never pushed.
        if (!element.hasState(ElementState::showing)) continue;
        found.push_back(element);
        children = element.children(2000);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return found;
}

// Takes a snapshot that outlives the element. A property that cannot be read becomes "?", an empty
// name or no states, and without states describe() calls the element insensitive.
Seen AppDriver::seen(const AXElement& element) {
    return {element.role().value_or("?"), element.name().value_or(""), element.states().value_or(ElementStates{})};
}

std::string AppDriver::reading(const AXElement& root) {
    std::string text;
    for (const AXElement& element : showingDescendants(root)) text += describe(seen(element)) + "\n";
    return text;
}

// Looks once, without waiting; find() and waitGone() repeat it. Role and name are both patterns
// for nameMatches(), and of several matches the first in tree order wins. When within is given,
// only that subtree is searched and an open popup elsewhere is ignored.
std::optional<AXElement> AppDriver::lookup(std::string_view role, std::string_view name,
                                           const std::optional<AXElement>& within) {
    for (const AXElement& root : within ? std::vector<AXElement>{*within} : roots()) {
        // The root is tested separately because showingDescendants() returns only what lies below
        // it.
        if (nameMatches(root.role().value_or(""), role) && nameMatches(root.name().value_or(""), name) &&
            root.hasState(ElementState::showing))
            return root;
        for (const AXElement& element : showingDescendants(root)) {
            if (nameMatches(element.role().value_or(""), role) && nameMatches(element.name().value_or(""), name))
                return element;
        }
    }
    return std::nullopt;
}

// Only the latest gain of focus is kept. Losses are ignored because announcedFocus() checks the
// element's present state before using it.
void AppDriver::hear() {
    for (const Bus::StateChange& change : bus_->stateChanges()) {
        if (change.state == "focused" && change.on) focus_ = {change.bus, change.path};
    }
}

std::optional<AXElement> AppDriver::announcedFocus() {
    hear();
    if (!focus_ || !program_) return std::nullopt;
    const AXElement element = accessibility_->element(focus_->first, focus_->second);
    // The match rule names no sender, so the last announcement may come from another program on
    // the desktop.
    if (element.processId() != program_->pid()) return std::nullopt;
    // The element may have lost the focus or vanished since it was announced, so its states are
    // read anew. Returning nullopt lets focused() go on to search the tree.
    const std::optional<ElementStates> states = element.states();
    if (!states || !states->has(ElementState::focused) || !states->has(ElementState::showing)) return std::nullopt;
    // An item view announces its current row; the focus stop is the view, as a Tab round meets it.
    const std::string role = element.role().value_or("");
    if (role == "list item" || role == "tree item" || role == "table cell") {
        const std::optional<AXElement> view = element.parent();
        if (view && view->hasState(ElementState::focused)) return view;
    }
    return element;
}

// Climbs from the element through menu roles and remembers the outermost menu passed. From an item
// in a submenu it goes by way of the submenu and its parent item to the popup menu, then stops at
// the first other role. Twelve levels bound the climb.
std::optional<AXElement> AppDriver::popupOf(const AXElement& element) {
    std::optional<AXElement> menu;
    std::optional<AXElement> at = element;
    for (int level = 0; at && level < 12; ++level) {
        const std::string role = at->role().value_or("");
        if (role == "menu" || role == "popup menu") menu = at;
        else if (role != "menu item" && role != "separator") break;
        at = at->parent();
    }
    if (!menu) return std::nullopt;
    // A menu its parent lists is in the tree already (a menu bar's menus are).
    const std::optional<AXElement> parent = menu->parent();
    if (parent) {
        // Returning such a menu as well would make roots() deliver it twice, once inside its
        // window and once by itself.
        for (const AXElement& child : parent->children(2000)) {
            if (child == *menu) return std::nullopt;
        }
    }
    return menu;
}

std::vector<AXElement> AppDriver::roots() {
    std::vector<AXElement> found = application().children(64);
    if (const std::optional<AXElement> focus = announcedFocus()) {
        // The popup goes in front, so lookup() meets its items before elements of the same name in
        // the windows.
        if (std::optional<AXElement> popup = popupOf(*focus)) found.insert(found.begin(), *popup);
    }
    return found;
}

// Never returns without an element: fail() throws in every case, which is what makes the
// dereference at the end valid.
AXElement AppDriver::find(std::string_view role, std::string_view name, Millis timeout,
                          const std::optional<AXElement>& within) {
    std::optional<AXElement> found;
    waitUntil([&] { return (found = lookup(role, name, within)).has_value(); }, timeout);
    if (!found) fail("no showing " + std::string(role) + " named " + inQuotes(name));
    return *found;
}

// Succeeds at once if the element never appeared, so make sure it was showing before relying on
// this.
void AppDriver::waitGone(std::string_view role, std::string_view name, Millis timeout) {
    if (!waitUntil([&] { return !lookup(role, name); }, timeout))
        fail("the " + std::string(role) + " " + inQuotes(name) + " is still showing");
}

// The name must match exactly, stars included, and the window need not be showing. window()
// inherits both rules.
std::optional<AXElement> AppDriver::topLevel(std::string_view name) {
    for (const AXElement& window : application().children(64)) {
        if (window.name() == name) return window;
    }
    return std::nullopt;
}

AXElement AppDriver::window(std::string_view name, Millis timeout) {
    std::optional<AXElement> found;
    waitUntil([&] { return (found = topLevel(name)).has_value(); }, timeout);
    if (!found) fail("no window named " + inQuotes(name));
    return *found;
}

// Hidden windows are listed too; their states tell them apart.
std::vector<Seen> AppDriver::topLevels() {
    std::vector<Seen> windows;
    for (const AXElement& window : application().children(64)) windows.push_back(seen(window));
    return windows;
}

std::vector<std::string> AppDriver::actions(const AXElement& element) { return bus_->actions(element); }

// Nullopt when the element does not answer for the Value interface or answers with something other
// than a double.
std::optional<double> AppDriver::currentValue(const AXElement& element) {
    return bus_->doubleProperty(element, "org.a11y.atspi.Value", "CurrentValue");
}

std::optional<std::string> AppDriver::valueText(const AXElement& element) {
    return bus_->stringProperty(element, "org.a11y.atspi.Value", "Text");
}

std::optional<std::string> AppDriver::text(const AXElement& element) { return element.text(); }

void AppDriver::act(const AXElement& element, std::string_view action) {
    // The list of offered actions is fetched only after a refusal, to make the failure message
    // useful.
    if (element.doAction(action)) return;
    std::string offered;
    for (const std::string& name : actions(element)) offered += (offered.empty() ? "" : ", ") + name;
    fail("the " + describe(seen(element)) + " has no action " + inQuotes(action) +
         " (it offers: " + (offered.empty() ? "none" : offered) + ")");
}

// The keys go to whatever window holds the X input focus, not to a chosen element. The short sleep
// gives the program time to receive them before the caller looks.
void AppDriver::key(std::string_view keys) {
    Child xdotool({"/usr/bin/xdotool", "key", "--delay", "30", std::string(keys)}, desktop_->environment());
    if (!xdotool.wait(5s)) throw DriveError("xdotool did not finish pressing " + std::string(keys));
    sleepBriefly();
}

void AppDriver::holdKey(std::string_view key, Millis held) {
    // Press and release are separate xdotool runs, so the key stays down between them for the
    // requested time.
    for (const char* step : {"keydown", "keyup"}) {
        Child xdotool({"/usr/bin/xdotool", step, std::string(key)}, desktop_->environment());
        if (!xdotool.wait(5s)) throw DriveError(std::string("xdotool did not finish ") + step + " " + std::string(key));
        // How long a person holds the key: the time is the hold itself.
        if (std::string_view(step) == "keydown") std::this_thread::sleep_for(held);
    }
    sleepBriefly();
}

void AppDriver::click(const AXElement& element, int clicks) {
    const std::optional<Rect> frame = element.readFrame();
    // An element without an area has no centre to aim at, and a click would land on something
    // else.
    if (!frame || frame->width < 1 || frame->height < 1)
        fail("the " + describe(seen(element)) + " has no place on the screen");
    // The cast drops the fraction: x = 100 and width = 51 give 125.5 and so 125, still inside the
    // frame.
    const std::string x = std::to_string(static_cast<int>(frame->x + frame->width / 2));
    const std::string y = std::to_string(static_cast<int>(frame->y + frame->height / 2));
    // A double click's clicks come well within the desktop's double-click time.
    Child xdotool({"/usr/bin/xdotool", "mousemove", "--sync", x, y, "click", "--repeat", std::to_string(clicks),
                   "--delay", "60", "1"},
                  desktop_->environment());
    if (!xdotool.wait(5s)) throw DriveError("xdotool did not finish clicking the " + describe(seen(element)));
    sleepBriefly();
}

void AppDriver::type(std::string_view text, Millis pause) {
    Child xdotool({"/usr/bin/xdotool", "type", "--delay", std::to_string(pause.count()), std::string(text)},
                  desktop_->environment());
    // The limit grows with the text: 200 characters at a pause of 50 ms get 20 s + 10 s = 30 s.
    // The size is in bytes, so non-ASCII text only gets more time.
    if (!xdotool.wait(20s + pause * static_cast<int>(text.size()))) throw DriveError("xdotool did not finish typing");
    sleepBriefly();
}

// Pauses for 60 ms. It is no guarantee that the program has reacted, so callers still have to poll
// for the result.
void AppDriver::sleepBriefly() {
    struct timespec pause {
        0, 60'000'000
    };
    ::nanosleep(&pause, nullptr);
}

std::optional<AXElement> AppDriver::focused(Millis timeout) {
    std::optional<AXElement> found;
    // The announced focus is preferred, and the tree is searched only when that gives nothing, for
    // instance when no announcement has come in since launch() cleared focus_.
    waitUntil([&] { return (found = announcedFocus()) || (found = focusInTree()); }, timeout);
    return found;
}

std::optional<AXElement> AppDriver::focusInTree() {
    // Each window keeps the focused state of its own focus widget: the focus is the one in the
    // active window.
    for (const AXElement& window : application().children(64)) {
        if (!window.hasState(ElementState::active)) continue;
        for (const AXElement& element : showingDescendants(window)) {
            if (!element.hasState(ElementState::focused)) continue;
            // An item view's current row keeps its focused state after the view lost the focus:
            // it counts only inside a focused view. A list of widgets, each row a control of its
            // own, takes no focus itself: its rows count as they are.
            const std::string role = element.role().value_or("");
            if (role == "list item" || role == "tree item" || role == "table cell") {
                const std::optional<AXElement> view = element.parent();
                if (!view) continue;
                if (view->hasState(ElementState::focusable) && !view->hasState(ElementState::focused)) continue;
            }
            return element;
        }
    }
    return std::nullopt;
}

Seen AppDriver::focusedSeen(Millis timeout) {
    std::optional<AXElement> element = focused(timeout);
    if (!element) fail("no element has the keyboard focus");
    return seen(*element);
}

// Empty both when nothing has the focus and when the focused element has no name.
std::string AppDriver::focusedNameNow() {
    const std::optional<AXElement> element = focused(Millis(0));
    return element ? seen(*element).name : std::string();
}

// Waits for a focus that differs from the given one; with no given element, any focus will do.
// When time runs out it returns the last reading, which may be the old element or nullopt, so the
// caller has to tell these apart.
std::optional<AXElement> AppDriver::focusOff(const std::optional<AXElement>& from, Millis bound) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::duration answered{};
    std::optional<AXElement> now;
    while (answered < bound && Clock::now() - start < guarded(patience)) {
        const Clock::time_point asked = Clock::now();
        now = focused(Millis(0));
        if (now && !(from && *now == *from)) return now;
        sleepBriefly();
        // Only rounds in which a focus could be read use up the bound. With a bound of 1500 ms and
        // rounds of 100 ms, fifteen readings of the old element end the wait, while rounds without
        // an answer add nothing and are limited by the overall patience alone.
        if (now) answered += Clock::now() - asked;
    }
    return now;
}

Seen AppDriver::moveFocus(std::string_view keys) {
    // Has to be read before the key is sent; afterwards there would be nothing to compare the new
    // focus with.
    const std::optional<AXElement> before = focused(Millis(500));
    key(keys);
    // A focus that stays put is no failure: after the wait the same element is returned.
    const std::optional<AXElement> after = focusOff(before, Millis(2000));
    if (!after) fail("after " + std::string(keys) + " no element has the keyboard focus");
    return seen(*after);
}

// Lists the stops without the starting element: from A in a round of A, B, C it returns B, C. From
// a title outside the round it returns A, B, C and closes when A comes up again. A result as long
// as the limit means that the round was not seen to close.
std::vector<Seen> AppDriver::tabRound(std::size_t limit) {
    std::vector<Seen> stops;
    const std::optional<AXElement> start = focused();
    if (!start) fail("no element has the keyboard focus to start a Tab round from");
    AXElement previous = *start;  // read before the key: after it the focus may have moved already
    std::optional<AXElement> first;
    for (std::size_t i = 0; i < limit; ++i) {
        key("Tab");
        const std::optional<AXElement> now = focusOff(previous, Millis(1500));
        if (!now) fail("after Tab no element has the keyboard focus");
        // The round is closed back at the start, or at its first stop when it started on an
        // element Tab does not stop at (a title that took the focus to be read).
        if (*now == *start || (first && *now == *first)) return stops;
        if (!first) first = *now;
        stops.push_back(seen(*now));
        previous = *now;
    }
    return stops;
}

// Checks the present focus before pressing anything, so being there already costs no Tab; after
// that up to limit Tabs are sent. The role must match exactly, while the name may be a pattern.
AXElement AppDriver::tabTo(std::string_view role, std::string_view name, std::size_t limit) {
    std::string passed;
    std::optional<AXElement> last;
    int stuck = 0;
    for (std::size_t i = 0; i <= limit && stuck < 3; ++i) {
        if (std::optional<AXElement> now = focused(Millis(i == 0 ? 500 : 1500))) {
            const Seen stop = seen(*now);
            if (stop.role == role && nameMatches(stop.name, name)) return *now;
            passed += "\n  " + describe(stop);
            // Counts repeated sightings of one element. The first gives 0 and three more give 3,
            // which ends the loop instead of pressing Tab to the limit against a focus that does
            // not move.
            stuck = last && *last == *now ? stuck + 1 : 0;
            last = now;
        }
        if (i < limit) moveFocus("Tab");
    }
    fail("Tab never reached the " + std::string(role) + " " + inQuotes(name) + "; the stops were:" + passed);
}

std::string AppDriver::tree() {
    if (!application_) return "(the program is not running)\n";
    application();
    std::ostringstream out;
    std::size_t lines = 0;
    struct Item {
        AXElement element;
        int depth;
    };
    for (const AXElement& window : roots()) {
        const Seen top = seen(window);
        const bool showing = top.states.has(ElementState::showing);
        out << describe(top) << (showing ? "" : " (not showing)") << "\n";
        // A hidden window gets its own line only; its contents are left out.
        if (!showing) continue;
        std::vector<Item> stack;
        std::vector<AXElement> children = window.children(2000);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, 1});
        while (!stack.empty()) {
            Item item = stack.back();
            stack.pop_back();
            const Seen one = seen(item.element);
            if (!one.states.has(ElementState::showing)) continue;
            // The count runs on across all windows, and their own lines are not included. The
            // 501st element becomes the dots and ends the whole dump, later windows too.
            if (++lines > treeLineLimit) {
                out << "  ...\n";
                return out.str();
            }
            out << std::string(2 * item.depth, ' ') << describe(one) << "\n";
            children = item.element.children(2000);
            for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, item.depth + 1});
        }
    }
    return out.str();
}

std::filesystem::path AppDriver::screenshot(const std::string& name) {
    const std::filesystem::path file = screenshotFolder() / (name + ".png");
    desktop_->saveScreen(file);
    return file;
}

// Always throws. A program that has ended has no tree left to read, so its log alone is attached.
void AppDriver::fail(const std::string& what) {
    if (program_ && !program_->running()) throw DriveError(what + "\nThe program has ended; its log:\n" + programLog());
    std::string shown;
    // A second error while the tree is being read must not replace the failure being reported.
    try {
        shown = tree();
    } catch (const DriveError&) {
        shown = "(no tree)";
    }
    throw DriveError(what + "\nThe program's accessibility tree (showing elements):\n" + shown + "\nIts log:\n" +
                     programLog());
}

// Puts the focus on the sidebar list and types the section's name, relying on the list's search by
// typing to move to that row. It then waits until the row reads as selected, so the caller can go
// on in that section.
void openSection(AppDriver& app, const std::string& section) {
    app.tabTo("list", "Sidebar");
    app.type(section);
    if (!AppDriver::waitUntil([&] {
            const std::optional<AXElement> row = app.lookup("list item", section);
            return row && row->hasState(ElementState::selected);
        }))
        app.fail("the sidebar did not move to " + section);
}

int welcomeStep(AppDriver& app) {
    const std::optional<AXElement> window = app.topLevel("Welcome to Vandrel");
    if (!window) return 0;
    for (const AXElement& element : app.showingDescendants(*window)) {
        const std::string name = element.name().value_or("");
        // For "Step 3 of 6" the offset 5 skips "Step ", and atoi reads the 3 and stops at the
        // space. The result 0 means that the window or a showing step label is absent.
        if (name.starts_with("Step ") && name.ends_with(" of 6")) return std::atoi(name.c_str() + 5);
    }
    return 0;
}

}  // namespace vandrel::testing
