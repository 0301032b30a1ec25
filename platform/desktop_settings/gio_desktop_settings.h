#pragma once

// The desktop's settings through GIO: the XDG settings portal where the session bus has one,
// GSettings for GNOME's interface schema (whatever backend the session uses: dconf, a key file),
// and KDE's kdeglobals file, watched for changes. Changes arrive through GLib's default main
// context, which Qt's event loop runs on Linux.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/desktop_settings/desktop_settings.h"

namespace vandrel {

// `kdeGlobals`: KDE's settings file ($XDG_CONFIG_HOME/kdeglobals).
std::unique_ptr<DesktopSettings> makeGioDesktopSettings(const std::filesystem::path& kdeGlobals);

// KDE's AnimationDurationFactor from the [KDE] group of a kdeglobals text; none when absent or unreadable.
std::optional<double> kdeAnimationFactor(std::string_view kdeglobals);

}  // namespace vandrel
