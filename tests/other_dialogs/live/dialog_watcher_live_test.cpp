// The watcher and the hand-off against zenity's real GTK file chooser on a private X11 desktop.

#include "other_dialogs/dialog_watcher.h"
#include "other_dialogs/open_dialog.h"
#include "platform/accessibility/live_accessibility.h"
#include "platform/async/serial_queue.h"
#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/wait_until.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::LiveDesktop;
using testing::ScopedVariable;
using testing::setAccessibilityEnabled;

// Events as they arrive on the accessibility queue, described, and the moves whole.
class EventLog {
public:
    // The three vectors grow together under one lock and nothing is removed, so an index once
    // given out stays valid for the life of the log.
    void add(const DialogWatcher::Event& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(describe(event));
        // `raw_` gets its entry in step with `events_`: an index found by text in `waitFor` also
        // fits `waitForSelection` and `selectionsFrom`.
        raw_.push_back(event);
        // Moves have a numbering of their own: with ten events logged, two of them moves, the next
        // move has index 2 here. Pair `movesFrom` with `moveCount`, not with `size`.
        if (const auto* moved = std::get_if<DialogWatcher::Moved>(&event)) moves_.push_back(*moved);
        changed_.notify_all();
    }
    // Waits for a selection after position `from` that `matches`; gives its index.
    std::optional<std::size_t> waitForSelection(const std::function<bool(const DialogSelection&)>& matches,
                                                std::size_t from, std::chrono::milliseconds timeout) {
        // `matches` runs with the lock held, so it must not call back into this log.
        std::unique_lock lock(mutex_);
        std::optional<std::size_t> found;
        // The predicate is tested before any waiting, so a selection that is already logged is
        // found too. Position `from` itself is looked at: a caller that took `size()` as 5 before
        // acting starts with index 5, the first event that came afterwards.
        changed_.wait_for(lock, testing::guarded(timeout), [&] {
            for (std::size_t i = from; i < raw_.size(); ++i) {
                const auto* selection = std::get_if<DialogWatcher::Selection>(&raw_[i]);
                if (selection && matches(selection->selection)) {
                    found = i;
                    return true;
                }
            }
            return false;
        });
        // Still empty when the time ran out.
        return found;
    }
    // The selections told from position `from` on.
    std::vector<DialogSelection> selectionsFrom(std::size_t from) {
        std::lock_guard lock(mutex_);
        std::vector<DialogSelection> selections;
        // A `from` at or past the end gives an empty list.
        for (std::size_t i = from; i < raw_.size(); ++i) {
            if (const auto* selection = std::get_if<DialogWatcher::Selection>(&raw_[i]))
                selections.push_back(selection->selection);
        }
        return selections;
    }
    // The moves announced from the `from`th on.
    std::vector<DialogWatcher::Moved> movesFrom(std::size_t from) {
        std::lock_guard lock(mutex_);
        // Checked before the iterator arithmetic below, which would be undefined for a `from` past
        // the end.
        if (from >= moves_.size()) return {};
        return {moves_.begin() + static_cast<std::ptrdiff_t>(from), moves_.end()};
    }
    std::size_t moveCount() {
        std::lock_guard lock(mutex_);
        return moves_.size();
    }
    // Waits for an event starting with `prefix` after position `from`; gives its index.
    std::optional<std::size_t> waitFor(const std::string& prefix, std::size_t from = 0,
                                       std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        std::optional<std::size_t> found;
        // Each wake scans again from `from`, so the earliest match wins even if several events
        // arrived since the last look.
        changed_.wait_for(lock, testing::guarded(timeout), [&] {
            for (std::size_t i = from; i < events_.size(); ++i) {
                // The prefix must stand at the very start, so "attached(" finds an attach with
                // whatever name and frame follow, but not "detached(".
                if (events_[i].starts_with(prefix)) {
                    found = i;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::vector<std::string> all() {
        // The result is a copy made under the lock, so a caller can index into it while the queue
        // goes on adding events.
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }
    std::string text() {
        std::string joined;
        // Goes through `all()` and takes no lock here: `mutex_` is not recursive, so holding it
        // around that call would deadlock.
        for (const std::string& event : all()) joined += event + "\n";
        return joined;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<DialogWatcher::Event> raw_;
    std::vector<DialogWatcher::Moved> moves_;
};

// Calls counted as they come from another thread, and waited for.
class Notices {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // Whether more than `seen` came within the timeout.
    bool waitPast(int seen, std::chrono::milliseconds timeout = 20s) {
        std::unique_lock lock(mutex_);
        // A count is compared, not a flag waited for, so a notice that came between the caller's
        // `count()` and this call is not lost. With `seen` 3 and the count already 4, this returns
        // true at once.
        return changed_.wait_for(lock, testing::guarded(timeout), [&] { return count_ > seen; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Counts what is posted, and posts it.
class CountingPoster final : public InputPoster {
public:
    explicit CountingPoster(LiveAccessibility& desktop) : live_(desktop) {}
    bool postChord(KeyChord chord) override {
        // Counted before it is passed on, so a post that fails counts as well. A test that finds 0
        // here knows that none was even tried.
        ++posted;
        return live_.postChord(chord);
    }
    bool typeCharacter(char32_t character) override {
        ++posted;
        return live_.typeCharacter(character);
    }
    // Atomic, because posting is done from the watcher's queue while the test reads the number on
    // its own thread.
    std::atomic<int> posted{0};

private:
    // Built on the same `LiveAccessibility` that the backend wraps, which has to outlive this
    // poster.
    LiveInputPoster live_;
};

// The live desktop with one hook: something to do right after the path is set.
class HookedBackend final : public AccessibilityBackend {
public:
    // Public, so that `Watching` can build its poster directly on the live desktop, past the hooks
    // below.
    LiveAccessibility live;
    // Empty unless a test sets it. It runs on the thread that called `setText`, and that call does
    // not return until it is done.
    std::function<void()> afterSetText;
    // A list that reports its selection only as selected children.
    std::atomic<bool> withoutSelectedRows{false};
    // Programs that do not tell their names yet, as a program busy starting up does not.
    std::atomic<bool> namelessApplications{false};

    AccessibilityReason availability() override { return live.availability(); }
    void requestPermission() override { live.requestPermission(); }
    void start() override { live.start(); }
    std::optional<ActiveWindow> activeWindow() override { return live.activeWindow(); }
    pid_t inputFocusProcess() override { return live.inputFocusProcess(); }
    bool activateWindow(pid_t pid, const std::string& title) override { return live.activateWindow(pid, title); }
    // The window system's watches made, and what they told.
    std::atomic<int> windowWatches{0};
    Notices windowNotices;
    std::unique_ptr<WindowWatch> watchWindow(pid_t pid, const Rect& frame, std::function<void()> changed) override {
        // The notice is counted before it is passed on, so a test sees it whatever the watcher
        // then makes of it. The callback holds `this`, so the watch must be gone before this
        // backend is.
        std::unique_ptr<WindowWatch> watch = live.watchWindow(pid, frame, [this, changed] {
            windowNotices.add();
            changed();
        });
        // A null result is not counted: the number is of watches really made.
        if (watch) ++windowWatches;
        return watch;
    }
    std::optional<AXElement> application(pid_t pid) override {
        std::optional<AXElement> found = rebound(live.application(pid));
        // The key is remembered so that `name` can tell a program from its windows and controls.
        if (found) applications_.insert(found->key());
        return found;
    }
    std::optional<std::string> role(const ElementRef& e) override { return live.role(e); }
    std::optional<std::string> name(const ElementRef& e) override {
        // The answer is an empty name, not a missing one. Elements that did not come from
        // `application` keep their real names, so the dialog's own controls are read as usual.
        if (namelessApplications && applications_.contains(e.key())) return "";
        return live.name(e);
    }
    std::optional<std::string> description(const ElementRef& e) override { return live.description(e); }
    std::optional<ElementStates> states(const ElementRef& e) override { return live.states(e); }
    std::vector<AXElement> children(const ElementRef& e, std::size_t max) override {
        // Children must be rebound before they are handed out. Left bound to the live backend,
        // they would send their own reads straight there, and the switches and hooks here would no
        // longer apply further down the tree.
        return rebound(live.children(e, max));
    }
    std::optional<AXElement> parent(const ElementRef& e) override { return rebound(live.parent(e)); }
    std::optional<pid_t> processId(const ElementRef& e) override { return live.processId(e); }
    std::optional<Rect> extents(const ElementRef& e) override { return live.extents(e); }
    std::optional<std::vector<AXElement>> rows(const ElementRef& e, std::size_t max) override {
        auto found = live.rows(e, max);
        // A missing answer stays missing and does not turn into an empty list, which would mean a
        // table without rows.
        return found ? std::optional(rebound(*found)) : std::nullopt;
    }
    std::optional<AXElement> rowAt(const ElementRef& e, std::size_t row) override {
        return rebound(live.rowAt(e, row));
    }
    std::optional<std::size_t> columnCount(const ElementRef& e) override { return live.columnCount(e); }
    std::optional<std::vector<std::size_t>> selectedRowIndices(const ElementRef& e) override {
        // No answer at all, as opposed to an empty list, which would claim that nothing is
        // selected.
        if (withoutSelectedRows) return std::nullopt;
        return live.selectedRowIndices(e);
    }
    bool selectRow(const ElementRef& e, std::size_t row) override { return live.selectRow(e, row); }
    std::size_t selectedChildCount(const ElementRef& e) override { return live.selectedChildCount(e); }
    std::vector<AXElement> selectedChildren(const ElementRef& e) override { return rebound(live.selectedChildren(e)); }
    std::optional<std::size_t> rowIndexOf(const ElementRef& table, const ElementRef& cell) override {
        return live.rowIndexOf(table, cell);
    }
    std::optional<std::string> text(const ElementRef& e) override { return live.text(e); }
    bool setText(const ElementRef& e, const std::string& text) override {
        // The result is kept before the hook runs, so the caller gets what the live call said even
        // if the hook has ended the program since.
        bool done = live.setText(e, text);
        if (afterSetText) afterSetText();
        return done;
    }
    bool doAction(const ElementRef& e, std::string_view action) override { return live.doAction(e, action); }
    std::optional<AXElement> focusedElement(const ElementRef& root) override {
        return rebound(live.focusedElement(root));
    }
    std::vector<std::optional<std::string>> names(const std::vector<AXElement>& elements) override {
        return live.names(elements);
    }
    std::vector<std::optional<std::string>> descriptions(const std::vector<AXElement>& elements) override {
        return live.descriptions(elements);
    }
    std::vector<std::optional<std::vector<AXElement>>> childrenOfEach(const std::vector<AXElement>& elements,
                                                                      std::size_t max) override {
        std::vector<std::optional<std::vector<AXElement>>> found = live.childrenOfEach(elements, max);
        for (std::optional<std::vector<AXElement>>& children : found) {
            // An element whose children could not be read keeps its empty entry, so the lists stay
            // in step with `elements`.
            if (children) children = rebound(*children);
        }
        return found;
    }
    std::vector<std::optional<AXElement>> rowsAt(const ElementRef& table,
                                                 const std::vector<std::size_t>& rows) override {
        std::vector<std::optional<AXElement>> found;
        // Empty answers are pushed as well: dropping one would shift the later cells onto the
        // wrong rows.
        for (std::optional<AXElement>& cell : live.rowsAt(table, rows)) found.push_back(rebound(std::move(cell)));
        return found;
    }

private:
    std::set<std::string> applications_;  // read on the accessibility queue only
    // Handles made by the live backend, pointed back at this one.
    std::optional<AXElement> rebound(std::optional<AXElement> element) {
        if (!element) return std::nullopt;
        // The new element shares the old one's `ElementRef` handle. It still stands for the same
        // object under the same key, and only the backend it asks is another.
        return AXElement(*this, std::shared_ptr<const ElementRef>(element->refHandle()));
    }
    std::vector<AXElement> rebound(const std::vector<AXElement>& elements) {
        std::vector<AXElement> result;
        // Safe to dereference, because `rebound` gives nothing only when it is given nothing.
        for (const AXElement& element : elements) result.push_back(*rebound(element));
        return result;
    }
};

// A watcher on its own accessibility queue over the live desktop.
struct Watching {
    // The order of these members matters. The poster is built from `backend.live`, so the backend
    // comes before it, and as members are destroyed in reverse, the queue, declared first, goes
    // last.
    SerialQueue queue{"app.vandrel.accessibility"};
    HookedBackend backend;
    CountingPoster poster{backend.live};
    EventLog log;
    std::shared_ptr<DialogWatcher> watcher;

    explicit Watching(const std::filesystem::path& home) {
        DialogWatcher::Environment environment{queue, backend, poster};
        // The test's home and its Pictures folder are the only places the watcher is given, so
        // nothing here depends on the folders of whoever runs the tests.
        environment.places = {home, home / "Pictures"};
        watcher = DialogWatcher::make(std::move(environment), AppExclusions::standard(),
                                      [this](const DialogWatcher::Event& event) { log.add(event); });
        // The watcher is started on the queue and the constructor does not wait for it. Tests
        // therefore wait for a first event in the log before they expect anything.
        queue.post([this] { watcher->start(); });
    }
    ~Watching() {
        // The watcher is stopped and its reference dropped on the queue it works on, and `sync`
        // waits for that. The queue is stopped next, while the backend, the poster and the log
        // that its work refers to still exist.
        queue.sync([this] {
            watcher->stop();
            watcher.reset();
        });
        queue.stop();
    }
    HandoffOutcome handOff(const std::filesystem::path& file, bool mayFocus) {
        std::promise<HandoffOutcome> outcome;
        // The watcher must be called on its queue and reports through a callback. The promise
        // carries that result back to the test's thread, which blocks on the future.
        queue.post(
            [&] { watcher->handOff(file, mayFocus, [&](HandoffOutcome result) { outcome.set_value(result); }); });
        std::future<HandoffOutcome> future = outcome.get_future();
        // A hand-off that has not reported in time comes back as `leftForUser` with
        // `Problem::none`. The test that kills the dialog midway compares with that value to tell
        // an ended hand-off from one that hangs.
        if (future.wait_for(testing::guarded(20s)) != std::future_status::ready)
            return HandoffOutcome::leftForUser(HandoffOutcome::Problem::none);
        return future.get();
    }
    AccessibilityReason reason() {
        AccessibilityReason reason{};
        // Asked on the queue, as the watcher's state changes there, and waited for, so the answer
        // covers work posted earlier.
        queue.sync([&] { reason = watcher->reason(); });
        return reason;
    }
};

// A window of this test, to stand in front of the dialog and notice keys sent to it.
class OwnWindow {
public:
    OwnWindow() {
        display_ = XOpenDisplay(nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 50, 50, 300, 200, 0, 0, 0);
        // Without `KeyPressMask` the server would not send this client its key events, and
        // `keyPresses` would stay 0 whatever was typed into the window.
        XSelectInput(display_, window_, KeyPressMask | FocusChangeMask);
        // A `long`, although the property has format 32: Xlib takes and returns such data as an
        // array of longs, even where a long has 64 bits.
        const long pid = ::getpid();
        XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XStoreName(display_, window_, "vandrel test window");
        XMapRaised(display_, window_);
        // Sends the buffered requests and waits until the server has handled them. The window
        // manager may still map and focus the window later, so callers poll `isActive`.
        XSync(display_, False);
    }
    ~OwnWindow() {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }
    // Asks the window manager to activate the window instead of seizing the input focus. The
    // request may be carried out after this returns.
    void activate() {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window_;
        event.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        // The source of the request, 2 for a pager or other direct user action. A window manager
        // may refuse an ordinary program's request so as not to steal the focus.
        event.xclient.data.l[0] = 2;
        // Sent to the root window with the two substructure masks, which is where and how a window
        // manager listens for such requests. Sent to the window itself, the message would merely
        // come back to this client.
        XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XSync(display_, False);
    }
    bool isActive() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Asks for a single value, the id of the active window. The order of the tests matters:
        // `data` is read only after the call succeeded and gave exactly one item.
        bool active = XGetWindowProperty(display_, DefaultRootWindow(display_),
                                         XInternAtom(display_, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                                         &type, &format, &count, &after, &data) == Success &&
                      count == 1 && *reinterpret_cast<unsigned long*>(data) == window_;
        if (data) XFree(data);
        return active;
    }
    int keyPresses() {
        // The round trip brings in the events the server has sent so far. Without it, a key press
        // still on its way would be missed and a check for 0 could pass too early.
        XSync(display_, False);
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            // Events are taken off the queue for good, so the total is kept in the member: two
            // presses now and one later give 2 and then 3. Focus changes are read and dropped.
            if (event.type == KeyPress) ++keyPresses_;
        }
        return keyPresses_;
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    int keyPresses_ = 0;
};

// The frame the window manager put around a process's window, on the root.
std::optional<Rect> windowOf(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    std::optional<Rect> result;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom clients = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    // The length is counted in 32-bit units, so up to 1024 windows are read.
    if (XGetWindowProperty(display, DefaultRootWindow(display), clients, 0, 1024, False, XA_WINDOW, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        // Stops at the first window that belongs to the process, so a program with several windows
        // gives the frame of just one.
        for (unsigned long i = 0; i < count && !result; ++i) {
            // Format 32 data is stored as unsigned longs, so the list is indexed as such and not
            // as 32-bit integers.
            Window window = reinterpret_cast<unsigned long*>(data)[i];
            unsigned char* pidData = nullptr;
            unsigned long pidCount = 0;
            // Uses a count and a buffer of its own, because `count` and `data` still drive the
            // loop. A window without the property gives no item and is passed over.
            if (XGetWindowProperty(display, window, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &pidCount, &after,
                                   &pidData) == Success &&
                pidData && pidCount == 1 &&
                *reinterpret_cast<unsigned long*>(pidData) == static_cast<unsigned long>(pid)) {
                // Up to the child of the root: the window manager's frame.
                Window frame = window;
                // For a window placed directly in its frame, the first turn finds the frame as
                // parent and climbs to it, and the second finds the root as parent and stops. A
                // window without a frame stops in the first turn and stands for itself. The limit
                // of 8 bounds the climb.
                for (int depth = 0; depth < 8; ++depth) {
                    Window root = 0, parent = 0;
                    Window* children = nullptr;
                    unsigned int childCount = 0;
                    if (!XQueryTree(display, frame, &root, &parent, &children, &childCount)) break;
                    // The list of children is not used, but Xlib allocates it and the caller has
                    // to free it.
                    if (children) XFree(children);
                    if (parent == root) break;
                    frame = parent;
                }
                Window root = 0;
                int x = 0, y = 0;
                unsigned int width = 0, height = 0, border = 0, depth = 0;
                // The position is relative to the parent, and the climb ended at a child of the
                // root, so `x` and `y` are root coordinates.
                XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth);
                // X leaves the border out of a window's size, so it is added on both sides: a
                // width of 800 with a border of 1 takes up 802.
                result = Rect{double(x), double(y), double(width + 2 * border), double(height + 2 * border)};
            }
            if (pidData) XFree(pidData);
        }
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return result;
}

// Does `change` to each top-level window of a process, as its program or a pager asks the window
// manager to.
void changeWindowsOf(pid_t pid, const std::function<void(Display*, Window)>& change) {
    Display* display = XOpenDisplay(nullptr);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1024,
                       False, XA_WINDOW, &type, &format, &count, &after, &data);
    // `data` stays null if the list could not be read, and then no window is touched.
    for (unsigned long i = 0; data && i < count; ++i) {
        Window window = reinterpret_cast<unsigned long*>(data)[i];
        unsigned char* pidData = nullptr;
        unsigned long pidCount = 0;
        if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &pidCount, &after, &pidData) == Success &&
            pidData && pidCount == 1 && *reinterpret_cast<unsigned long*>(pidData) == static_cast<unsigned long>(pid)) {
            // This is the program's own window and not the frame that `windowOf` measures. There
            // is no stop at the first match, so a process with two windows has both changed.
            change(display, window);
        }
        if (pidData) XFree(pidData);
    }
    if (data) XFree(data);
    // The server has the requests when this returns, but the window manager may act on them later.
    // Callers wait for the effect instead of reading it straight away.
    XSync(display, False);
    XCloseDisplay(display);
}

void moveWindowOf(pid_t pid, int x, int y) {
    // The window manager may place the frame somewhere other than exactly at `x`, `y`, so the
    // tests read the real position back with `windowOf`.
    changeWindowsOf(pid, [x, y](Display* display, Window window) { XMoveWindow(display, window, x, y); });
}

// The tests share one private desktop, made before the first and deleted after the last. Within a
// test, `zenity` starts a dialog, a `Watching` follows it, and `waitUntilShown` holds the test
// back until the dialog can take keys.
class LiveDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = new LiveDesktop(); }
    static void TearDownTestSuite() {
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override {
        // A failure here is fatal, so the test's body is not run without a desktop.
        ASSERT_TRUE(desktop_->ready()) << desktop_->error();
        photos_ = desktop_->home() / "photos";
        std::filesystem::create_directories(photos_);
        // The names are chosen for their order: a.jpg is listed first and selected when the dialog
        // opens, and one press of Down leads to b.png.
        for (const char* name : {"a.jpg", "b.png"}) std::ofstream(photos_ / name) << "x";
        ready_ = desktop_->home() / ".cache/Vandrel/Ready/6f1c2a9e-3d4b-4e8a-9b7c-1a2b3c4d5e6f";
        std::filesystem::create_directories(ready_);
        std::ofstream(ready_ / "c.jpg") << "fixed";
        // Set for each test anew, because the desktop is shared and a test may have switched
        // accessibility off.
        setAccessibilityEnabled(true);
    }
    std::unique_ptr<LiveDesktop::Program> zenity(std::vector<std::string> extra = {}) {
        // The slash at the end makes zenity open the folder itself. Without it, the path would
        // name an entry called "photos" in the folder above.
        std::vector<std::string> argv = {"/usr/bin/zenity", "--file-selection", "--filename=" + photos_.string() + "/"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return desktop_->run(argv);
    }
    // Attached to zenity, which a busy machine may name only after the attach, and the dialog has
    // listed its folder (a dialog still starting drops keys).
    void waitUntilShown(Watching& watching) {
        // The index found here is where the later waits start, so they cannot be met by something
        // logged before this attach.
        std::optional<std::size_t> attached = watching.log.waitFor("attached(");
        ASSERT_TRUE(attached) << watching.log.text();
        // The comma is part of the comparison, so a longer name that merely begins with "zenity"
        // does not pass.
        if (!watching.log.all()[*attached].starts_with("attached(zenity, ")) {
            ASSERT_TRUE(watching.log.waitFor("named(zenity)", *attached)) << watching.log.text();
        }
        ASSERT_TRUE(watching.log.waitFor("selection(files([" + (photos_ / "a.jpg").string() + "]))", *attached))
            << watching.log.text();
    }

    static LiveDesktop* desktop_;
    std::filesystem::path photos_;
    std::filesystem::path ready_;
};

LiveDesktop* LiveDialogs::desktop_ = nullptr;

TEST_F(LiveDialogs, FollowsZenitysOpenDialog) {
    // Switched off before the dialog and the watcher start, so the first thing the watcher reports
    // is the missing permission.
    setAccessibilityEnabled(false);
    auto dialog = zenity();
    Watching watching(desktop_->home());
    ASSERT_TRUE(watching.log.waitFor("permission(false)")) << watching.log.text();
    // Gives a wrong event time to appear. The log must still hold the one line afterwards,
    // although a dialog is already open.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(watching.log.all(), std::vector<std::string>{"permission(false)"});
    EXPECT_EQ(watching.reason(), AccessibilityReason::accessibilityOff);

    // Permission is asked for on the watcher's queue, and from then on it must find the dialog
    // that was open all along.
    watching.queue.post([&] { watching.watcher->requestPermission(); });
    ASSERT_TRUE(watching.log.waitFor("permission(true)")) << watching.log.text();
    std::optional<std::size_t> attached = watching.log.waitFor("attached(");
    ASSERT_TRUE(attached) << watching.log.text();
    // Measured through X11, independently of the accessibility tree, so the frame the watcher
    // announced is checked against a second source.
    std::optional<Rect> window = windowOf(dialog->child.pid());
    ASSERT_TRUE(window);
    std::string expectedFrame = describe(DialogWatcher::Event(DialogWatcher::Moved{*window, {}}));
    // Takes the frame's text out of "moved(...)": the six characters of "moved(" go from the front
    // and one bracket from the end. A text of 30 characters keeps the 23 from position 6 on. This
    // holds as long as the frame is all that stands between the brackets.
    expectedFrame = expectedFrame.substr(6, expectedFrame.size() - 7);
    EXPECT_TRUE(watching.log.all()[*attached].ends_with(", " + expectedFrame + ")")) << watching.log.text();
    EXPECT_GE(window->x, 0);
    EXPECT_LE(window->maxX(), 1280);
    EXPECT_LE(window->maxY(), 1024);

    const std::string selectedA = "selection(files([" + (photos_ / "a.jpg").string() + "]))";
    std::optional<std::size_t> first = watching.log.waitFor(selectedA, *attached);
    ASSERT_TRUE(first) << watching.log.text();
    // The file table has the keyboard: the next row is b.png.
    auto down = desktop_->run({"/usr/bin/xdotool", "key", "Down"});
    down->child.wait(5s);
    ASSERT_TRUE(watching.log.waitFor("selection(files([" + (photos_ / "b.png").string() + "]))", *first))
        << watching.log.text();

    // Moved by the window manager, the dialog is announced where it went, once. A dialog still
    // laying itself out on a busy machine may first announce its controls read again where it was.
    // The window system tells of the move: the dialog's frame is not read at every frame of the
    // display.
    EXPECT_EQ(watching.backend.windowWatches, 1);
    const std::optional<Rect> before = windowOf(dialog->child.pid());
    ASSERT_TRUE(before);
    // Both counts are taken before the window is moved. Taken after it, they could already include
    // the notice and the event that are waited for below.
    const std::size_t beforeMove = watching.log.moveCount();
    const int noticesBefore = watching.backend.windowNotices.count();
    moveWindowOf(dialog->child.pid(), 40, 30);
    EXPECT_TRUE(watching.backend.windowNotices.waitPast(noticesBefore, 60s)) << "the move was never told";
    std::optional<Rect> moved;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            // The window manager moves the frame in its own time, so the new position counts once
            // it differs from the old one.
            moved = windowOf(dialog->child.pid());
            return moved && moved != before;
        },
        60s));
    const std::string movedText = describe(DialogWatcher::Event(DialogWatcher::Moved{*moved, {}}));
    ASSERT_TRUE(watching.log.waitFor(movedText, 0, 60s)) << watching.log.text();
    // Time for a move announced again, which would come at the next reading of the frame.
    std::this_thread::sleep_for(500ms);
    const std::vector<DialogWatcher::Moved> moves = watching.log.movesFrom(beforeMove);
    ASSERT_FALSE(moves.empty());
    // Splits the moves at the first that has the new frame. Those before it must show the old
    // frame and the rest the new one: old, old, new passes, while old, new, old fails, as does a
    // stop at a third place.
    const auto arrived = std::find_if(moves.begin(), moves.end(),
                                      [&](const DialogWatcher::Moved& move) { return move.frame == *moved; });
    EXPECT_TRUE(std::all_of(moves.begin(), arrived, [&](const DialogWatcher::Moved& move) {
        return move.frame == *before;
    })) << watching.log.text();
    EXPECT_TRUE(std::all_of(arrived, moves.end(), [&](const DialogWatcher::Moved& move) {
        return move.frame == *moved;
    })) << watching.log.text();
    // Neighbours are compared whole, not just by frame, so two moves in a row with the same frame
    // are accepted if something else in them differs.
    EXPECT_EQ(std::adjacent_find(moves.begin(), moves.end()), moves.end()) << "a move announced again unchanged\n"
                                                                           << watching.log.text();
}

// The window system tells of zenity's dialog whenever the window manager moves it, it takes another
// size, and it closes; of a program with no window it tells nothing.
TEST_F(LiveDialogs, TheWindowSystemTellsWhenTheDialogMovesResizesOrCloses) {
    auto dialog = zenity();
    // Used directly, with no watcher or queue, so what is tested is the window watch alone.
    LiveAccessibility live;
    live.requestPermission();
    std::optional<Rect> frame;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            // Accessibility may take a moment to come up after it was asked for, so the tree is
            // not read before it is available.
            if (live.availability() != AccessibilityReason::available) return false;
            const std::optional<AXElement> app = live.application(dialog->child.pid());
            for (const AXElement& window : app ? app->children() : std::vector<AXElement>{}) {
                if (OpenDialog::isOpenDialog(window)) frame = window.readFrame();
            }
            return frame.has_value();
        },
        60s));
    // Declared before the watch that reports to it, so it is still there if the test ends early
    // and the watch is destroyed on the way out.
    Notices notices;
    std::unique_ptr<WindowWatch> watch = live.watchWindow(dialog->child.pid(), *frame, [&] { notices.add(); });
    ASSERT_TRUE(watch);

    // The count is read anew before each of the three changes, so a notice from one cannot be
    // taken for the next.
    int seen = notices.count();
    moveWindowOf(dialog->child.pid(), 60, 40);
    EXPECT_TRUE(notices.waitPast(seen)) << "moved";
    // Waits until the move has landed before the count is read again and the size changed, so the
    // two steps do not run into each other.
    ASSERT_TRUE(testing::waitUntil([&] { return windowOf(dialog->child.pid()) != frame; }, 60s));
    seen = notices.count();
    changeWindowsOf(dialog->child.pid(),
                    [](Display* display, Window window) { XResizeWindow(display, window, 900, 700); });
    EXPECT_TRUE(notices.waitPast(seen)) << "resized";
    seen = notices.count();
    dialog->child.kill(SIGTERM);
    EXPECT_TRUE(notices.waitPast(seen)) << "closed";
    watch.reset();

    // This test opens no lasting window of its own, so its process has nothing to watch and the
    // result is null.
    EXPECT_EQ(live.watchWindow(::getpid(), *frame, [] {}), nullptr) << "no window of this test's process";
}

// GTK's table reports each selected row as all of its cells (name, size, type, date) among the
// selected children: each cell is read as its row's file, by the name in its first cell. Those
// cells are all the selected children, which lets a check with the rows skip reading them.
TEST_F(LiveDialogs, EverySelectedCellIsReadAsItsRowsFile) {
    auto dialog = zenity({"--multiple"});
    Watching watching(desktop_->home());
    waitUntilShown(watching);
    const std::size_t before = watching.log.size();
    // Switched before the key is sent, so the selection that follows has to be read from the
    // selected children.
    watching.backend.withoutSelectedRows = true;
    auto extend = desktop_->run({"/usr/bin/xdotool", "key", "shift+Down"});
    extend->child.wait(5s);
    // Left open at the end, so the closing brackets are added where the whole text is wanted. The
    // files must come in the table's order, a.jpg first.
    const std::string both = "selection(files([" + (photos_ / "a.jpg").string() + ", " + (photos_ / "b.png").string();
    ASSERT_TRUE(watching.log.waitFor(both + "]))", before)) << watching.log.text();
    EXPECT_FALSE(watching.log.waitFor("selection(unreadable", before, 0ms)) << watching.log.text();

    // Back to normal, because the checks below compare the selected children with the selected
    // rows and need both.
    watching.backend.withoutSelectedRows = false;
    // Runs on the accessibility queue, where the watcher also reads, and waits. A failed assertion
    // inside ends this function and not the whole test.
    watching.queue.sync([&] {
        std::optional<AXElement> application = watching.backend.application(dialog->child.pid());
        ASSERT_TRUE(application);
        std::optional<AXElement> table;
        for (const AXElement& window : application->children()) {
            if (std::vector<AXElement> lists = OpenDialog::fileLists(window); !lists.empty()) table = lists[0];
        }
        ASSERT_TRUE(table);
        const std::vector<std::size_t> rows = table->selectedRowIndices().value_or(std::vector<std::size_t>{});
        ASSERT_EQ(rows.size(), 2u);
        const std::optional<std::size_t> columns = table->columnCount();
        ASSERT_TRUE(columns);
        EXPECT_GT(*columns, 1u);
        const std::vector<AXElement> cells = table->selectedChildren();
        // With two rows selected in a table of four columns, eight cells must come back. Fewer
        // would mean that cells are left out, more that something other than the selected rows is
        // reported.
        EXPECT_EQ(cells.size(), rows.size() * *columns) << "every cell of each selected row, and nothing else";
        EXPECT_EQ(table->selectedChildCount(), cells.size());
        for (const AXElement& cell : cells) {
            // Each cell must lead back to one of the two selected rows, also those that hold a
            // size or a date and no file name.
            std::optional<std::size_t> row = table->rowIndexOf(cell);
            ASSERT_TRUE(row) << cell.name().value_or("");
            EXPECT_TRUE(*row == rows[0] || *row == rows[1]) << cell.name().value_or("");
        }
    });
}

// Thousands of files selected at once (Ctrl+A in a folder of 3,000) are read, every one of them in
// the dialog's order; the bar is told nothing in between but that the selection can't be read yet,
// never the file selected before nor a part of the new selection.
TEST_F(LiveDialogs, ThousandsOfSelectedFilesAreReadWhole) {
    constexpr std::size_t count = 3000;
    constexpr std::chrono::milliseconds listingGuard = 120s;
    const std::filesystem::path many = desktop_->home() / "many";
    std::filesystem::create_directories(many);
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        // The zeros in front make the order of names the order of numbers: m0002 comes before
        // m0010, while unpadded m10 would sort before m2. `files` is therefore in the dialog's
        // order, as the comparison below needs.
        std::snprintf(name, sizeof name, "m%04zu.jpg", i);
        files.push_back(many / name);
        std::ofstream(files.back()) << "x";
    }
    auto dialog = desktop_->run(
        {"/usr/bin/zenity", "--file-selection", "--multiple", "--filename=" + files.front().string()});
    Watching watching(desktop_->home());
    // GTK selects the file it was given only once it has listed the whole folder, in parts: the
    // first selection comes after all 3,000 files are listed, which a busy machine takes a while for.
    std::optional<std::size_t> first = watching.log.waitFor("selection(files([" + files.front().string() + "]))", 0,
                                                            listingGuard);
    ASSERT_TRUE(first) << watching.log.text();
    // All of it is selected once the table holds the last file.
    const auto listsAll = [&] {
        bool listed = false;
        watching.queue.sync([&] {
            const std::optional<AXElement> application = watching.backend.application(dialog->child.pid());
            for (const AXElement& window : application ? application->children() : std::vector<AXElement>{}) {
                // Rows are counted from 0, so row 2999 exists once all 3,000 files are in the
                // table.
                for (const AXElement& table : OpenDialog::fileLists(window)) listed = listed || table.rowAt(count - 1);
            }
        });
        return listed;
    };
    ASSERT_TRUE(testing::waitUntil(listsAll, listingGuard));

    // Taken after the single first file was reported, so that selection does not count among those
    // checked below.
    const std::size_t before = watching.log.size();
    auto selectAll = desktop_->run({"/usr/bin/xdotool", "key", "ctrl+a"});
    selectAll->child.wait(5s);
    // Compares the whole list, order included, so 2,999 files or two of them swapped do not match.
    const auto all = [&](const DialogSelection& selection) { return selection == DialogSelection::withFiles(files); };
    // The message is put together only if the wait fails. It gives the number of files per
    // selection, as thousands of paths would bury the point.
    ASSERT_TRUE(watching.log.waitForSelection(all, before, 180s)) << "never read whole: " << [&] {
        std::string told;
        for (const DialogSelection& selection : watching.log.selectionsFrom(before)) {
            told += selection.kind == DialogSelection::Kind::files ? std::to_string(selection.files.size()) + " files\n"
                                                                   : describe(selection) + "\n";
        }
        return told;
    }();
    // Goes through all that was told since Ctrl+A, so a partial list fails the test even if the
    // full one came after it.
    for (const DialogSelection& selection : watching.log.selectionsFrom(before)) {
        EXPECT_TRUE(all(selection) || selection == DialogSelection::reading())
            << selection.files.size() << " files told";
    }
}

// A program too busy to tell its name when its dialog shows is attached as "this app", and named
// once it tells it.
TEST_F(LiveDialogs, AProgramThatTellsItsNameLateIsNamedOnceItDoes) {
    Watching watching(desktop_->home());
    // Set before zenity is started, so the program has no name when the watcher first meets it.
    // This is why the watcher comes before the dialog here.
    watching.backend.namelessApplications = true;
    auto dialog = zenity();
    std::optional<std::size_t> attached = watching.log.waitFor("attached(this app, ");
    ASSERT_TRUE(attached) << watching.log.text();
    // Cleared only after the attach was logged, so the name has to come as an event of its own.
    watching.backend.namelessApplications = false;
    EXPECT_TRUE(watching.log.waitFor("named(zenity)", *attached)) << watching.log.text();
}

TEST_F(LiveDialogs, HandsTheReadyFileOverAndPressesOpen) {
    auto dialog = zenity();
    Watching watching(desktop_->home());
    waitUntilShown(watching);

    const std::size_t before = watching.log.size();
    EXPECT_EQ(describe(watching.handOff(ready_ / "c.jpg", true)), "opened") << watching.log.text();
    // Zenity prints the chosen path when its dialog is accepted, so this shows that the dialog
    // itself took the ready file, whatever the watcher reported.
    EXPECT_EQ(dialog->readOutput(60s), (ready_ / "c.jpg").string());
    std::optional<int> status = dialog->child.wait(60s);
    ASSERT_TRUE(status);
    // The raw wait status is taken apart first: it must be a normal exit with code 0, which zenity
    // gives when a file was chosen and not when it was cancelled.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_TRUE(watching.log.waitFor("detached(false)", before)) << watching.log.text();
}

TEST_F(LiveDialogs, ADialogBehindOurWindowIsOnlyFocusedWhenAllowed) {
    auto dialog = zenity();
    Watching watching(desktop_->home());
    waitUntilShown(watching);
    OwnWindow own;
    own.activate();
    // Until our window is active the dialog may still have the focus, and the hand-off would then
    // rightly go ahead without permission to focus.
    ASSERT_TRUE(testing::waitUntil([&] { return own.isActive(); }, 60s, 20ms));

    EXPECT_EQ(watching.handOff(ready_ / "c.jpg", false),
              HandoffOutcome::notDelivered(HandoffOutcome::Problem::dialogNotFocused));
    // Both sides are checked: nothing was posted at all, and nothing reached our window.
    EXPECT_EQ(watching.poster.posted, 0);
    EXPECT_EQ(own.keyPresses(), 0);
    EXPECT_TRUE(dialog->child.running());

    // The same dialog and watcher again, now with leave to focus: the refusal before must not have
    // used up or changed anything.
    EXPECT_EQ(describe(watching.handOff(ready_ / "c.jpg", true)), "opened") << watching.log.text();
    EXPECT_EQ(dialog->readOutput(60s), (ready_ / "c.jpg").string());
    // Still none, so the keys that opened the file went to the dialog and not to the window that
    // had been in front.
    EXPECT_EQ(own.keyPresses(), 0);
}

TEST_F(LiveDialogs, ADialogThatDiesMidHandOffEndsItQuietly) {
    auto dialog = zenity();
    Watching watching(desktop_->home());
    waitUntilShown(watching);
    // A window of ours, which takes the focus when zenity is gone.
    OwnWindow own;
    // Waits up to 100 times 20 ms, two seconds, for the focus, and goes on either way, as the
    // hand-off below is allowed to focus the dialog.
    for (int i = 0; i < 100 && !own.isActive(); ++i) std::this_thread::sleep_for(20ms);
    bool killed = false;
    // Kills the dialog inside the hand-off, between entering the path and whatever comes next.
    // Waiting for the child there makes sure that the process has ended before the hand-off
    // continues.
    watching.backend.afterSetText = [&] {
        killed = true;
        dialog->child.kill(SIGKILL);
        dialog->child.wait(5s);
    };
    HandoffOutcome outcome = watching.handOff(ready_ / "c.jpg", true);
    // Shows that the hand-off got as far as setting the path. Without this, an earlier refusal
    // would pass the checks that follow.
    EXPECT_TRUE(killed) << describe(outcome);
    EXPECT_NE(outcome, HandoffOutcome::opened()) << describe(outcome);
    EXPECT_NE(outcome, HandoffOutcome::leftForUser(HandoffOutcome::Problem::none)) << "the hand-off ended";
    // With zenity gone the focus may pass to our window, and a key meant for the dialog must not
    // end up there.
    EXPECT_EQ(own.keyPresses(), 0);
    EXPECT_TRUE(std::filesystem::exists(ready_ / "c.jpg"));
    EXPECT_TRUE(watching.log.waitFor("detached(")) << watching.log.text();
}

TEST_F(LiveDialogs, APathWithANewlineIsNeverTyped) {
    auto dialog = zenity();
    Watching watching(desktop_->home());
    waitUntilShown(watching);
    const std::filesystem::path odd = ready_ / "c\n.jpg";
    // The file really exists, so the hand-off is refused for its name and not because there is
    // nothing to open.
    std::ofstream(odd) << "x";
    EXPECT_EQ(watching.handOff(odd, true), HandoffOutcome::notDelivered(HandoffOutcome::Problem::pathNotEntered));
    // Not one key was tried, so no part of the path was typed before the refusal.
    EXPECT_EQ(watching.poster.posted, 0);
    EXPECT_TRUE(dialog->child.running());
}

TEST_F(LiveDialogs, ASaveDialogNeverAttaches) {
    auto dialog = zenity({"--save"});
    Watching watching(desktop_->home());
    // Shows that the watcher is up and may read the desktop. Otherwise, the missing attach would
    // prove nothing.
    ASSERT_TRUE(watching.log.waitFor("permission(true)")) << watching.log.text();
    // An attach that does not happen can't be waited for, so the watcher is given time to make the
    // mistake.
    std::this_thread::sleep_for(2s);
    EXPECT_FALSE(watching.log.waitFor("attached(", 0, 0ms)) << watching.log.text();
}

TEST_F(LiveDialogs, WithoutAnX11SessionOrBusTheRouteIsUnavailable) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> set;
        std::vector<const char*> unset;
        AccessibilityReason reason;
    };
    // The last case changes two variables, since a client that finds no bus address may still look
    // for the bus's socket in the runtime directory.
    const std::vector<Case> cases = {
        {"a wayland session", {{"XDG_SESSION_TYPE", "wayland"}}, {}, AccessibilityReason::noX11Session},
        {"a wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, AccessibilityReason::noX11Session},
        {"no display", {}, {"DISPLAY"}, AccessibilityReason::noX11Session},
        {"no session bus",
         {{"XDG_RUNTIME_DIR", "/nonexistent"}},
         {"DBUS_SESSION_BUS_ADDRESS"},
         AccessibilityReason::noAccessibilityBus},
    };
    // Started before the variables are changed, so there is a dialog to be found and its absence
    // can't be the reason for the silence.
    auto dialog = zenity();
    for (const Case& c : cases) {
        // Declared before `watching`, so the variables stay in place until the watcher is gone and
        // are dropped before the next case begins. A deque adds at its end without moving the
        // elements it already holds.
        std::deque<ScopedVariable> variables;
        for (const auto& [key, value] : c.set) variables.emplace_back(key, value);
        for (const char* key : c.unset) variables.emplace_back(key, std::nullopt);
        Watching watching(desktop_->home());
        ASSERT_TRUE(watching.log.waitFor("permission(false)")) << c.what;
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(watching.log.all(), std::vector<std::string>{"permission(false)"}) << c.what;
        // With no dialog attached, a hand-off must still answer, and with a refusal, instead of
        // leaving the caller waiting.
        EXPECT_EQ(watching.handOff(ready_ / "c.jpg", true),
                  HandoffOutcome::notDelivered(HandoffOutcome::Problem::dialogNotFocused))
            << c.what;
        EXPECT_EQ(watching.reason(), c.reason) << c.what;
    }
}

}  // namespace
}  // namespace vandrel
