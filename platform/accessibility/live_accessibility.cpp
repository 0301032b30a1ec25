/*
 * Reads and drives other programs' user interfaces on an X11 desktop: window facts come from X
 * properties, element trees and actions from the AT-SPI D-Bus interfaces, and key presses go out
 * through XTest. An element query becomes a D-Bus call whose reply is decoded by small readers
 * that give an empty value on failure. X errors only set a per-thread flag, so code clears it
 * before a request and checks it after. The X connection opens on first use, but the accessibility
 * bus is connected by availability(), which must succeed before elements can be read.
 */
#include "platform/accessibility/live_accessibility.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <atspi/atspi-constants.h>
#include <dbus/dbus.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <utility>

#include "platform/window_system/x11_connection_loss.h"

namespace vandrel {
namespace {

// The longest wait for one D-Bus request. A read budget can shorten it through Bus::timeoutMs()
// but does not lengthen it.
constexpr int requestTimeoutMs = 250;
constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
// The path AT-SPI programs send to say "no object"; objectAt() turns it into an empty result so
// that no element is made for it.
constexpr const char* nullPath = "/org/a11y/atspi/null";
// Selected children are fetched one round trip each, so a huge selection has to be cut somewhere.
constexpr std::size_t selectionLimit = 1000;
// Requests of a read of many sent before the first answer is awaited: each waits from its sending,
// so a chunk is what the program answers well within a request's time.
constexpr std::size_t requestsInFlight = 128;

// --- X11 ---------------------------------------------------------------------------------------

thread_local bool xRequestFailed = false;

// The default handler ends the process; a window that vanished between two requests is normal here.
int recordXError(Display*, XErrorEvent*) {
    // Xlib ignores the return value, so the flag is the only trace of the error. A request that
    // has a reply raises its error during the call itself; one without a reply needs an XSync
    // before the flag means anything.
    xRequestFailed = true;
    return 0;
}

// The child of the root that holds `window` (the window manager's frame, or the window itself);
// 0 when the window is gone.
Window frameOf(Display* display, Window window) {
    // Climbs parent by parent until the parent is the root. With a client 0x50 inside a frame
    // 0x30, the first turn moves to 0x30 and the second finds the root above it and returns 0x30.
    // The limit of 32 levels ends the walk even if windows keep being put into others meanwhile.
    for (int depth = 0; depth < 32 && window != 0; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        xRequestFailed = false;
        // The flag is checked as well as the result, since a window can vanish between two steps
        // of the climb.
        if (!XQueryTree(display, window, &root, &parent, &children, &count) || xRequestFailed) return 0;
        if (children) XFree(children);
        if (parent == root || parent == 0) return window;
        window = parent;
    }
    return 0;
}

// The area two rectangles share, 0 when they are apart or only touch. Both sides are tested
// because two negative ones would multiply to a positive area: -10 by -5 would count as 50.
double overlap(const Rect& a, const Rect& b) {
    const double width = std::min(a.maxX(), b.maxX()) - std::max(a.minX(), b.minX());
    const double height = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return width > 0 && height > 0 ? width * height : 0;
}

// Follows one top-level window and its window manager's frame through a connection to the X
// server of its own, on a thread of its own that sleeps until the server tells something: their
// structure notices (moved, resized, shown, hidden, closed, put in another frame). The window
// manager's move of the frame reaches the frame; the program's own resize, the window.
class LiveWindowWatch final : public WindowWatch {
public:
    // Returns null when there is no display or the window is already gone. The watch owns its
    // connection, its wake descriptor and its thread, and `changed` is called on that thread, not
    // on the caller's.
    static std::unique_ptr<LiveWindowWatch> start(Window window, std::function<void()> changed) {
        Display* display = XOpenDisplay(nullptr);
        if (!display) return nullptr;
        // The handler holds for the whole process, but the flag it sets is thread-local, so the
        // watch's thread and the thread reading windows do not see each other's errors.
        XSetErrorHandler(recordXError);
        // The watch's thread sleeps in poll() with no time limit; this descriptor is how the
        // destructor wakes it.
        const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake < 0) {
            XCloseDisplay(display);
            return nullptr;
        }
        // From here the watch owns the display and the descriptor, so the early return below
        // releases both through the destructor.
        std::unique_ptr<LiveWindowWatch> watch(new LiveWindowWatch(display, window, std::move(changed), wake));
        outliveConnectionLoss(display, &watch->lost_);
        xRequestFailed = false;
        XSelectInput(display, window, StructureNotifyMask);
        watch->followFrame();
        // Selecting events has no reply, so without this round trip the error for a vanished
        // window would arrive after the flag had been read.
        XSync(display, False);
        if (xRequestFailed) return nullptr;
        // Started last, because the display must be used by one thread at a time: this one until
        // here, then run() until the join. The raw pointer stays valid since the destructor joins
        // before the members go.
        watch->thread_ = std::thread([raw = watch.get()] { raw->run(); });
        return watch;
    }

    // Wakes the thread and joins it before closing what run() still uses. A watch that failed in
    // start() has no thread, so that part is skipped. It must not be destroyed from within its own
    // callback, as a thread cannot join itself.
    ~LiveWindowWatch() override {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
            thread_.join();
        }
        ::close(wake_);
        XCloseDisplay(display_);
    }

    // A copy would close the same descriptor and display twice, and the running thread holds the
    // address of this very object.
    LiveWindowWatch(const LiveWindowWatch&) = delete;
    LiveWindowWatch& operator=(const LiveWindowWatch&) = delete;

private:
    LiveWindowWatch(Display* display, Window window, std::function<void()> changed, int wake)
        : display_(display), window_(window), changed_(std::move(changed)), wake_(wake) {}

    // Moves the event selection to the current frame. An unframed window is its own frame, and its
    // selection must then be left alone: when window 0x50 gets a frame 0x30, 0x50 keeps its
    // notices and 0x30 is added. A frame of 0 means the window has gone, and the old selection
    // stays.
    void followFrame() {
        const Window frame = frameOf(display_, window_);
        if (frame == frame_ || frame == 0) return;
        if (frame_ != 0 && frame_ != window_) XSelectInput(display_, frame_, NoEventMask);
        frame_ = frame;
        if (frame_ != window_) XSelectInput(display_, frame_, StructureNotifyMask);
    }

    // Sleeps until the server or the destructor has something to say, empties the event queue,
    // then reports at most once. It ends when woken by the destructor or when the connection is
    // lost.
    void run() {
        const int connection = ConnectionNumber(display_);
        while (true) {
            // Events may already sit in Xlib's own queue, read from the socket during an earlier
            // round trip such as the one in followFrame(). poll() would not report those, so
            // sleeping without this check could leave them waiting.
            if (XPending(display_) == 0) {
                std::array<pollfd, 2> waits{{{connection, POLLIN, 0}, {wake_, POLLIN, 0}}};
                // An interrupted wait goes on: both revents are still zero, so the loop just looks
                // at the queue again.
                if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return;
                // Looked at before the connection, so that a watch being destroyed makes no
                // further callback for events that came at the same moment.
                if (waits[1].revents != 0) return;
                if (waits[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            }
            if (lost_) return;  // the X server has gone
            bool noticed = false;
            // Takes the whole queue before reporting, so twenty moves queued during a drag give
            // one callback, not twenty.
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                // The new frame has to be selected at once, or its later moves would go unnoticed.
                if (event.type == ReparentNotify) followFrame();
                noticed = noticed || event.type == ConfigureNotify || event.type == MapNotify ||
                          event.type == UnmapNotify || event.type == DestroyNotify || event.type == ReparentNotify ||
                          event.type == GravityNotify;
            }
            if (noticed) changed_();
        }
    }

    Display* display_;
    Window window_;
    // 0 until the first followFrame(); equal to window_ while the window has no frame around it.
    Window frame_ = 0;
    std::function<void()> changed_;
    int wake_;
    // Its address goes to outliveConnectionLoss() in start(), so it must stay in place while the
    // display is open; run() ends once it reads true.
    std::atomic<bool> lost_ = false;
    std::thread thread_;
};

// --- D-Bus -------------------------------------------------------------------------------------

struct MessageDeleter {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

// Takes the iterator by value, so the caller's position does not move. The type is checked first
// because libdbus must not be asked for a basic value of another type, and object paths are
// accepted for the second field of a reference. The text is copied, as libdbus's pointer leads
// into the message.
std::optional<std::string> stringAt(DBusMessageIter iter) {
    const int type = dbus_message_iter_get_arg_type(&iter);
    if (type != DBUS_TYPE_STRING && type != DBUS_TYPE_OBJECT_PATH) return std::nullopt;
    const char* value = nullptr;
    dbus_message_iter_get_basic(&iter, &value);
    return std::string(value ? value : "");
}

// `Type` must be the D-Bus code whose size fits `Number`, since libdbus writes that many bytes
// into it. Booleans are therefore read as dbus_bool_t, which has four bytes, and not as bool.
template <class Number, int Type>
std::optional<Number> numberAt(DBusMessageIter iter) {
    if (dbus_message_iter_get_arg_type(&iter) != Type) return std::nullopt;
    Number value{};
    dbus_message_iter_get_basic(&iter, &value);
    return value;
}

// A call's reply, none when the call failed. Its arguments are read while it is held: an iterator
// points into the message (a temporary reply lives to the end of the reading expression).
class Reply {
public:
    Reply() = default;
    explicit Reply(DBusMessage* message) : message_(message) {}

    // What `read` makes of the first argument; its empty value when there is none.
    template <class Read>
    auto first(Read read) const -> decltype(read(std::declval<DBusMessageIter&>())) {
        DBusMessageIter iter;
        // The empty value is nullopt or an empty list, depending on `read`. For a list, a failed
        // call and an empty answer look the same here; answered() tells them apart.
        if (!message_ || !dbus_message_iter_init(message_.get(), &iter)) return {};
        return read(iter);
    }

    // What `read` makes of a property's value: the first argument is a variant holding it.
    template <class Read>
    auto value(Read read) const -> decltype(read(std::declval<DBusMessageIter&>())) {
        // Reads through first(), so a failed call, a reply without arguments and an argument that
        // is no variant all come out as the same empty value.
        return first([&](DBusMessageIter& iter) -> decltype(read(iter)) {
            if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) return {};
            DBusMessageIter inner;
            dbus_message_iter_recurse(&iter, &inner);
            return read(inner);
        });
    }

    // True for a successful return even when it carries no arguments. Error replies have been
    // dropped before a Reply is made, so they count as unanswered.
    bool answered() const { return message_ != nullptr; }

    // A failed call, an answer of another type and a plain "no" are all false.
    bool isTrue() const {
        std::optional<dbus_bool_t> answer = first(numberAt<dbus_bool_t, DBUS_TYPE_BOOLEAN>);
        return answer && *answer;
    }

private:
    Message message_;
};

// A private connection has to be closed before its last reference is given up. The caller's
// pointer is set to null, so a second call does nothing.
void closeConnection(DBusConnection*& connection) {
    if (!connection) return;
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
}

// Opens a connection of our own rather than libdbus's shared one, which must not be closed. The
// result is registered with the bus and belongs to the caller, who ends it with closeConnection();
// null on failure.
DBusConnection* openBus(const std::string& address) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection) {
        dbus_error_free(&error);
        return nullptr;
    }
    // A bus that goes away must not end this process; connectSession() and connectAccessibility()
    // find the dead connection and open another.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // Registration gives the connection its name on the bus, and the bus takes no other calls
    // before it.
    if (!dbus_bus_register(connection, &error)) {
        dbus_error_free(&error);
        closeConnection(connection);
        return nullptr;
    }
    return connection;
}

// Waits for the answer for at most `timeoutMs`; with no time at all, fails without asking.
Reply call(DBusConnection* connection, const std::string& destination, const std::string& path, const char* interface,
           const char* method, const std::function<void(DBusMessageIter&)>& arguments = {},
           int timeoutMs = requestTimeoutMs) {
    if (!connection || destination.empty() || path.empty() || timeoutMs <= 0) return Reply();
    // Names and paths come from other programs' answers. libdbus takes a malformed one as a
    // mistake of its caller and can abort the process over it, so they are checked here.
    if (!dbus_validate_bus_name(destination.c_str(), nullptr) || !dbus_validate_path(path.c_str(), nullptr)) {
        return Reply();
    }
    Message request(dbus_message_new_method_call(destination.c_str(), path.c_str(), interface, method));
    if (!request) return Reply();
    if (arguments) {
        DBusMessageIter iter;
        dbus_message_iter_init_append(request.get(), &iter);
        arguments(iter);
    }
    DBusError error;
    dbus_error_init(&error);
    // Blocks this thread until an answer, an error or the time-out. Error replies come back as
    // null, so the caller sees no answer in each of those cases.
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, request.get(), timeoutMs, &error);
    dbus_error_free(&error);
    return Reply(reply);
}

// libdbus wants the address of the value, here of the pointer itself. The text must be valid
// UTF-8, as D-Bus strings have to be.
void appendString(DBusMessageIter& iter, const char* text) {
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &text);
}

void appendInt(DBusMessageIter& iter, dbus_int32_t value) {
    dbus_message_iter_append_basic(&iter, DBUS_TYPE_INT32, &value);
}

// The arguments of a call taking only numbers.
std::function<void(DBusMessageIter&)> ints(std::initializer_list<dbus_int32_t> values) {
    // The numbers are copied into a vector because an initializer list's array dies with the
    // calling expression, while a function stored in a Bus::Request runs later, in send().
    return [values = std::vector<dbus_int32_t>(values)](DBusMessageIter& iter) {
        for (dbus_int32_t value : values) appendInt(iter, value);
    };
}

Reply getProperty(DBusConnection* connection, const std::string& destination, const std::string& path,
                  const char* interface, const char* property, int timeoutMs = requestTimeoutMs) {
    // The lambda may capture by reference since call() runs it before returning.
    // Bus::propertyRequest() builds the same arguments for later and has to copy.
    return call(
        connection, destination, path, "org.freedesktop.DBus.Properties", "Get",
        [&](DBusMessageIter& iter) {
            appendString(iter, interface);
            appendString(iter, property);
        },
        timeoutMs);
}

struct ObjectRef {
    std::string bus;
    std::string path;
};

// A (so) reference; the null object counts as none.
std::optional<ObjectRef> objectAt(DBusMessageIter iter) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    // For example (":1.42", "/org/a11y/atspi/accessible/7") gives a reference, and (":1.42",
    // "/org/a11y/atspi/null") gives none.
    dbus_message_iter_recurse(&iter, &fields);
    std::optional<std::string> bus = stringAt(fields);
    if (!bus || !dbus_message_iter_next(&fields)) return std::nullopt;
    std::optional<std::string> path = stringAt(fields);
    if (!path || bus->empty() || *path == nullPath) return std::nullopt;
    return ObjectRef{*bus, *path};
}

// `maxCount` limits the references kept, not those looked at: null objects are skipped and take no
// place. Anything other than an array gives an empty list.
std::vector<ObjectRef> objectsAt(DBusMessageIter iter, std::size_t maxCount) {
    std::vector<ObjectRef> result;
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return result;
    DBusMessageIter items;
    dbus_message_iter_recurse(&iter, &items);
    while (result.size() < maxCount && dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT) {
        if (std::optional<ObjectRef> object = objectAt(items)) result.push_back(*object);
        dbus_message_iter_next(&items);
    }
    return result;
}

// One element: the bus name of its program on the accessibility bus and its object path.
class LiveRef final : public ElementRef {
public:
    // The base gets "bus|path" as the element's key. It is initialised before the members, so both
    // parameters are still whole when they are joined and are moved from only afterwards.
    LiveRef(std::string bus, std::string path)
        : ElementRef(bus + "|" + path), bus(std::move(bus)), path(std::move(path)) {}
    const std::string bus;
    const std::string path;
};

// Null for an element that is not a LiveRef; Bus then gives an empty reply instead of asking
// anyone.
const LiveRef* liveRef(const ElementRef& element) { return dynamic_cast<const LiveRef*>(&element); }

AXElement elementAt(AccessibilityBackend& backend, const ObjectRef& object) {
    return AXElement(backend, std::make_shared<LiveRef>(object.bus, object.path));
}

// Pairs each state with its AT-SPI bit number. The array's size is written out, so a new state
// needs the count raised too.
constexpr std::array<std::pair<ElementState, int>, 11> stateBits = {{
    {ElementState::active, ATSPI_STATE_ACTIVE},
    {ElementState::focused, ATSPI_STATE_FOCUSED},
    {ElementState::checked, ATSPI_STATE_CHECKED},
    {ElementState::selected, ATSPI_STATE_SELECTED},
    {ElementState::editable, ATSPI_STATE_EDITABLE},
    {ElementState::singleLine, ATSPI_STATE_SINGLE_LINE},
    {ElementState::sensitive, ATSPI_STATE_SENSITIVE},
    {ElementState::isDefault, ATSPI_STATE_IS_DEFAULT},
    {ElementState::showing, ATSPI_STATE_SHOWING},
    {ElementState::focusable, ATSPI_STATE_FOCUSABLE},
    {ElementState::multiselectable, ATSPI_STATE_MULTISELECTABLE},
}};

// AT-SPI sends the states as an array of 32-bit words. A bit number splits into word and place: 39
// is word 1, bit 7. States outside the table are dropped.
std::optional<ElementStates> statesAt(DBusMessageIter iter) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return std::nullopt;
    DBusMessageIter words;
    dbus_message_iter_recurse(&iter, &words);
    // Starts at zero, so a program that sends one word simply has none of the higher states.
    std::array<dbus_uint32_t, 2> bits{};
    for (std::size_t i = 0; i < bits.size() && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32; ++i) {
        dbus_message_iter_get_basic(&words, &bits[i]);
        dbus_message_iter_next(&words);
    }
    ElementStates states;
    for (const auto& [state, bit] : stateBits) {
        if (bits[bit / 32] & (1u << (bit % 32))) states.add(state);
    }
    return states;
}

// An (iiii) box; a negative size counts as none.
std::optional<Rect> extentsAt(DBusMessageIter iter) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&iter, &fields);
    std::array<dbus_int32_t, 4> values{};
    // All four numbers must be there as 32-bit integers, or the whole box is refused rather than
    // filled in with zeros.
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::optional<dbus_int32_t> value = numberAt<dbus_int32_t, DBUS_TYPE_INT32>(fields);
        if (!value) return std::nullopt;
        values[i] = *value;
        dbus_message_iter_next(&fields);
    }
    // A size of zero passes: an element can have a place and no area.
    if (values[2] < 0 || values[3] < 0) return std::nullopt;
    return Rect{double(values[0]), double(values[1]), double(values[2]), double(values[3])};
}

// The first number of a struct: the row of a cell's (ii) position.
std::optional<dbus_int32_t> firstIntAt(DBusMessageIter iter) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT) return std::nullopt;
    DBusMessageIter fields;
    dbus_message_iter_recurse(&iter, &fields);
    return numberAt<dbus_int32_t, DBUS_TYPE_INT32>(fields);
}

// An empty list means the table answered that no rows are selected; nullopt means the reply was no
// list at all.
std::optional<std::vector<dbus_int32_t>> rowIndicesAt(DBusMessageIter iter) {
    if (dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return std::nullopt;
    std::vector<dbus_int32_t> rows;
    DBusMessageIter items;
    dbus_message_iter_recurse(&iter, &items);
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_INT32) {
        dbus_int32_t row = 0;
        dbus_message_iter_get_basic(&items, &row);
        rows.push_back(row);
        dbus_message_iter_next(&items);
    }
    return rows;
}

}  // namespace

// The connection used for window properties and for posting keys. LiveInputPoster borrows it
// through LiveAccessibility::x11() and must not close it.
struct LiveAccessibility::X11 {
    Display* display = nullptr;
    Window root = 0;
    Atom activeWindow = 0;
    Atom clientList = 0;
    Atom wmPid = 0;
    Atom wmName = 0;
    Atom utf8 = 0;
    Atom applicationId = 0;

    ~X11() {
        if (display) XCloseDisplay(display);
    }

    // Called once, by LiveAccessibility::x11(). On failure `display` stays null and the destructor
    // has nothing to close.
    bool open() {
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        XSetErrorHandler(recordXError);
        outliveConnectionLoss(display);
        root = DefaultRootWindow(display);
        // False makes the server create an atom that is not known yet, so a desktop that lacks one
        // of these properties shows up later as an empty read, not as an invalid atom.
        activeWindow = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
        wmPid = XInternAtom(display, "_NET_WM_PID", False);
        wmName = XInternAtom(display, "_NET_WM_NAME", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        applicationId = XInternAtom(display, "_GTK_APPLICATION_ID", False);
        return true;
    }

    // The items of a window property of format 32 (windows, cardinals); empty on any failure.
    std::vector<unsigned long> longs(Window window, Atom property, Atom type, long maxItems = 4096) {
        xRequestFailed = false;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> result;
        if (XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType, &format, &count,
                               &after, &data) == Success &&
            !xRequestFailed && data && format == 32 && actualType == type) {
            // Xlib hands over items of format 32 as C longs, eight bytes each on 64-bit Linux, so
            // reading them as 32-bit integers would give wrong values.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            result.assign(items, items + count);
        }
        // Data can be allocated even when the type or format did not match, so it is freed outside
        // the check.
        if (data) XFree(data);
        return result;
    }

    // Reads a UTF-8 property. The limit is in units of four bytes, so 1024 allows 4096 bytes, and
    // a longer text is cut there. A property stored under another text type gives nullopt.
    std::optional<std::string> text(Window window, Atom property) {
        xRequestFailed = false;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<std::string> result;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &actualType, &format, &count, &after,
                               &data) == Success &&
            !xRequestFailed && data && format == 8 && actualType == utf8) {
            result = std::string(reinterpret_cast<const char*>(data), count);
        }
        if (data) XFree(data);
        return result;
    }

    // 0 stands for "not known": the property is missing, as a program need not set it, or its
    // value does not fit a pid_t.
    pid_t pidOf(Window window) {
        std::vector<unsigned long> pid = longs(window, wmPid, XA_CARDINAL, 1);
        return pid.empty() || pid[0] > 0x7fffffff ? 0 : static_cast<pid_t>(pid[0]);
    }

    // Where the window is with the frame its window manager put around it: the child of the root
    // that holds it, as the accessibility bus gives a top-level window's place.
    std::optional<Rect> framedPlace(Window window) {
        const Window frame = frameOf(display, window);
        if (frame == 0) return std::nullopt;
        Window root = 0;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        xRequestFailed = false;
        if (!XGetGeometry(display, frame, &root, &x, &y, &width, &height, &border, &depth) || xRequestFailed)
            return std::nullopt;
        // The frame is a child of the root, so its position is already in screen coordinates. X
        // leaves the border out of the size, and it lies on both sides: 800 by 600 with a border
        // of 2 takes up 804 by 604.
        return Rect{double(x), double(y), double(width + 2 * border), double(height + 2 * border)};
    }
};

// Holds two connections: the session bus, which tells where the accessibility bus is and whether
// accessibility is on, and the accessibility bus, where the programs' elements are read.
struct LiveAccessibility::Bus {
    explicit Bus(ReadBudget& budget) : budget(budget) {}

    // Only referred to, so the budget must outlive the Bus.
    ReadBudget& budget;
    DBusConnection* session = nullptr;
    DBusConnection* accessibility = nullptr;
    std::string accessibilityAddress;
    // Process ids by bus name, so that looking for a program asks about each name once. Names
    // belong to one bus, so the map is cleared on every new connection; failures are not stored
    // and are asked again.
    std::map<std::string, pid_t> pids;

    ~Bus() {
        closeConnection(accessibility);
        closeConnection(session);
    }

    static std::optional<std::string> sessionAddress() {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
            return std::string(address);
        // The user's session bus at its standard place; never autolaunch one.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
            std::filesystem::path socket = std::filesystem::path(runtime) / "bus";
            std::error_code error;
            // The overload with an error code does not throw when the path is missing. With
            // XDG_RUNTIME_DIR at /run/user/1000 the result is unix:path=/run/user/1000/bus.
            if (std::filesystem::is_socket(socket, error)) return "unix:path=" + socket.string();
        }
        return std::nullopt;
    }

    // Keeps a live connection and replaces a dead one, so it can be called before each use of the
    // session bus.
    bool connectSession() {
        if (session && dbus_connection_get_is_connected(session)) return true;
        closeConnection(session);
        std::optional<std::string> address = sessionAddress();
        if (address) session = openBus(*address);
        return session != nullptr;
    }

    std::optional<std::string> busAddress() {
        return call(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress").first(stringAt);
    }

    // nullopt when the service did not answer, which is kept apart from an answer of "off".
    std::optional<bool> isEnabled() {
        Reply reply = getProperty(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled");
        std::optional<dbus_bool_t> enabled = reply.value(numberAt<dbus_bool_t, DBUS_TYPE_BOOLEAN>);
        return enabled ? std::optional<bool>(*enabled) : std::nullopt;
    }

    // Reuses the connection only while it is alive and the address is the same, since a restarted
    // accessibility bus can come back at another address.
    bool connectAccessibility(const std::string& address) {
        if (accessibility && address == accessibilityAddress && dbus_connection_get_is_connected(accessibility))
            return true;
        closeConnection(accessibility);
        pids.clear();
        accessibility = openBus(address);
        accessibilityAddress = accessibility ? address : "";
        return accessibility != nullptr;
    }

    // A request to other programs waits no longer than the pass reading them has left.
    int timeoutMs() const {
        const std::optional<Duration> left = budget.timeLeft();
        if (!left) return requestTimeoutMs;
        // Rounded up so that 0.4 ms left becomes 1 ms rather than 0, which call() would refuse. A
        // used-up budget still gives 0 or less, and then nothing is sent. The minimum is taken in
        // 64 bits, before a long budget could overflow an int.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*left).count();
        return static_cast<int>(std::min<std::int64_t>(ms, requestTimeoutMs));
    }

    // Asks the bus itself, not the program, which process owns the name, so a hung program can
    // still be identified. 0 when that is not known.
    pid_t pidOf(const std::string& bus) {
        if (auto found = pids.find(bus); found != pids.end()) return found->second;
        Reply reply = call(
            accessibility, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetConnectionUnixProcessID", [&](DBusMessageIter& iter) { appendString(iter, bus.c_str()); }, timeoutMs());
        std::optional<dbus_uint32_t> pid = reply.first(numberAt<dbus_uint32_t, DBUS_TYPE_UINT32>);
        if (!pid || *pid == 0 || *pid > 0x7fffffff) return 0;
        pids[bus] = static_cast<pid_t>(*pid);
        return static_cast<pid_t>(*pid);
    }

    Reply callOn(const ElementRef& element, const char* interface, const char* method,
                 const std::function<void(DBusMessageIter&)>& arguments = {}) {
        const LiveRef* ref = liveRef(element);
        return ref ? call(accessibility, ref->bus, ref->path, interface, method, arguments, timeoutMs()) : Reply();
    }

    Reply propertyOf(const ElementRef& element, const char* interface, const char* property) {
        const LiveRef* ref = liveRef(element);
        return ref ? getProperty(accessibility, ref->bus, ref->path, interface, property, timeoutMs()) : Reply();
    }

    std::optional<std::string> stringProperty(const ElementRef& element, const char* interface, const char* property) {
        return propertyOf(element, interface, property).value(stringAt);
    }

    std::optional<dbus_int32_t> intProperty(const ElementRef& element, const char* interface, const char* property) {
        return propertyOf(element, interface, property).value(numberAt<dbus_int32_t, DBUS_TYPE_INT32>);
    }

    // The first cell of a table's row.
    std::optional<ObjectRef> cellOfRow(const ElementRef& table, dbus_int32_t row) {
        // Column 0 stands for the whole row wherever an element is needed for one.
        return callOn(table, "org.a11y.atspi.Table", "GetAccessibleAt", ints({row, 0})).first(objectAt);
    }

    // One call to be sent by callMany(). It holds plain pointers, so the element and the strings
    // must live until callMany() returns. A null `ref` is allowed and gets an empty reply.
    struct Request {
        const LiveRef* ref = nullptr;
        const char* interface = nullptr;
        const char* method = nullptr;
        std::function<void(DBusMessageIter&)> arguments;
    };

    static Request propertyRequest(const ElementRef& element, const char* interface, const char* property) {
        // Copies the two pointers, because the lambda runs in send(), after this function has
        // returned.
        return Request{liveRef(element), "org.freedesktop.DBus.Properties", "Get", [=](DBusMessageIter& iter) {
                           appendString(iter, interface);
                           appendString(iter, property);
                       }};
    }

    // Sends the requests a chunk at a time, each chunk whole before its first answer is awaited;
    // the answers in the order asked, an empty one where none came in time.
    std::vector<Reply> callMany(const std::vector<Request>& requests) {
        // Made at full size first, so replies[i] belongs to requests[i] even where nothing was
        // sent or the time ran out.
        std::vector<Reply> replies(requests.size());
        for (std::size_t start = 0; start < requests.size(); start += requestsInFlight) {
            // Worked out again for each chunk, as the earlier ones used up part of the budget. 300
            // requests go out as 128, 128 and 44; if the time ends after the first chunk, the
            // other 172 replies stay empty.
            const int timeout = timeoutMs();
            if (!accessibility || timeout <= 0) break;
            const std::size_t end = std::min(requests.size(), start + requestsInFlight);
            std::vector<DBusPendingCall*> pending(end - start, nullptr);
            for (std::size_t i = start; i < end; ++i) pending[i - start] = send(requests[i], timeout);
            // Sending only queues the messages; this writes them out before the first wait.
            dbus_connection_flush(accessibility);
            for (std::size_t i = start; i < end; ++i) {
                DBusPendingCall* call = pending[i - start];
                if (!call) continue;
                // Answers to the chunk's other requests that arrive meanwhile are kept in their
                // own pending calls, so waiting in order does not add up the waits.
                dbus_pending_call_block(call);
                // Stealing hands the message over to us; the Reply gives it up later. The pending
                // call is released separately.
                DBusMessage* reply = dbus_pending_call_steal_reply(call);
                dbus_pending_call_unref(call);
                // A refusal or a time-out comes as an error message: no answer, as one call gives.
                if (reply && dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
                    dbus_message_unref(reply);
                    reply = nullptr;
                }
                replies[i] = Reply(reply);
            }
        }
        return replies;
    }

    // Queues one request without waiting. The pending call returned belongs to the caller; null
    // means there is no answer to wait for.
    DBusPendingCall* send(const Request& request, int timeout) {
        if (!request.ref || !dbus_validate_bus_name(request.ref->bus.c_str(), nullptr) ||
            !dbus_validate_path(request.ref->path.c_str(), nullptr)) {
            return nullptr;
        }
        Message message(dbus_message_new_method_call(request.ref->bus.c_str(), request.ref->path.c_str(),
                                                     request.interface, request.method));
        if (!message) return nullptr;
        if (request.arguments) {
            DBusMessageIter iter;
            dbus_message_iter_init_append(message.get(), &iter);
            request.arguments(iter);
        }
        DBusPendingCall* call = nullptr;
        // libdbus can report success and still leave `call` null, when the connection has dropped.
        // The caller checks for null, so that case needs nothing of its own.
        if (!dbus_connection_send_with_reply(accessibility, message.get(), &call, timeout)) return nullptr;
        return call;
    }
};

LiveAccessibility::LiveAccessibility() : bus_(std::make_unique<Bus>(readBudget())) {}
// Defined here because the unique pointers need the complete X11 and Bus types to destroy them.
LiveAccessibility::~LiveAccessibility() = default;

// Tries to connect once. A failure is remembered, so later calls return null at once instead of
// trying the display again. The pointer remains owned by this object.
LiveAccessibility::X11* LiveAccessibility::x11() {
    if (!x11Tried_) {
        x11Tried_ = true;
        auto x11 = std::make_unique<X11>();
        if (x11->open()) x11_ = std::move(x11);
    }
    return x11_.get();
}

// Asks through a Bus of its own, closed on return, so no instance's connections are touched. The
// budget only serves to build that Bus: the calls made here use the fixed request time.
bool LiveAccessibility::hasAccessibilityBus() {
    ReadBudget unbounded;
    Bus bus(unbounded);
    if (!bus.connectSession()) return false;
    std::optional<std::string> address = bus.busAddress();
    return address && !address->empty();
}

// Goes through the needs in order and returns the first one missing; the later steps use what the
// earlier ones opened. It is more than a question: on success the accessibility bus is left
// connected for the element reads.
AccessibilityReason LiveAccessibility::availability() {
    const char* display = std::getenv("DISPLAY");
    const char* session = std::getenv("XDG_SESSION_TYPE");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A set DISPLAY is not enough, as Wayland sessions usually set it too for their X11 programs.
    // Either sign of Wayland is therefore a refusal.
    if (!display || !*display || (session && std::strcmp(session, "wayland") == 0) || (wayland && *wayland)) {
        return AccessibilityReason::noX11Session;
    }
    X11* x = x11();
    if (!x) return AccessibilityReason::noX11Session;
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest no key can be posted, so reading alone does not count as available.
    if (!XTestQueryExtension(x->display, &event, &error, &major, &minor)) return AccessibilityReason::noXTest;
    if (!bus_->connectSession()) return AccessibilityReason::noAccessibilityBus;
    std::optional<std::string> address = bus_->busAddress();
    if (!address || address->empty()) return AccessibilityReason::noAccessibilityBus;
    std::optional<bool> enabled = bus_->isEnabled();
    // No answer is treated like "off".
    if (!enabled || !*enabled) return AccessibilityReason::accessibilityOff;
    if (!bus_->connectAccessibility(*address)) return AccessibilityReason::noAccessibilityBus;
    return AccessibilityReason::available;
}

// Switches accessibility on for the session through the status property. The reply is not looked
// at: whether it worked shows in the next availability().
void LiveAccessibility::requestPermission() {
    if (!bus_->connectSession()) return;
    call(bus_->session, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
         [](DBusMessageIter& iter) {
             appendString(iter, "org.a11y.Status");
             appendString(iter, "IsEnabled");
             DBusMessageIter variant;
             // Properties.Set takes the value as a variant, here of signature "b", and the
             // container must be closed before the message is sent.
             dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "b", &variant);
             dbus_bool_t on = TRUE;
             dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on);
             dbus_message_iter_close_container(&iter, &variant);
         });
}

void LiveAccessibility::start() {}

std::optional<ActiveWindow> LiveAccessibility::activeWindow() {
    X11* x = x11();
    if (!x) return std::nullopt;
    std::vector<unsigned long> active = x->longs(x->root, x->activeWindow, XA_WINDOW, 1);
    // Window managers set the property to 0 while no window is active.
    if (active.empty() || active[0] == 0) return std::nullopt;
    const Window window = active[0];
    ActiveWindow result;
    result.window = window;
    result.pid = x->pidOf(window);
    result.applicationId = x->text(window, x->applicationId);
    result.title = x->text(window, x->wmName).value_or("");
    xRequestFailed = false;
    Window owner = 0;
    // A dialog can be shown by one process on behalf of another's window; this hint leads to the
    // process it is shown for. The value is 0 when the owner's process is not known.
    if (XGetTransientForHint(x->display, window, &owner) && !xRequestFailed && owner != 0)
        result.transientForPid = x->pidOf(owner);
    return result;
}

// The focus is often on an inner window without a process id, so the search climbs to the first
// ancestor that has one. 0 when none is found within 32 levels.
pid_t LiveAccessibility::inputFocusProcess() {
    X11* x = x11();
    if (!x) return 0;
    Window window = 0;
    int revert = 0;
    xRequestFailed = false;
    XGetInputFocus(x->display, &window, &revert);
    // None and PointerRoot are special values of the focus, not windows, and asking about them
    // would be an X error.
    for (int depth = 0; depth < 32 && !xRequestFailed && window != None && window != PointerRoot && window != x->root;
         ++depth) {
        if (pid_t pid = x->pidOf(window)) return pid;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(x->display, window, &root, &parent, &children, &count)) return 0;
        if (children) XFree(children);
        window = parent;
    }
    return 0;
}

// Asks the window manager to bring a window forward. True means the request went out without an X
// error, not that the window is in front already.
bool LiveAccessibility::activateWindow(pid_t pid, const std::string& title) {
    X11* x = x11();
    if (!x || pid <= 0) return false;
    std::vector<Window> ofProcess;
    std::vector<Window> titled;
    for (unsigned long window : x->longs(x->root, x->clientList, XA_WINDOW)) {
        if (x->pidOf(window) != pid) continue;
        ofProcess.push_back(window);
        if (x->text(window, x->wmName) == title) titled.push_back(window);
    }
    // A single window with the right title wins, otherwise the process's single window. With
    // windows A, B and B, the title "B" fits two of three, so nothing is activated rather than one
    // picked by chance.
    Window target = titled.size() == 1 ? titled[0] : ofProcess.size() == 1 ? ofProcess[0] : 0;
    if (target == 0) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = x->activeWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // the source is a pager: window managers do not refuse it
    event.xclient.data.l[1] = CurrentTime;
    xRequestFailed = false;
    // Sent to the root window with these two masks, which is how a window manager receives
    // requests about windows it manages.
    XSendEvent(x->display, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(x->display, False);
    return !xRequestFailed;
}

// Picks the program's window by place, as the caller knows only an element's box. Returns null
// when no window fits or the chosen one is gone before the watch starts; no other is tried then.
std::unique_ptr<WindowWatch> LiveAccessibility::watchWindow(pid_t pid, const Rect& frame,
                                                            std::function<void()> changed) {
    X11* x = x11();
    if (!x || pid <= 0) return nullptr;
    // The window in front first: the dialog just found there. Then the program's other windows.
    std::vector<Window> candidates;
    std::vector<unsigned long> active = x->longs(x->root, x->activeWindow, XA_WINDOW, 1);
    if (!active.empty() && active[0] != 0) candidates.push_back(active[0]);
    // The active window usually comes up here a second time, which costs no more than a repeated
    // comparison.
    for (unsigned long window : x->longs(x->root, x->clientList, XA_WINDOW)) candidates.push_back(window);
    const double area = frame.width * frame.height;
    for (Window window : candidates) {
        if (x->pidOf(window) != pid) continue;
        const std::optional<Rect> place = x->framedPlace(window);
        // More than half of the wanted box must be covered, which leaves room for frame
        // differences. For 800 by 600, half is 240000: an overlap of 800 by 500 passes, one of 400
        // by 600 does not. A box without area matches nothing.
        if (place && area > 0 && overlap(*place, frame) > area / 2)
            return LiveWindowWatch::start(window, std::move(changed));
    }
    return nullptr;
}

// The registry's children are the running programs; the first whose bus connection belongs to
// `pid` is taken. Gives nothing until availability() has connected the accessibility bus.
std::optional<AXElement> LiveAccessibility::application(pid_t pid) {
    if (pid <= 0 || !bus_->accessibility) return std::nullopt;
    Reply reply = call(bus_->accessibility, ATSPI_DBUS_NAME_REGISTRY, ATSPI_DBUS_PATH_ROOT, accessibleInterface,
                       "GetChildren", {}, bus_->timeoutMs());
    std::vector<ObjectRef> apps = reply.first([](DBusMessageIter& iter) { return objectsAt(iter, 10000); });
    for (const ObjectRef& app : apps) {
        if (bus_->pidOf(app.bus) == pid) return elementAt(*this, app);
    }
    return std::nullopt;
}

// Asks nobody, so the element may not exist; reads of it then come back empty.
AXElement LiveAccessibility::element(const std::string& bus, const std::string& path) {
    return elementAt(*this, ObjectRef{bus, path});
}

std::optional<std::string> LiveAccessibility::role(const ElementRef& element) {
    return bus_->callOn(element, accessibleInterface, "GetRoleName").first(stringAt);
}

std::optional<std::string> LiveAccessibility::name(const ElementRef& element) {
    return bus_->stringProperty(element, accessibleInterface, "Name");
}

std::optional<std::string> LiveAccessibility::description(const ElementRef& element) {
    return bus_->stringProperty(element, accessibleInterface, "Description");
}

std::optional<ElementStates> LiveAccessibility::states(const ElementRef& element) {
    return bus_->callOn(element, accessibleInterface, "GetState").first(statesAt);
}

// Asks for the count first, to choose between one request for the whole list and one request per
// child. A failed read gives an empty list, the same as no children; childrenOfEach() tells these
// apart.
std::vector<AXElement> LiveAccessibility::children(const ElementRef& element, std::size_t maxCount) {
    std::vector<AXElement> result;
    std::optional<dbus_int32_t> count = bus_->intProperty(element, accessibleInterface, "ChildCount");
    if (!count || *count <= 0 || maxCount == 0) return result;
    // With a `maxCount` of 10, a parent of 50 children sends its whole list, which is cut to 10. A
    // parent of 500 is asked for children 0 to 9 only, so it need not build the long list.
    if (static_cast<std::size_t>(*count) <= std::max<std::size_t>(maxCount, 64)) {
        Reply reply = bus_->callOn(element, accessibleInterface, "GetChildren");
        std::vector<ObjectRef> children = reply.first(
            [maxCount](DBusMessageIter& iter) { return objectsAt(iter, maxCount); });
        for (const ObjectRef& child : children) result.push_back(elementAt(*this, child));
        return result;
    }
    // A long list: only the children that can count are asked for, one by one.
    for (dbus_int32_t i = 0; i < *count && result.size() < maxCount; ++i) {
        Reply reply = bus_->callOn(element, accessibleInterface, "GetChildAtIndex", ints({i}));
        std::optional<ObjectRef> child = reply.first(objectAt);
        // Stops at the first child that does not come, so the result has no gaps but can be
        // shorter than asked.
        if (!child) break;
        result.push_back(elementAt(*this, *child));
    }
    return result;
}

// None for a failed call and also at the top of a tree, where the parent is the null object.
std::optional<AXElement> LiveAccessibility::parent(const ElementRef& element) {
    std::optional<ObjectRef> parent = bus_->propertyOf(element, accessibleInterface, "Parent").value(objectAt);
    if (!parent) return std::nullopt;
    return elementAt(*this, *parent);
}

// The process is that of the bus connection the element lives on; the element itself is not asked.
std::optional<pid_t> LiveAccessibility::processId(const ElementRef& element) {
    const LiveRef* ref = liveRef(element);
    if (!ref) return std::nullopt;
    pid_t pid = bus_->pidOf(ref->bus);
    return pid > 0 ? std::optional(pid) : std::nullopt;
}

// Asked in screen coordinates, the same ones X11::framedPlace() gives for windows.
std::optional<Rect> LiveAccessibility::extents(const ElementRef& element) {
    Reply reply = bus_->callOn(element, "org.a11y.atspi.Component", "GetExtents", [](DBusMessageIter& iter) {
        dbus_uint32_t screen = ATSPI_COORD_TYPE_SCREEN;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &screen);
    });
    return reply.first(extentsAt);
}

// nullopt when the element does not tell a row count, as one that is no table. Rows whose cell did
// not answer are left out, so a place in the result need not be the row's number.
std::optional<std::vector<AXElement>> LiveAccessibility::rows(const ElementRef& element, std::size_t maxCount) {
    std::optional<dbus_int32_t> count = bus_->intProperty(element, "org.a11y.atspi.Table", "NRows");
    if (!count) return std::nullopt;
    std::vector<std::size_t> rows;
    for (dbus_int32_t row = 0; row < *count && rows.size() < maxCount; ++row) rows.push_back(std::size_t(row));
    // Asked together: a list of thousands of files answers in one go rather than row by row.
    std::vector<AXElement> result;
    for (std::optional<AXElement>& cell : rowsAt(element, rows)) {
        if (cell) result.push_back(std::move(*cell));
    }
    return result;
}

std::optional<AXElement> LiveAccessibility::rowAt(const ElementRef& table, std::size_t row) {
    // Row numbers are signed 32-bit on the bus; a larger one would wrap round to another row.
    if (row > std::size_t(std::numeric_limits<dbus_int32_t>::max())) return std::nullopt;
    std::optional<ObjectRef> cell = bus_->cellOfRow(table, dbus_int32_t(row));
    return cell ? std::optional(elementAt(*this, *cell)) : std::nullopt;
}

std::optional<std::size_t> LiveAccessibility::columnCount(const ElementRef& table) {
    std::optional<dbus_int32_t> count = bus_->intProperty(table, "org.a11y.atspi.Table", "NColumns");
    return count && *count >= 0 ? std::optional(std::size_t(*count)) : std::nullopt;
}

// An empty list means nothing is selected, nullopt that the table did not answer. Negative indices
// are dropped.
std::optional<std::vector<std::size_t>> LiveAccessibility::selectedRowIndices(const ElementRef& table) {
    Reply reply = bus_->callOn(table, "org.a11y.atspi.Table", "GetSelectedRows");
    std::optional<std::vector<dbus_int32_t>> indices = reply.first(rowIndicesAt);
    if (!indices) return std::nullopt;
    std::vector<std::size_t> result;
    for (dbus_int32_t row : *indices) {
        if (row >= 0) result.push_back(std::size_t(row));
    }
    return result;
}

// True only if the table confirmed each row; no rows at all gives true. The numbers are checked
// before anything is sent, but after sending there is no undoing: on false, some of the rows may
// have been selected.
bool LiveAccessibility::addRowSelections(const ElementRef& table, const std::vector<std::size_t>& rows) {
    std::vector<Bus::Request> requests;
    for (std::size_t row : rows) {
        if (row > std::size_t(std::numeric_limits<dbus_int32_t>::max())) return false;
        requests.push_back({liveRef(table), "org.a11y.atspi.Table", "AddRowSelection", ints({dbus_int32_t(row)})});
    }
    const std::vector<Reply> replies = bus_->callMany(requests);
    return std::all_of(replies.begin(), replies.end(), [](const Reply& reply) { return reply.isTrue(); });
}

// 0 both for no selection and for an element that does not answer.
std::size_t LiveAccessibility::selectedChildCount(const ElementRef& element) {
    std::optional<dbus_int32_t> count = bus_->intProperty(element, "org.a11y.atspi.Selection", "NSelectedChildren");
    return count && *count > 0 ? std::size_t(*count) : 0;
}

std::vector<AXElement> LiveAccessibility::selectedChildren(const ElementRef& element) {
    std::vector<AXElement> result;
    // The count is read once. If the selection shrinks meanwhile, the missing children are skipped
    // and the rest are still returned.
    const std::size_t count = std::min(selectedChildCount(element), selectionLimit);
    for (dbus_int32_t i = 0; std::size_t(i) < count; ++i) {
        std::optional<ObjectRef> child =
            bus_->callOn(element, "org.a11y.atspi.Selection", "GetSelectedChild", ints({i})).first(objectAt);
        if (child) result.push_back(elementAt(*this, *child));
    }
    return result;
}

std::optional<std::size_t> LiveAccessibility::rowIndexOf(const ElementRef& table, const ElementRef& cell) {
    // A cell that tells its own place answers in one call; GTK's do.
    std::optional<dbus_int32_t> row = bus_->propertyOf(cell, "org.a11y.atspi.TableCell", "Position").value(firstIntAt);
    // The way round for other cells takes two calls: the cell's index among its parent's children,
    // then the table's row for that index. It is used only when no position came; a negative row
    // in a position ends in nullopt.
    if (!row) {
        std::optional<dbus_int32_t> index = bus_->callOn(cell, accessibleInterface, "GetIndexInParent")
                                                .first(numberAt<dbus_int32_t, DBUS_TYPE_INT32>);
        if (!index || *index < 0) return std::nullopt;
        row = bus_->callOn(table, "org.a11y.atspi.Table", "GetRowAtIndex", ints({*index}))
                  .first(numberAt<dbus_int32_t, DBUS_TYPE_INT32>);
    }
    return row && *row >= 0 ? std::optional(std::size_t(*row)) : std::nullopt;
}

std::optional<std::string> LiveAccessibility::text(const ElementRef& element) {
    // From 0 to -1 is the whole text.
    return bus_->callOn(element, "org.a11y.atspi.Text", "GetText", ints({0, -1})).first(stringAt);
}

// Replaces the whole content. The result is the program's own answer, so a text field that refuses
// the change, or does not answer, gives false.
bool LiveAccessibility::setText(const ElementRef& element, const std::string& text) {
    Reply reply = bus_->callOn(element, "org.a11y.atspi.EditableText", "SetTextContents",
                               [&](DBusMessageIter& iter) { appendString(iter, text.c_str()); });
    return reply.isTrue();
}

bool LiveAccessibility::doAction(const ElementRef& element, std::string_view action) {
    // By the action's own name: GetActions gives the localised ones.
    std::optional<dbus_int32_t> count = bus_->intProperty(element, "org.a11y.atspi.Action", "NActions");
    // An element without actions has no count and the loop does not start. The limit of 64 bounds
    // the round trips if a program reports a huge number.
    for (dbus_int32_t index = 0; count && index < *count && index < 64; ++index) {
        Reply name = bus_->callOn(element, "org.a11y.atspi.Action", "GetName", ints({index}));
        // An unanswered name is an empty optional, which equals no action name, so the search
        // moves on to the next index.
        if (name.first(stringAt) != action) continue;
        return bus_->callOn(element, "org.a11y.atspi.Action", "DoAction", ints({index})).isTrue();
    }
    return false;
}

std::optional<AXElement> LiveAccessibility::focusedElement(const ElementRef& root) {
    // One Collection query: the first descendant whose states include focused.
    Reply reply = bus_->callOn(root, "org.a11y.atspi.Collection", "GetMatches", [](DBusMessageIter& iter) {
        // The fields must be appended in exactly this order, as they make up the match rule's
        // signature: states, attributes, roles and interfaces, each followed by how to match, then
        // the invert flag. The sort order, the count and the traverse flag follow outside the
        // struct.
        DBusMessageIter rule, array, dict;
        dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &rule);
        dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &array);
        // The states go as two 32-bit words. Focused is bit 12, so the first word is 4096 and the
        // second is 0.
        appendInt(array, dbus_int32_t(1u << ATSPI_STATE_FOCUSED));
        appendInt(array, 0);
        dbus_message_iter_close_container(&rule, &array);
        appendInt(rule, ATSPI_Collection_MATCH_ALL);
        // An empty set of attributes puts no condition on the match; the empty interface list
        // further down does the same.
        dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "{ss}", &dict);
        dbus_message_iter_close_container(&rule, &dict);
        appendInt(rule, ATSPI_Collection_MATCH_ALL);
        dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "i", &array);
        // The roles are a bit set of four words; with none set, any role matches.
        for (int i = 0; i < 4; ++i) appendInt(array, 0);
        dbus_message_iter_close_container(&rule, &array);
        appendInt(rule, ATSPI_Collection_MATCH_ALL);
        dbus_message_iter_open_container(&rule, DBUS_TYPE_ARRAY, "s", &array);
        dbus_message_iter_close_container(&rule, &array);
        appendInt(rule, ATSPI_Collection_MATCH_ALL);
        dbus_bool_t invert = FALSE;
        dbus_message_iter_append_basic(&rule, DBUS_TYPE_BOOLEAN, &invert);
        dbus_message_iter_close_container(&iter, &rule);
        dbus_uint32_t sort = ATSPI_Collection_SORT_ORDER_CANONICAL;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_UINT32, &sort);
        // One match is enough, so the program can stop searching there.
        appendInt(iter, 1);
        dbus_bool_t traverse = TRUE;
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_BOOLEAN, &traverse);
    });
    // A program without the Collection interface answers with an error, which ends up here as an
    // empty list, the same as no focused element.
    std::vector<ObjectRef> found = reply.first([](DBusMessageIter& iter) { return objectsAt(iter, 1); });
    if (found.empty()) return std::nullopt;
    return elementAt(*this, found[0]);
}

std::vector<std::optional<std::string>> LiveAccessibility::names(const std::vector<AXElement>& elements) {
    return stringProperties(elements, "Name");
}

std::vector<std::optional<std::string>> LiveAccessibility::descriptions(const std::vector<AXElement>& elements) {
    return stringProperties(elements, "Description");
}

// One answer per element, in the same order. The requests point into `elements`, which the caller
// keeps alive through the call.
std::vector<std::optional<std::string>> LiveAccessibility::stringProperties(const std::vector<AXElement>& elements,
                                                                            const char* property) {
    std::vector<Bus::Request> requests;
    for (const AXElement& element : elements)
        requests.push_back(Bus::propertyRequest(element.ref(), accessibleInterface, property));
    std::vector<std::optional<std::string>> answers;
    for (const Reply& reply : bus_->callMany(requests)) answers.push_back(reply.value(stringAt));
    return answers;
}

// Works in two rounds, first all the counts, then all the short lists. An entry is nullopt when
// the element did not answer in either round, and an empty list when it has no children.
std::vector<std::optional<std::vector<AXElement>>> LiveAccessibility::childrenOfEach(
    const std::vector<AXElement>& elements, std::size_t maxCount) {
    std::vector<Bus::Request> counting;
    for (const AXElement& element : elements)
        counting.push_back(Bus::propertyRequest(element.ref(), accessibleInterface, "ChildCount"));
    const std::vector<Reply> counts = bus_->callMany(counting);
    std::vector<std::optional<std::vector<AXElement>>> answers(elements.size());
    // Those with a few children give them in one request each, all at once; a long list is read as
    // one element's children are.
    std::vector<Bus::Request> listing;
    // Which element each request of the second round belongs to. With counts of 3, no answer, 0
    // and 5 this holds 0 and 3, so lists[1] fills answers[3].
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const std::optional<dbus_int32_t> count = counts[i].value(numberAt<dbus_int32_t, DBUS_TYPE_INT32>);
        if (!count) continue;
        if (*count <= 0 || maxCount == 0) {
            answers[i].emplace();
        } else if (static_cast<std::size_t>(*count) <= std::max<std::size_t>(maxCount, 64)) {
            listing.push_back({liveRef(elements[i].ref()), accessibleInterface, "GetChildren", {}});
            listed.push_back(i);
        } else {
            // Done on the spot, with round trips of its own that use up budget before the short
            // lists are asked for.
            answers[i] = children(elements[i].ref(), maxCount);
        }
    }
    const std::vector<Reply> lists = bus_->callMany(listing);
    for (std::size_t k = 0; k < listed.size(); ++k) {
        // Leaves nullopt, so that a list that never came is not taken for an empty one.
        if (!lists[k].answered()) continue;
        std::vector<AXElement>& children = answers[listed[k]].emplace();
        for (const ObjectRef& child :
             lists[k].first([maxCount](DBusMessageIter& iter) { return objectsAt(iter, maxCount); }))
            children.push_back(elementAt(*this, child));
    }
    return answers;
}

std::vector<std::optional<AXElement>> LiveAccessibility::rowsAt(const ElementRef& table,
                                                                const std::vector<std::size_t>& rows) {
    std::vector<Bus::Request> requests;
    for (std::size_t row : rows) {
        // A row too large for the bus is sent as -1 instead of being left out, which keeps the
        // answers lined up with `rows`.
        const dbus_int32_t index = row > std::size_t(std::numeric_limits<dbus_int32_t>::max()) ? -1 : dbus_int32_t(row);
        requests.push_back({liveRef(table), "org.a11y.atspi.Table", "GetAccessibleAt", ints({index, 0})});
    }
    std::vector<std::optional<AXElement>> cells;
    for (const Reply& reply : bus_->callMany(requests)) {
        const std::optional<ObjectRef> cell = reply.first(objectAt);
        cells.push_back(cell ? std::optional(elementAt(*this, *cell)) : std::nullopt);
    }
    return cells;
}

// --- keyboard ----------------------------------------------------------------------------------

namespace {

// Modifiers go down first and come up last, in reverse order: Control down, L down, L up, Control
// up. A modifier left down would change the user's next key presses.
bool pressAndRelease(Display* display, KeyCode code, const std::vector<KeyCode>& modifiers) {
    xRequestFailed = false;
    for (KeyCode modifier : modifiers) XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    // Pushes the events out and waits until the server has handled them, so that an error is in
    // the flag before it is read.
    XSync(display, False);
    return !xRequestFailed;
}

}  // namespace

bool LiveInputPoster::postChord(KeyChord chord) {
    LiveAccessibility::X11* x = desktop_.x11();
    if (!x) return false;
    KeySym symbol = XK_Return;
    switch (chord.key) {
        case Key::a: symbol = XK_a; break;
        case Key::l: symbol = XK_l; break;
        case Key::returnKey: symbol = XK_Return; break;
        case Key::backSpace: symbol = XK_BackSpace; break;
    }
    // Keys are posted by key code, which depends on the user's layout; 0 means that no key carries
    // the symbol.
    const KeyCode code = XKeysymToKeycode(x->display, symbol);
    if (code == 0) return false;
    std::vector<KeyCode> modifiers;
    if (chord.control) {
        const KeyCode control = XKeysymToKeycode(x->display, XK_Control_L);
        // Checked before anything is posted, so a chord is not sent without its modifier.
        if (control == 0) return false;
        modifiers.push_back(control);
    }
    return pressAndRelease(x->display, code, modifiers);
}

bool LiveInputPoster::typeCharacter(char32_t character) {
    LiveAccessibility::X11* x = desktop_.x11();
    // Control characters, Delete and values beyond Unicode are refused. Return and BackSpace are
    // posted as chords instead.
    if (!x || character < 0x20 || character == 0x7f || character > 0x10FFFF) return false;
    // Latin-1 characters are their own keysyms; the rest are Unicode keysyms.
    const KeySym symbol = character < 0x100 ? KeySym(character) : KeySym(0x01000000 + character);
    // U+00E9 is looked up as 0xE9, and U+1EA1 as 0x01001EA1.
    const KeyCode code = XKeysymToKeycode(x->display, symbol);
    if (code == 0) return false;
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(x->display, code, 1, &perCode);
    if (!map) return false;
    // The first two symbols of a key are what it gives alone and with Shift. For "A" on a key
    // holding a and A, the second one matches and Shift is added. A character found only further
    // along the list is refused, since the press would type something else.
    const bool plain = perCode > 0 && map[0] == symbol;
    const bool shifted = !plain && perCode > 1 && map[1] == symbol;
    XFree(map);
    if (!plain && !shifted) return false;
    std::vector<KeyCode> modifiers;
    if (shifted) {
        const KeyCode shift = XKeysymToKeycode(x->display, XK_Shift_L);
        if (shift == 0) return false;
        modifiers.push_back(shift);
    }
    return pressAndRelease(x->display, code, modifiers);
}

}  // namespace vandrel
