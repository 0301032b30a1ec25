// The private desktop the live tests run on: ready means its window manager manages what is shown.

#include "tests/other_dialogs/live/live_desktop.h"

#include <gtest/gtest.h>

#include "tests/support/wait_until.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace vandrel::testing {
namespace {

using namespace std::chrono_literals;

// Whether the window manager has taken the window into a frame of its own.
bool framed(Display* x, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x, window, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    return parent != root;
}

// A test's first window is shown the moment the desktop is ready; the window manager, which names
// itself on the root well before it has finished starting on a busy machine, must still take it.
// Each round is a desktop of its own, as each live test program has.
TEST(LiveDesktopStart, AWindowShownTheMomentTheDesktopIsReadyIsManaged) {
    for (int round = 0; round < 3; ++round) {
        LiveDesktop desktop;
        ASSERT_TRUE(desktop.ready()) << desktop.error();
        Display* x = XOpenDisplay(desktop.display().c_str());
        ASSERT_TRUE(x);
        const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, 200, 100, 0, 0, 0);
        XMapWindow(x, window);
        XSync(x, False);
        EXPECT_TRUE(waitUntil([&] { return framed(x, window); }, 60s, 20ms))
            << "the window of round " << round << " was never managed";
        XCloseDisplay(x);
    }
}

}  // namespace
}  // namespace vandrel::testing
