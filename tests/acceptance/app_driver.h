#pragma once

// Drives the real program the way a person with a keyboard and a screen reader does: a private
// desktop (Xvfb, a session bus, the accessibility bus, openbox), the real `vandrel` on it with a
// home folder of its own, controls found only by their role and accessible name in the program's
// accessibility tree, the focus followed as the program announces it (its state-changed events,
// which a screen reader listens to as well), keys typed through xdotool, actions done through the
// accessibility bus, and results read from the files on disk. The program gets nothing a user's
// copy would not have.
//
// Every step that cannot do what it was asked throws a DriveError whose message says what was
// looked for and shows the program's tree at that moment, so a failing scenario reads as the
// screen a screen reader user would have met.

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/accessibility/ax_element.h"
#include "tests/support/wait_until.h"

namespace vandrel {
class LiveAccessibility;
}

namespace vandrel::testing {

class LiveDesktop;
class Child;

struct DriveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a screen reader says of one element: its role, its name and the states read with them.
struct Seen {
    std::string role;
    std::string name;
    ElementStates states;

    bool operator==(const Seen&) const = default;
};
std::string describe(const Seen& seen);  // e.g. `check box "Smaller, on" [focused checked]`

// Names as the finders take them: "" is any name, a pattern with '*' a shell pattern
// ("More actions*", "*, on"), anything else the name itself.
bool nameMatches(std::string_view name, std::string_view wanted);

// The main window's title for a page: a taskbar and the window switcher show a window by its title alone.
inline std::string mainWindowTitle(std::string_view page) { return std::string(page) + " \u2014 Vandrel"; }

class AppDriver {
public:
    using Millis = std::chrono::milliseconds;
    static constexpr Millis patience{15000};

    // `screen` as Xvfb takes it: width x height x depth.
    explicit AppDriver(const std::string& screen = "1280x1024x24");
    ~AppDriver();
    AppDriver(const AppDriver&) = delete;
    AppDriver& operator=(const AppDriver&) = delete;

    // Empty when the desktop is up; else what is missing or did not start.
    std::string unavailable() const;
    // The environment of a program started on the private desktop.
    std::map<std::string, std::string> desktopEnvironment() const;
    // The program's log (its standard error) as written so far.
    std::string programLog() const;

    // The program's own home folder; it stays across restarts of one driver.
    const std::filesystem::path& home() const { return home_; }
    // Empties the home folder: the next start is a first start.
    void freshHome();
    std::filesystem::path settingsFile() const;
    // Writes the settings of a user who went through the welcome window before.
    void welcomed();
    std::filesystem::path screenshotFolder() const;

    // Switches the desktop's accessibility setting, as its settings program does. The tree stays
    // readable either way (the program is started with its accessibility always on).
    void setDesktopAccessibility(bool on);
    // Starts `vandrel` with extra environment entries and command-line arguments (files to open,
    // as a file manager passes them) and waits until its accessibility tree shows a window.
    void start(const std::map<std::string, std::string>& extra = {}, const std::vector<std::string>& arguments = {});
    // Starts `vandrel` again beside the running copy, as a file manager or a shell does, and waits
    // for that start to hand its request over and end: its exit code, or none when it did not end.
    std::optional<int> startAgain(const std::vector<std::string>& arguments, Millis timeout = patience);
    // Starts `vandrel` as a tray host's desktop has it, with no window to show at first: waits
    // until it is in the accessibility tree.
    void startInTray();
    // Starts `vandrel --background`, as the browser helper and the autostart entry do: no window to
    // show; waits until it is in the accessibility tree.
    void startInBackground();
    // Whether the program is still running.
    bool running();
    // The running program's process id, 0 before a start.
    int processId() const;
    // Waits for the program to end by itself; false on time-out.
    bool waitForExit(Millis timeout = patience);
    // Ends the program as logging out does (SIGTERM) and waits for it.
    void stop();

    // Starts a tray host on the desktop (`trayer`, a panel's notification area of its own) and
    // waits for it to take the tray; empty when it did, else why not.
    std::string startTrayHost();
    void stopTrayHost();
    // Clicks the program's icon in the tray host: button 1 is the left button, 3 the right.
    void clickTrayIcon(int button);

    // --- finding ---------------------------------------------------------------------------------
    // The first showing element, depth first, whose role and name match (nameMatches: "*" is any
    // role). The program's windows are searched, and the popup menu the focus is in.
    std::optional<AXElement> lookup(std::string_view role, std::string_view name,
                                    const std::optional<AXElement>& within = std::nullopt);
    // As lookup, waiting up to `timeout`; throws with the tree when nothing appears.
    AXElement find(std::string_view role, std::string_view name, Millis timeout = patience,
                   const std::optional<AXElement>& within = std::nullopt);
    // Waits until no showing element has this role and name.
    void waitGone(std::string_view role, std::string_view name, Millis timeout = patience);
    // A top-level window of the program by its name, showing or not.
    std::optional<AXElement> topLevel(std::string_view name);
    // As topLevel, waiting up to `timeout`: a program busy starting can leave a read unanswered.
    // Throws with the tree when no such window appears.
    AXElement window(std::string_view name, Millis timeout = patience);
    std::vector<Seen> topLevels();
    // Every showing element below `root`, depth first.
    std::vector<AXElement> showingDescendants(const AXElement& root);

    Seen seen(const AXElement& element);
    // Everything a screen reader could read below `root` now, as one text: it changes when the
    // screen does.
    std::string reading(const AXElement& root);
    std::vector<std::string> actions(const AXElement& element);
    // The Value interface: the number, and its text where the toolkit gives one.
    std::optional<double> currentValue(const AXElement& element);
    std::optional<std::string> valueText(const AXElement& element);
    std::optional<std::string> text(const AXElement& element);

    // --- acting ----------------------------------------------------------------------------------
    // Does the named action ("Press", "Toggle", "SetFocus"...); throws, naming the ones offered,
    // when the element has no such action.
    void act(const AXElement& element, std::string_view action);
    // Keys as xdotool names them: "Tab", "shift+Tab", "space", "Return", "Escape", "ctrl+q".
    void key(std::string_view keys);
    // Holds the key down for `held`, the window system repeating it meanwhile as a held key repeats,
    // then lets it go.
    void holdKey(std::string_view key, Millis held);
    // Moves the pointer to the middle of the element on the screen and clicks the left button
    // `clicks` times as quickly as a person does (2: a double click).
    void click(const AXElement& element, int clicks = 1);
    // Types `text` a key every `pause`: a person types about one every 150 ms.
    void type(std::string_view text, Millis pause = Millis(20));
    // The focused element of the program, waiting up to `timeout` for one: the element it last
    // announced as focused (for an item view, the view), else the focused one the tree shows. A
    // program starved of the processor on a busy machine answers nothing for seconds, which reads as
    // no focus: the wait is a whole patience.
    std::optional<AXElement> focused(Millis timeout = patience);
    Seen focusedSeen(Millis timeout = patience);
    // The name of the focused element as the program answers now, "" when none: for a wait of its
    // own, which a busy program's silence must not cut short.
    std::string focusedNameNow();
    // Presses the key and waits until focus has moved off the element it was on.
    Seen moveFocus(std::string_view keys);
    // Tabs until the focus comes back to where it started, or to its first stop (or `limit` stops):
    // every stop on the way, starting with the one after the focus now.
    std::vector<Seen> tabRound(std::size_t limit = 60);
    // Presses Tab until the focus is on this role and name; throws with the stops passed.
    AXElement tabTo(std::string_view role, std::string_view name, std::size_t limit = 60);

    // --- showing ---------------------------------------------------------------------------------
    // The program's tree, showing elements only (every top level, shown or not, as a heading).
    std::string tree();
    // Saves the whole screen as a PNG under the screenshot folder.
    std::filesystem::path screenshot(const std::string& name);
    // Throws "<what>" followed by the tree.
    [[noreturn]] void fail(const std::string& what);

    // Waits until `condition` holds; false on time-out.
    template <class Condition>
    static bool waitUntil(Condition condition, Millis timeout = patience);

private:
    // The focus once it is off `from` (from nowhere: once there is one); still on `from` once the
    // program has answered for `bound` without moving it. A starved program's silence is not
    // counted, up to a whole patience.
    std::optional<AXElement> focusOff(const std::optional<AXElement>& from, Millis bound);

    struct Bus;
    // The environment the program runs in, with `extra` entries.
    std::map<std::string, std::string> programEnvironment(const std::map<std::string, std::string>& extra) const;
    void launch(const std::map<std::string, std::string>& extra, const std::vector<std::string>& arguments,
                bool showsWindow);
    AXElement application();
    void sleepBriefly();
    // Takes what the program announced since last time: where the focus went.
    void hear();
    // The element the program last announced as focused, while it still has the focus.
    std::optional<AXElement> announcedFocus();
    // The focus found by reading the tree, for a program that announced none yet.
    std::optional<AXElement> focusInTree();
    // The program's windows, and the popup menu the focus is in. The toolkit leaves its popups
    // out of the application's children (a menu names its button as its parent, but the button
    // does not list it), so a screen reader reaches a menu by its focused item, and so does this.
    std::vector<AXElement> roots();
    std::optional<AXElement> popupOf(const AXElement& element);

    std::unique_ptr<LiveDesktop> desktop_;
    std::unique_ptr<LiveAccessibility> accessibility_;
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<Child> program_;
    std::unique_ptr<Child> trayHost_;
    std::optional<AXElement> application_;
    std::optional<std::pair<std::string, std::string>> focus_;  // bus and path, as announced
    std::filesystem::path home_;
    std::string error_;
};

template <class Condition>
bool AppDriver::waitUntil(Condition condition, Millis timeout) {
    return testing::waitUntil(condition, timeout);
}

// Moves the main window's sidebar to a section by keyboard: the list takes the focus, then the
// section's name typed finds its row.
void openSection(AppDriver& app, const std::string& section);

// The welcome window's position in its steps ("Step 2 of 6"), read from its progress dots; 0
// without the window.
int welcomeStep(AppDriver& app);

}  // namespace vandrel::testing
