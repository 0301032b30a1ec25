// The X11 window system against a real X server and window manager (Xvfb and openbox).

#include "platform/window_system/qt_x11_window_system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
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

// After Qt: Xlib's macros would break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/support/x_window_states.h"

namespace vandrel {
namespace {

Display* display() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->display(); }

std::vector<std::string> states(NativeWindow window) { return testing::windowStates(display(), window); }

bool has(const std::vector<std::string>& names, const std::string& name) { return testing::hasState(names, name); }

// Lets the window manager answer until `done` holds, for at most five seconds.
bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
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

}  // namespace
}  // namespace vandrel

int main(int argc, char** argv) { return vandrel::testing::runTestsOnALiveDesktop(argc, argv); }
