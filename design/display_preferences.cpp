/*
 * Holds the current display preferences and tells observers when they change, beside a separate
 * switch that turns animation durations to 0. The desktop's setting takes the same path as a
 * direct call to setCurrentDisplayPreferences.
 */
#include "design/display_preferences.h"

#include <atomic>
#include <cmath>

#include "platform/async/observer_list.h"

namespace vandrel {
namespace {
std::atomic<bool> enabled{true};

struct Current {
    DisplayPreferences preferences;
    ObserverList<int> observers;
};

// GUI thread only, as the views that read it.
Current& current() {
    static Current value;
    return value;
}
}  // namespace

DisplayPreferences currentDisplayPreferences() { return current().preferences; }

void setCurrentDisplayPreferences(DisplayPreferences preferences) {
    current().observers.assign(current().preferences, preferences, 0);
}

Subscription observeDisplayPreferences(std::function<void(DisplayPreferences)> observer) {
    // The int carries nothing; the observer is handed the preferences as stored at the time of the
    // call.
    return current().observers.add([observer = std::move(observer)](int) { observer(current().preferences); });
}

void followDesktopSettings(DesktopSettings& settings) {
    auto apply = [&settings] {
        // Starts from the current values so that reduceTransparency survives the update.
        DisplayPreferences preferences = currentDisplayPreferences();
        preferences.reduceMotion = settings.reduceMotion();
        setCurrentDisplayPreferences(preferences);
    };
    apply();
    // The callback refers to `settings` without owning it.
    settings.setOnChange(apply);
}

void setAnimationsEnabled(bool on) { enabled = on; }

bool animationsEnabled() { return enabled; }

int animationMilliseconds(double seconds) { return enabled ? static_cast<int>(std::lround(seconds * 1000)) : 0; }

}  // namespace vandrel
