#pragma once

// The desktop's own settings that Vandrel follows, read where the desktop keeps them and
// followed live: for now, whether the user asked for less motion.

#include <functional>

namespace vandrel {

class DesktopSettings {
public:
    virtual ~DesktopSettings() = default;

    // The desktop turned its animations off (GNOME's enable-animations, KDE's animation speed 0).
    virtual bool reduceMotion() const = 0;
    // Called on the thread that runs the desktop's main loop (the program's GUI thread) after a
    // followed setting changed.
    virtual void setOnChange(std::function<void()> onChange) = 0;
};

}  // namespace vandrel
