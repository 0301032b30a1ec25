/*
 * Keeps the last reported state of the desktop's accessibility and carries out the request to turn
 * it on. setIsGranted stores a report, passes it to the observers and logs a change; request
 * chooses between the system's prompt and the desktop's settings. The functions at the end find an
 * installed settings program and start it.
 */
#include "app/state/accessibility_access.h"

#include "platform/log/log.h"
#include "platform/process/launch.h"
#include "platform/texts/texts.h"

namespace vandrel {

namespace {

const log::Logger& accessibilityLog() {
    static const log::Logger logger("accessibility");
    return logger;
}

}  // namespace

AccessibilityAccess::AccessibilityAccess(Preferences& preferences, Actions actions)
    : preferences_(preferences), actions_(std::move(actions)) {}

void AccessibilityAccess::setIsGranted(std::optional<bool> granted) {
    // Copied before assign overwrites it, for the comparison below. Unset to false is logged,
    // false to false is not, and neither is a return to unset.
    const std::optional<bool> old = isGranted_;
    assign(isGranted_, granted, Property::isGranted);
    // Off is the usual state of a desktop without a screen reader, not a fault: told as a state.
    if (granted && old != granted) {
        accessibilityLog().info(*granted ? "the desktop's accessibility is on: the bar follows other programs' "
                                           "Open dialogs"
                                         : "the desktop's accessibility is off: the bar beside other programs' "
                                           "Open dialogs waits for it; turn it on in Vandrel's Settings › Apps, "
                                           "or on GNOME with: gsettings set org.gnome.desktop.interface "
                                           "toolkit-accessibility true (the README names other desktops' "
                                           "setting)");
    }
}

void AccessibilityAccess::request() {
    // Runs before either way of asking, so Vandrel is in front first.
    if (actions_.activate) actions_.activate();
    if (!preferences_.didPromptAccessibility()) {
        // Stored before the prompt, so from the next request on the settings are tried first,
        // whatever came of the prompt.
        preferences_.setDidPromptAccessibility(true);
        promptSystem();
        return;
    }
    // Prompts when there is no such action, and also when the action says it opened nothing, so
    // the request doesn't end without a sign.
    if (!actions_.openSettings || !actions_.openSettings()) promptSystem();
}

std::optional<SettingsProgram> accessibilitySettingsProgram() {
    for (const texts::SettingsProgramEntry& candidate : texts::accessibilitySettingsPrograms()) {
        std::filesystem::path found = process::findProgram(candidate.program);
        // The first program found wins, so the order of the list decides when several are
        // installed.
        if (!found.empty()) return SettingsProgram{found, candidate.arguments};
    }
    return std::nullopt;
}

bool openAccessibilitySettings() {
    std::optional<SettingsProgram> settings = accessibilitySettingsProgram();
    // False both when no program is found and when it doesn't start; Actions::openSettings reports
    // failure the same way.
    return settings && process::launchDetached(settings->program, settings->arguments);
}

}  // namespace vandrel
