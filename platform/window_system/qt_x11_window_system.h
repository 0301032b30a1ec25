#pragma once

// The window system on X11, through Xlib and the window manager's EWMH hints, on
// the display the Qt application opened. Without an X11 display (offscreen,
// Wayland) it is unavailable and does nothing.

#include "platform/window_system/window_system.h"

namespace vandrel {

// The one X11 window system of the program.
WindowSystem& x11WindowSystem();

}  // namespace vandrel
