#pragma once

// The session bus of a program started on an X display without one. Where no session bus is named
// (DBUS_SESSION_BUS_ADDRESS) nor at the user's standard place ($XDG_RUNTIME_DIR/bus), the D-Bus
// libraries start one for the display (dbus-launch's autolaunch), which outlives the program that
// started it: the bus another program started so for the display is joined, and none is started.

#include <optional>
#include <string>

namespace vandrel {

// The address of the bus a program of this user already started for `display` (dbus-launch
// publishes it there, on the owner of a selection named after the user and the machine), or none.
std::optional<std::string> autolaunchedBusOf(const std::string& display);

// Points this process at the bus started for its display where there is one, and otherwise at
// none ("disabled:"), so that nothing it runs starts a bus, when no session bus is named or at its
// standard place. Before any thread: it changes the environment, which the program's children
// inherit.
void joinOrNoAutolaunchedBus();

}  // namespace vandrel
