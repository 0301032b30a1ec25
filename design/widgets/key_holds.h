#pragma once

// A key acts once each time it goes down, on the widget its first press came to. Held, a key
// repeats; the toolkit does not always say so, and a screen reader's bridge hands keys back to the
// program late, without their moments, when the keyboard may have moved on to another widget. The
// window system's count of each key's times down (read before the toolkit or the bridge has the
// keys) tells a new press from a repeat, and each time down remembers where it began.

class QKeyEvent;
class QObject;

namespace vandrel {

// Whether a key's press sets off what it does on `receiver`: the first press each time the key goes
// down, on the widget that press came to, and no other. The repeats of a held key do not, however
// they come: marked as repeats or not, with their moments or without them; nor does a press of it
// that comes to another widget once the keyboard has moved on. True once at most a time down.
bool firstPressActs(const QKeyEvent& press, const QObject* receiver);
// Follows a press at the widget the keyboard is on. True when the key presses widgets (Return,
// Enter, Space, Select with no modifier) and the keyboard has moved on from the widget where this
// time down began, the key still held: the press is not this widget's.
bool heldKeyMovedOn(const QKeyEvent& press, const QObject* receiver);
// Follows a release: without the window system's count, a release and a press of one moment are a
// held key's repeat.
void followKeyRelease(const QKeyEvent& release);

}  // namespace vandrel
