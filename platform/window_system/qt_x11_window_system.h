#pragma once

// The window system on X11, through Xlib and the window manager's EWMH hints, on
// the display the Qt application opened. Without an X11 display (offscreen,
// Wayland) it is unavailable and does nothing.

#include <functional>

#include "platform/async/subscription.h"
#include "platform/window_system/window_system.h"

namespace vandrel {

// The one X11 window system of the program.
WindowSystem& x11WindowSystem();

// Hands the program's stop to `stop` when the connection to the X server breaks (the server
// ended, as at logout), where the toolkit would end the process with exit(1) while its other
// threads still run. `stop` runs once, on the GUI thread, as the toolkit meets the broken
// connection, also in the middle of a stop begun otherwise, and must end the process itself. From
// now on no connection of the program's to the server ends the process on its own, and the
// toolkit's messages go to the program's log ("toolkit"). Nothing without an X11 display; for as
// long as the subscription lives.
Subscription stopWhenTheDisplayGoes(std::function<void()> stop);

}  // namespace vandrel
