#pragma once

// User texts that name the operating system or its places. Vandrel was
// designed for another system; every such text takes its Linux wording from
// this one table, while every other user text is used exactly as designed.

#include <string>
#include <string_view>
#include <vector>

namespace vandrel::texts {

enum class PlatformText {
    systemVersionLabel,  // line 2 of the diagnostics report, before the system's name and version
    appRouteName,        // the route through other applications' Open dialogs
    // The system's name where the bar says the system held a file back
    // ("... didn't let Vandrel read this folder", "Waiting for ... permission").
    systemName,
    // The link of the "Allow in Settings" button shown when the system keeps a
    // folder's files from us.
    privacySettingsLink,
    // The offer to move the program into the system's folder of applications.
    moveToApplicationsTitle,
    moveToApplicationsMessage,
    moveToApplicationsButton,
    moveFailedTitle,
    moveFailedMessage,
    // Why "Check for Updates…" is unavailable: the system updates the program.
    updatesUnavailable,
    // The drag handle's hint and help, which name the place files are dragged to.
    dragResultHint,
    dragResultHelp,
    // The Copy button's hint, which names where copied files are pasted.
    copyFilesHint,
    // The "Remove Vandrel?" alert's message for a copy in the user's own folder, and
    // for a package install.
    removalMessageOwnFolder,
    removalMessagePackage,
    // The General settings' icon switches.
    menuIconSwitch,
    menuIconHint,
    taskbarIconSwitch,
    // The login item's approval warning ("... in System Settings").
    loginApprovalWaiting,
    // The welcome window: the sentences that name this machine, the system's
    // settings, its menu bar and its Dock.
    welcomeMessage,
    browserStepMessage,
    accessibilitySwitchInstruction,
    accessibilitySettingsButton,
    accessibilityStillOffHint,
    browserPickerFootnote,
    howItWorksTrayTitle,
    howItWorksTrayLabel,
    howItWorksTaskbarLabel,
    doneTrayMessage,
    // The Apps settings' hint while the accessibility permission reads off.
    appsAccessibilityHint,
    // The Browsers settings' description when no browser is installed.
    noBrowsersDescription,
    // Where the desktop shows no tray: the done step's message and the General settings' note.
    doneNoTrayMessage,
    noTrayNote,
    // Why the route through other apps' dialogs cannot run in this session, in one line.
    routeBlockedWayland,
    routeBlockedNoX11,
    routeBlockedNoAccessibilityBus,
    // Said before "Turn On…" switches the desktop's accessibility on for every program.
    accessibilityWholeDesktop,
};

std::string_view platformText(PlatformText text);

// A settings program of a desktop and the arguments that open its accessibility page.
struct SettingsProgramEntry {
    std::string_view program;
    std::vector<std::string> arguments;

    bool operator==(const SettingsProgramEntry&) const = default;
};

// Where the design opens the system settings' Accessibility privacy page: the common
// desktops' settings programs, in the order they are tried.
const std::vector<SettingsProgramEntry>& accessibilitySettingsPrograms();

// The system's name and version for the diagnostics report, from
// /etc/os-release (or /usr/lib/os-release): PRETTY_NAME, with VERSION_ID added
// when the pretty name does not already hold it. "Linux" when neither file
// says more.
std::string osPrettyName();

// The processor's "model name" from /proc/cpuinfo; the machine name from
// uname() when the kernel reports no model name (as on many ARM systems).
std::string cpuModelName();

// The parsing behind the two above, for text already read.
std::string osPrettyNameFrom(std::string_view osRelease);
std::string cpuModelNameFrom(std::string_view cpuinfo);

}  // namespace vandrel::texts
