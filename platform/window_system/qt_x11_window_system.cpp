#include "platform/window_system/qt_x11_window_system.h"

#include <poll.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/log/log.h"
#include "platform/window_system/x11_connection_loss.h"

// After Qt: Xlib's macros (None, Bool, Status...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xcb.h>

namespace vandrel {

namespace {

Display* x11Display() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// The X server's time now: a zero-length append to a property of a window of our own comes back
// as a PropertyNotify stamped by the server. On a connection of its own, as Qt owns the events of
// its connection.
Time serverTime() {
    Display* own = XOpenDisplay(DisplayString(x11Display()));
    if (!own) return CurrentTime;
    std::atomic<bool> lost = false;
    outliveConnectionLoss(own, &lost);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window window = XCreateWindow(own, DefaultRootWindow(own), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                        CWEventMask, &attributes);
    const Atom stamp = atom(own, "_VANDREL_TIMESTAMP");
    XChangeProperty(own, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(own);
    XEvent event{};
    // Not XWindowEvent: on a connection lost meanwhile it would wait for good.
    bool stamped = false;
    while (!lost && !(stamped = XCheckWindowEvent(own, window, PropertyChangeMask, &event))) {
        pollfd readable{ConnectionNumber(own), POLLIN, 0};
        ::poll(&readable, 1, -1);
    }
    const Time time = stamped ? event.xproperty.time : CurrentTime;
    XDestroyWindow(own, window);
    XCloseDisplay(own);
    return time;
}

void sendToRoot(Display* display, Window window, Atom type, const long (&data)[4]) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (int i = 0; i < 4; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Follows the owner of the screen's tray selection through XFixes, on a connection of its own: the
// X server tells of every change of owner, so a tray that starts later is noticed when it does.
class SystemTrayWatch {
public:
    // `display`: a connection of its own (openDisplay), which the watch closes.
    SystemTrayWatch(Display* display, int eventBase, std::function<void(bool)> onChange)
        : display_(display), eventBase_(eventBase), onChange_(std::move(onChange)) {
        outliveConnectionLoss(display_, &lost_);
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display_));
        selection_ = atom(display_, name.c_str());
        XFixesSelectSelectionInput(display_, DefaultRootWindow(display_), selection_,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XFlush(display_);
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    ~SystemTrayWatch() {
        notifier_.reset();
        XCloseDisplay(display_);
    }

    // A connection of its own that has the XFixes extension, or none.
    static Display* openDisplay(int& eventBase) {
        Display* own = XOpenDisplay(DisplayString(x11Display()));
        int errorBase = 0;
        if (own && XFixesQueryExtension(own, &eventBase, &errorBase)) return own;
        if (own) XCloseDisplay(own);
        return nullptr;
    }

private:
    void readEvents() {
        bool changed = false;
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type == eventBase_ + XFixesSelectionNotify) changed = true;
        }
        // A connection gone stays readable: nothing more comes.
        if (lost_) notifier_->setEnabled(false);
        if (!changed || lost_) return;
        // The owner now, whatever the events said on the way.
        const bool present = XGetSelectionOwner(display_, selection_) != None;
        // Events the round trip brought in wait in Xlib's queue, not on the socket.
        if (XQLength(display_) > 0) {
            QMetaObject::invokeMethod(
                notifier_.get(), [this] { readEvents(); }, Qt::QueuedConnection);
        }
        onChange_(present);
    }

    Display* display_;
    int eventBase_;
    std::function<void(bool)> onChange_;
    Atom selection_ = None;
    std::atomic<bool> lost_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// A key taken from every window through a passive grab on the root window, on a connection of its
// own: Qt does not read events of windows it did not make. The grab holds each lock key's variant,
// since the server matches the modifiers exactly.
class KeyGrab {
public:
    // `display`: a connection of its own, which the grab closes.
    KeyGrab(Display* display, KeyCode code, std::function<void(std::uint32_t)> onPress)
        : display_(display), code_(code), onPress_(std::move(onPress)) {
        outliveConnectionLoss(display_, &lost_);
    }
    ~KeyGrab() {
        notifier_.reset();
        for (unsigned int modifiers : lockVariants) XUngrabKey(display_, code_, modifiers, DefaultRootWindow(display_));
        XCloseDisplay(display_);
    }

    // Grabs the key; false when another program holds it already.
    bool grab() {
        failed = false;
        grabbing = display_;
        // Xlib reports a refused grab to the error handler only; the one in place would end the
        // process or take the error for its own. Errors of other connections still go to it.
        previous = XSetErrorHandler(recordFailure);
        for (unsigned int modifiers : lockVariants) {
            XGrabKey(display_, code_, modifiers, DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
        }
        XSync(display_, False);
        XSetErrorHandler(previous);
        grabbing = nullptr;
        if (failed) return false;
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
        return true;
    }

private:
    static constexpr unsigned int lockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};  // Mod2: Num Lock
    // Grabs are made on the GUI thread only.
    static inline bool failed = false;
    static inline Display* grabbing = nullptr;
    static inline XErrorHandler previous = nullptr;
    static int recordFailure(Display* display, XErrorEvent* error) {
        if (display != grabbing) return previous ? previous(display, error) : 0;
        failed = true;
        return 0;
    }

    void readEvents() {
        std::optional<std::uint32_t> pressed;
        while (XPending(display_) > 0) {
            XEvent event{};
            XNextEvent(display_, &event);
            if (event.type == KeyPress) pressed = static_cast<std::uint32_t>(event.xkey.time);
        }
        // A connection gone stays readable: nothing more comes.
        if (lost_) notifier_->setEnabled(false);
        if (pressed && !lost_) onPress_(*pressed);
    }

    Display* display_;
    KeyCode code_;
    std::function<void(std::uint32_t)> onPress_;
    std::atomic<bool> lost_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

class X11WindowSystem final : public WindowSystem {
public:
    bool isAvailable() const override { return x11Display() != nullptr; }

    bool hasCompositor() const override {
        Display* display = x11Display();
        if (!display) return false;
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
        return XGetSelectionOwner(display, atom(display, name.c_str())) != None;
    }

    void setFloating(NativeWindow window) override {
        Display* display = x11Display();
        if (!display) return;
        const auto id = static_cast<Window>(window);
        // Read by the window manager when the window maps; Qt adds its own states to these.
        Atom states[] = {atom(display, "_NET_WM_STATE_ABOVE"), atom(display, "_NET_WM_STATE_STICKY"),
                         atom(display, "_NET_WM_STATE_SKIP_TASKBAR"), atom(display, "_NET_WM_STATE_SKIP_PAGER")};
        XChangeProperty(display, id, atom(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states), 4);
        long allDesktops = 0xFFFFFFFF;
        XChangeProperty(display, id, atom(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&allDesktops), 1);
        XFlush(display);
    }

    void setSkipsTaskbar(NativeWindow window, bool skips, bool isMapped) override {
        Display* display = x11Display();
        if (!display) return;
        const auto id = static_cast<Window>(window);
        const Atom state = atom(display, "_NET_WM_STATE");
        const Atom skipTaskbar = atom(display, "_NET_WM_STATE_SKIP_TASKBAR");
        const Atom skipPager = atom(display, "_NET_WM_STATE_SKIP_PAGER");
        if (!isMapped) {
            // Before mapping, the window manager reads the property itself.
            if (skips) {
                Atom atoms[] = {skipTaskbar, skipPager};
                XChangeProperty(display, id, state, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(atoms), 2);
            } else {
                XDeleteProperty(display, id, state);
            }
        } else {
            // Add (1) or remove (0) both states; a source indication of 1 (an application).
            sendToRoot(display, id, state,
                       {skips ? 1 : 0, static_cast<long>(skipTaskbar), static_cast<long>(skipPager), 1});
        }
        XFlush(display);
    }

    std::optional<NativeWindow> activeWindow() const override {
        Display* display = x11Display();
        if (!display) return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display, DefaultRootWindow(display), atom(display, "_NET_ACTIVE_WINDOW"),
                                              0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
        std::optional<NativeWindow> window;
        if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data) {
            const Window found = *reinterpret_cast<Window*>(data);
            if (found != None) window = found;
        }
        if (data) XFree(data);
        return window;
    }

    void activate(NativeWindow window, ActivationRequest request) override {
        Display* display = x11Display();
        if (!display) return;
        // A source indication of 2 (a pager) asks the window manager to honour it at once.
        const long source = request.source == ActivationRequest::Source::pager ? 2 : 1;
        // Window managers that prevent focus stealing weigh the request's time: a real one, never 0.
        const long time = request.timestamp == 0 ? long(serverTime()) : long(request.timestamp);
        sendToRoot(display, static_cast<Window>(window), atom(display, "_NET_ACTIVE_WINDOW"), {source, time, 0, 0});
        XFlush(display);
    }

    Subscription watchSystemTray(std::function<void(bool)> onChange) override {
        if (!x11Display()) return {};
        int eventBase = 0;
        Display* own = SystemTrayWatch::openDisplay(eventBase);
        if (!own) return {};
        auto watch = std::make_shared<SystemTrayWatch>(own, eventBase, std::move(onChange));
        return Subscription([watch]() mutable { watch.reset(); });
    }

    Subscription grabKey(const std::string& key, std::function<void(std::uint32_t)> onPress) override {
        Display* display = x11Display();
        if (!display) return {};
        const KeySym symbol = XStringToKeysym(key.c_str());
        const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (code == 0) return {};
        Display* own = XOpenDisplay(DisplayString(display));
        if (!own) return {};
        auto grab = std::make_shared<KeyGrab>(own, code, std::move(onPress));
        if (!grab->grab()) return {};
        return Subscription([grab]() mutable { grab.reset(); });
    }
};

// What the program does when the display goes: read and written on the GUI thread only.
std::function<void()> displayGoneStop;
// Whether that stop is still to run. Every thread with a message for the toolkit's log asks.
std::atomic<bool> displayGoneStopArmed = false;
QtMessageHandler toolkitMessageHandler = nullptr;

bool toolkitConnectionBroken() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

// Never destroyed, as the log's sink: the toolkit has messages while the exit handlers run too.
const log::Logger& toolkitLog() {
    static const auto* logger = new log::Logger("toolkit");
    return *logger;
}

log::Level levelOf(QtMsgType type) {
    switch (type) {
        case QtDebugMsg: return log::Level::debug;
        case QtInfoMsg: return log::Level::info;
        case QtWarningMsg: return log::Level::defaultLevel;
        case QtCriticalMsg: return log::Level::error;
        case QtFatalMsg: return log::Level::fault;
    }
    return log::Level::defaultLevel;
}

// The toolkit's message as one line of the log, named by the toolkit's category where it has one.
std::string logLine(const QMessageLogContext& context, const QString& message) {
    std::string line = message.toStdString();
    std::replace(line.begin(), line.end(), '\n', ' ');
    const std::string_view category = context.category ? context.category : "";
    if (category.empty() || category == "default") return line;
    return std::string(category) + ": " + line;
}

// Qt's xcb connection, finding itself broken, warns ("The X11 connection broke...") and calls
// exit(1) at once: its warning, on the GUI thread, is the last moment the program has.
void followToolkitMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    toolkitLog().write(levelOf(type), logLine(context, message));
    if (!displayGoneStopArmed || !qApp || QThread::currentThread() != qApp->thread()) return;
    if (!toolkitConnectionBroken() || !displayGoneStopArmed.exchange(false)) return;
    std::function<void()> stop = std::exchange(displayGoneStop, nullptr);
    stop();
}

}  // namespace

WindowSystem& x11WindowSystem() {
    static X11WindowSystem system;
    return system;
}

Subscription stopWhenTheDisplayGoes(std::function<void()> stop) {
    Display* display = x11Display();
    if (!display) return {};
    // Xlib's side of the toolkit's connection, which our window calls use.
    outliveConnectionLoss(display);
    displayGoneStop = std::move(stop);
    displayGoneStopArmed = true;
    toolkitMessageHandler = qInstallMessageHandler(followToolkitMessages);
    return Subscription([] {
        displayGoneStopArmed = false;
        qInstallMessageHandler(std::exchange(toolkitMessageHandler, nullptr));
        displayGoneStop = nullptr;
    });
}

}  // namespace vandrel
