#pragma once

// Whether Vandrel may read and drive other programs' windows, for the settings, the menu and the
// welcome window, and how the desktop's settings program is started to allow it.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>
#include <optional>

#include "app/state/preferences.h"
#include "platform/async/observer_list.h"

namespace vandrel {

// The properties AccessibilityAccess announces to its observers.
enum class AccessibilityAccessProperty { isGranted };

// Whether the desktop lets Vandrel read and drive other programs' windows, as
// the dialog watcher last reported it, and the one action that asks for it.
class AccessibilityAccess : public Observable<AccessibilityAccessProperty> {
public:
    using Property = AccessibilityAccessProperty;

    struct Actions {
        std::function<void()> activate;  // brings Vandrel to the front
        // Opens the desktop's accessibility settings; false when no known settings program is there.
        std::function<bool()> openSettings;
    };

    AccessibilityAccess(Preferences& preferences, Actions actions);

    const std::optional<bool>& isGranted() const { return isGranted_; }
    void setIsGranted(std::optional<bool> granted);

    // Asks the watcher to prompt; set by the object graph.
    std::function<void()> promptSystem = [] {};

    // The first time, the system's prompt; later, the desktop's settings (or the
    // prompt again where the desktop has no such settings program).
    void request();

private:
    Preferences& preferences_;
    Actions actions_;
    std::optional<bool> isGranted_;
};

// The desktop's accessibility settings program and its arguments, when one is installed.
struct SettingsProgram {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};
std::optional<SettingsProgram> accessibilitySettingsProgram();
// Starts the desktop's accessibility settings; false when there are none or they did not start.
bool openAccessibilitySettings();

}  // namespace vandrel
