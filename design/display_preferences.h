#pragma once

// The display settings the views follow.

namespace vandrel {

// The display settings a host passes to its views. Linux desktops have no
// system-wide switch for these, so both start off.
struct DisplayPreferences {
    bool reduceMotion = false;        // movements become fades, pulses stop
    bool reduceTransparency = false;  // translucent surfaces become solid

    friend bool operator==(const DisplayPreferences&, const DisplayPreferences&) = default;
};

// Animations are decoration only: with this off every one of them jumps to its
// end at once (tests, screenshots).
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

// Milliseconds for a duration token, 0 while animations are off.
int animationMilliseconds(double seconds);

}  // namespace vandrel
