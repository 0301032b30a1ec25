#pragma once

// The key presses the hand-off posts to another program.

#include <string>

namespace vandrel {

// The keys the hand-off presses.
enum class Key { a, l, returnKey, backSpace };

struct KeyChord {
    Key key = Key::returnKey;
    bool control = false;

    bool operator==(const KeyChord&) const = default;
};

std::string describe(KeyChord chord);  // "ctrl+l", "return", "backspace"

// Synthetic keyboard input for whatever window has the keyboard focus. No pointer: buttons are
// pressed through their accessibility actions. Called on the accessibility actor only.
class InputPoster {
public:
    virtual ~InputPoster() = default;

    // One press and release of the chord; false when nothing could be posted.
    virtual bool postChord(KeyChord chord) = 0;
    // One character as the keyboard map produces it; false, with nothing posted, when no key of
    // the map gives it.
    virtual bool typeCharacter(char32_t character) = 0;
};

}  // namespace vandrel
