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

// Whether the desktop lets Vandrel read and drive other programs' windows, as
// the dialog watcher last reported it, and the one action that asks for it.
class AccessibilityAccess {
public:
    enum class Property { isGranted };
    using Observers = ObserverList<Property>;

    struct Actions {
        std::function<void()> activate;  // brings Vandrel to the front
        // Opens the desktop's accessibility settings; false when no known settings program is there.
        std::function<bool()> openSettings;
    };

    AccessibilityAccess(Preferences& preferences, Actions actions);

    Observers::Id observe(Observers::Observer observer) { return observers_.add(std::move(observer)); }
    void stopObserving(Observers::Id id) { observers_.remove(id); }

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
    Observers observers_;
};

// The desktop's accessibility settings program and its arguments, when one is installed.
struct SettingsProgram {
    std::filesystem::path program;
    std::vector<std::string> arguments;
};
std::optional<SettingsProgram> accessibilitySettingsProgram();

}  // namespace vandrel
