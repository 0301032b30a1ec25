#include "app/shell/views/focus_return.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <optional>
#include <utility>

// After Qt: Xlib's macros (None, Bool, Status...) would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vandrel {

namespace {

Display* x11Display() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

std::optional<Window> activeWindow(Display* display) {
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data);
    std::optional<Window> window;
    if (status == Success && type == XA_WINDOW && format == 32 && count == 1 && data) {
        const Window found = *reinterpret_cast<Window*>(data);
        if (found != None) window = found;
    }
    if (data) XFree(data);
    return window;
}

bool isOurs(Window window) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->internalWinId() == window) return true;
    }
    return false;
}

class X11FocusReturn final : public FocusReturn {
public:
    void remember() override {
        remembered_.reset();
        Display* display = x11Display();
        if (!display) return;
        std::optional<Window> window = activeWindow(display);
        if (window && !isOurs(*window)) remembered_ = window;
    }

    void giveBack() override {
        std::optional<Window> window = std::exchange(remembered_, std::nullopt);
        Display* display = x11Display();
        if (!window || !display) return;
        // A source-indication of 2 (a pager) asks the window manager to honour it at once.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = *window;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(display);
    }

private:
    std::optional<Window> remembered_;
};

}  // namespace

std::unique_ptr<FocusReturn> makeFocusReturn() { return std::make_unique<X11FocusReturn>(); }

}  // namespace vandrel
