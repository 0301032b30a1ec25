// The X11 window system against a real X server and window manager (Xvfb and openbox).

#include "platform/window_system/qt_x11_window_system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/live_desktop_main.h"
#include "tests/support/wait_until.h"

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "tests/support/x_window_states.h"

namespace vandrel {
namespace {

Display* display() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->display(); }

std::vector<std::string> states(NativeWindow window) { return testing::windowStates(display(), window); }

bool has(const std::vector<std::string>& names, const std::string& name) { return testing::hasState(names, name); }

// Lets the window manager answer until `done` holds, with the patience of a loaded machine.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < testing::guarded(std::chrono::seconds(60)).count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        XSync(display(), False);
        if (done()) return true;
    }
    return done();
}

TEST(X11WindowSystem, IsThereWithoutACompositor) {
    EXPECT_TRUE(x11WindowSystem().isAvailable());
    EXPECT_FALSE(x11WindowSystem().hasCompositor()) << "openbox on Xvfb composites nothing";
}

TEST(X11WindowSystem, AFloatingWindowMapsAboveOnEveryDesktopOutOfTheTaskbar) {
    QWidget window;
    window.resize(200, 60);
    x11WindowSystem().setFloating(window.winId());
    window.show();
    EXPECT_TRUE(waitFor([&] {
        const std::vector<std::string> names = states(window.winId());
        return has(names, "_NET_WM_STATE_ABOVE") && has(names, "_NET_WM_STATE_SKIP_TASKBAR") &&
               has(names, "_NET_WM_STATE_SKIP_PAGER");
    }));
}

TEST(X11WindowSystem, AnUnmappedWindowCarriesTheStateForWhenItMaps) {
    QWidget window;
    window.resize(200, 60);
    x11WindowSystem().setSkipsTaskbar(window.winId(), true, false);
    window.show();
    EXPECT_TRUE(waitFor([&] {
        const std::vector<std::string> names = states(window.winId());
        return has(names, "_NET_WM_STATE_SKIP_TASKBAR") && has(names, "_NET_WM_STATE_SKIP_PAGER");
    }));
}

// Presses and releases a key on the X server, as a keyboard does.
void pressKey(const char* name) {
    const KeyCode code = XKeysymToKeycode(display(), XStringToKeysym(name));
    XTestFakeKeyEvent(display(), code, True, CurrentTime);
    XTestFakeKeyEvent(display(), code, False, CurrentTime);
    XSync(display(), False);
}

// A window that notes the keys it is given.
class KeyWindow : public QWidget {
public:
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST(X11WindowSystem, AGrabbedKeyComesToTheGrabInsteadOfTheWindowWithTheKeyboardWhileItIsHeld) {
    KeyWindow window;
    window.resize(200, 60);
    window.show();
    // The window manager takes an activation only for a window it has mapped: on a busy machine it
    // maps it well after show().
    ASSERT_TRUE(waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }));
    std::vector<std::uint32_t> presses;
    Subscription grab = x11WindowSystem().grabKey("F12", [&](std::uint32_t time) { presses.push_back(time); });
    ASSERT_TRUE(grab);
    pressKey("F12");
    ASSERT_TRUE(waitFor([&] { return presses.size() == 1; }));
    EXPECT_NE(presses[0], 0u) << "the press carries the server's time, which activation requests need";

    // Another connection stands for another program: the key is held, so its grab fails.
    EXPECT_FALSE(x11WindowSystem().grabKey("F12", [](std::uint32_t) {}));
    EXPECT_FALSE(x11WindowSystem().grabKey("NoSuchKey", [](std::uint32_t) {}));

    // Released, the key goes to the window again.
    grab.reset();
    pressKey("F12");
    ASSERT_TRUE(waitFor([&] { return !window.keys.empty(); }));
    EXPECT_EQ(window.keys, std::vector<int>{Qt::Key_F12}) << "the window had the key only once it was released";
    EXPECT_EQ(presses.size(), 1u);
    Subscription again = x11WindowSystem().grabKey("F12", [](std::uint32_t) {});
    EXPECT_TRUE(again) << "and the key can be taken again";
}

}  // namespace
}  // namespace vandrel

int main(int argc, char** argv) { return vandrel::testing::runTestsOnALiveDesktop(argc, argv); }
