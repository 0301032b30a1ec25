#pragma once

// The motion settings the XDG settings portal (org.freedesktop.portal.Settings on the session bus)
// offers, read once and followed through its SettingChanged signal. Each value stays unknown until
// the portal has told it; a desktop without the portal, or a portal without the key, leaves it unknown.

#include <functional>
#include <memory>
#include <optional>

namespace vandrel {

struct PortalMotion {
    std::optional<bool> reducedMotion;         // org.freedesktop.appearance reduced-motion is 1
    std::optional<bool> animations;            // org.gnome.desktop.interface enable-animations
    std::optional<double> kdeAnimationFactor;  // org.kde.kdeglobals.KDE AnimationDurationFactor

    bool operator==(const PortalMotion&) const = default;
};

class PortalSettings {
public:
    virtual ~PortalSettings() = default;
    virtual PortalMotion motion() const = 0;
};

// Asks the portal on the session bus; none when there is no session bus. Answers and changes
// arrive through GLib's default main context; `onChange` is called after each that changes `motion()`.
std::unique_ptr<PortalSettings> watchPortalSettings(std::function<void()> onChange);

}  // namespace vandrel
