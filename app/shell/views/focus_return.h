#pragma once

// Giving the keyboard back, on X11, to the window that was in front before our Open panel showed.

#include <memory>

#include "app/state/upload_panel.h"
#include "platform/window_system/window_system.h"

namespace vandrel {

// Reads the active window before our panel shows and asks the window manager to
// activate it again afterwards; never one of our own windows. When the window
// manager does not make it active within half a second, our own windows are
// minimised so that the keyboard leaves us. Without a window system it does nothing.
std::unique_ptr<FocusReturn> makeFocusReturn(WindowSystem& windowSystem);
// The same on the program's X11 window system.
std::unique_ptr<FocusReturn> makeFocusReturn();

}  // namespace vandrel
