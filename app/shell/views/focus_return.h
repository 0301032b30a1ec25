#pragma once

// Giving the keyboard back, on X11, to the window that was in front before our Open panel showed.

#include <memory>

#include "app/state/upload_panel.h"

namespace vandrel {

// On X11: reads _NET_ACTIVE_WINDOW before our panel shows and activates that
// window again afterwards (a window manager's activation request). Elsewhere it
// does nothing.
std::unique_ptr<FocusReturn> makeFocusReturn();

}  // namespace vandrel
