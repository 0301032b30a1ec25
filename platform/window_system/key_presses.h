#pragma once

// How many times each key has gone down, as the window system tells it: a held key goes down once,
// however many times it repeats. The toolkit cannot always tell: X11 repeats a held key as a release
// and a press of one moment, which Qt marks as a repeat only when it has read both, and a screen
// reader's bridge hands keys back to the program late and without their moments. The window
// system's own events, read before the toolkit or the bridge has them, still can.

#include <cstdint>
#include <optional>

namespace vandrel::keyPresses {

// Starts reading the window system's key events, for the program's life; again does nothing. Needs
// the application object. Where the program does not run on X11 no events come.
void watch();

// How many times the key of this native scan code (X11's key code) has gone down since the watch
// began; none before its first event comes.
std::optional<std::uint64_t> downs(std::uint32_t scanCode);

}  // namespace vandrel::keyPresses
