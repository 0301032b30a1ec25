#pragma once

// A connection of our own to the X server when the server goes (a logout ends it): Xlib's default
// ends the whole process from whichever thread meets the broken connection, while the program's
// other threads still run and the exit handlers tear down what they use.

#include <atomic>

struct _XDisplay;

namespace vandrel {

// From now on the loss of `display`'s connection ends nothing but that connection: its calls fail,
// and `lost`, where given, turns true. The program stops through its GUI thread, which learns of
// the loss on the toolkit's own connection.
void outliveConnectionLoss(_XDisplay* display, std::atomic<bool>* lost = nullptr);

}  // namespace vandrel
