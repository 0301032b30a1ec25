#pragma once

// The display settings the views follow.

#include <cstdint>
#include <functional>

#include "platform/async/subscription.h"
#include "platform/desktop_settings/desktop_settings.h"

namespace vandrel {

// The display settings a host passes to its views. The shell follows the
// desktop's reduce-motion setting; transparency has no desktop-wide switch on
// Linux and stays off.
struct DisplayPreferences {
    bool reduceMotion = false;        // movements become fades, pulses stop
    bool reduceTransparency = false;  // translucent surfaces become solid

    friend bool operator==(const DisplayPreferences&, const DisplayPreferences&) = default;
};

// The preferences the desktop asks for now, kept by the shell on the GUI thread. Views made
// later start from them; `observeDisplayPreferences` tells of each change while its subscription lives.
DisplayPreferences currentDisplayPreferences();
void setCurrentDisplayPreferences(DisplayPreferences preferences);
Subscription observeDisplayPreferences(std::function<void(DisplayPreferences)> observer);
// The desktop's reduce-motion setting becomes the current preferences' at once and on every change,
// for as long as `settings` lives.
void followDesktopSettings(DesktopSettings& settings);

// Animations are decoration only: with this off every one of them jumps to its
// end at once (tests, screenshots).
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

// Milliseconds for a duration token, 0 while animations are off.
int animationMilliseconds(double seconds);

}  // namespace vandrel
