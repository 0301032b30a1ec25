#include "platform/texts/texts.h"

#include <sys/utsname.h>

#include <fstream>
#include <optional>

namespace vandrel::texts {

std::string_view platformText(PlatformText text) {
    // Each entry gives the Linux wording; the comment gives the design's own.
    switch (text) {
        case PlatformText::systemVersionLabel: return "System: ";  // "macOS "
        case PlatformText::appRouteName: return "App route";       // "Mac app route"
        case PlatformText::systemName:
            return "Linux";  // "macOS"
        // "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders".
        // No desktop here asks before an app reads a folder, so no button leads here in
        // practice; the link opens the desktop's privacy settings where one answers to it.
        case PlatformText::privacySettingsLink: return "settings://privacy";
        // Programs here are installed by the package manager, so none of these five is
        // shown; they stand for the offer the design makes.
        // "Move Vandrel to Applications?"
        case PlatformText::moveToApplicationsTitle: return "Move Vandrel to your programs folder?";
        // "Vandrel works best from your Applications folder, and updates itself there."
        case PlatformText::moveToApplicationsMessage:
            return "Vandrel works best from your programs folder, and updates itself there.";
        // "Move to Applications"
        case PlatformText::moveToApplicationsButton: return "Move to Programs";
        // "Vandrel couldn't be moved"
        case PlatformText::moveFailedTitle: return "Vandrel couldn't be moved";
        // "Drag Vandrel into your Applications folder yourself. It keeps working from here until then."
        case PlatformText::moveFailedMessage:
            return "Move Vandrel into your programs folder yourself. It keeps working from here until then.";
        // The design has an update framework; here the package manager does the updating.
        case PlatformText::updatesUnavailable: return "Updates come from your system's package manager.";
        case PlatformText::dragResultHint:
            return "Drag it into your file manager or a browser. Save does the same without dragging.";
        case PlatformText::dragResultHelp: return "Drag the result into your file manager or a browser";
        case PlatformText::copyFilesHint:  // "... to paste in Finder or another app"
            return "Puts the files on the clipboard to paste in your file manager or another app";
        // The design drags the program from the Applications folder to the Trash.
        case PlatformText::removalMessageOwnFolder:
            return "Vandrel will delete its browser connection files and its login item, then quit and show the "
                   "folder it's in. Delete that folder to finish.";
        case PlatformText::menuIconSwitch:
            return "Show tray icon";  // "Show menu bar icon"
        // "If it's hidden, open Vandrel from Applications to get back here"
        case PlatformText::menuIconHint:
            return "If it's hidden, open Vandrel again from your app launcher to get back here";
        // "Show Dock icon when a window is open"
        case PlatformText::taskbarIconSwitch: return "Show in the taskbar when a window is open";
        case PlatformText::loginApprovalWaiting: return "Waiting for your OK in your desktop's settings";
        // "The switch in System Settings belongs to one build of Vandrel. If it's on and this
        // still says off, remove Vandrel from the list and turn it on again."
        case PlatformText::appsAccessibilityHint:
            return "Vandrel reads other apps' dialogs through the desktop's accessibility service. If you turned "
                   "it on and this still says off, log out and back in.";
        // "Install Chrome, Edge, Brave, Arc or Vivaldi to use the Vandrel extension."
        case PlatformText::noBrowsersDescription:
            return "Install Chrome, Edge, Brave, Vivaldi or Chromium to use the Vandrel extension.";
        case PlatformText::removalMessagePackage:
            return "Vandrel will delete its browser connection files and its login item, then quit. Remove the "
                   "Vandrel package with your software manager to finish.";
        // "... Your files never leave this Mac."
        case PlatformText::welcomeMessage:
            return "Vandrel adds simple fixes to your file dialogs. Your files never leave this computer.";
        // "... except to Vandrel on this Mac."
        case PlatformText::browserStepMessage:
            return "The extension tells Vandrel what each website accepts. It only acts when you click an upload "
                   "field, and nothing is sent anywhere except to Vandrel on this computer.";
        // "In System Settings, switch on Vandrel."
        case PlatformText::accessibilitySwitchInstruction: return "Turn on accessibility in your desktop's settings.";
        case PlatformText::accessibilitySettingsButton:
            return "Open Accessibility Settings";  // "Open System Settings"
        // "Already on? That switch belongs to an older copy of Vandrel. ..."
        case PlatformText::accessibilityStillOffHint:
            return "Still off? Check that your desktop's accessibility service (at-spi2-core) is installed, then log "
                   "out and back in.";
        // "Hold \u2325 while clicking an upload field for the browser's own picker."
        case PlatformText::browserPickerFootnote:
            return "Hold Alt while clicking an upload field for the browser's own picker.";
        case PlatformText::howItWorksTrayTitle:
            return "Vandrel lives in your system tray.";  // "... menu bar."
        // "The Vandrel icon in the menu bar lights up, ..."
        case PlatformText::howItWorksTrayLabel:
            return "The Vandrel icon in the system tray lights up, and the Vandrel window opens with a sidebar of "
                   "tools.";
        // "The Vandrel window opens from the Dock, ..."
        case PlatformText::howItWorksTaskbarLabel:
            return "The Vandrel window opens from the taskbar, with a sidebar of tools.";
        // "... Find it in your menu bar."
        case PlatformText::doneTrayMessage:
            return "It'll appear whenever you pick a file. Find it in your system tray.";
        case PlatformText::doneNoTrayMessage:
            return "It'll appear whenever you pick a file. To open Vandrel again, start it from your app launcher.";
        case PlatformText::noTrayNote: return "Your desktop shows no system tray, so the icon can't appear.";
        case PlatformText::routeBlockedWayland:
            return "Vandrel can't appear in other apps' file dialogs in a Wayland session. Your browser still works.";
        case PlatformText::routeBlockedNoX11:
            return "Vandrel can't appear in other apps' file dialogs without an X11 display. Your browser still works.";
        case PlatformText::routeBlockedNoAccessibilityBus:
            return "Vandrel can't appear in other apps' file dialogs: the desktop's accessibility service isn't "
                   "running.";
        case PlatformText::accessibilityWholeDesktop:
            return "Turn On switches on your desktop's accessibility service for every app, not only for Vandrel.";
    }
    return {};
}

const std::vector<SettingsProgramEntry>& accessibilitySettingsPrograms() {
    // "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"
    static const std::vector<SettingsProgramEntry> programs = {
        {"gnome-control-center", {"universal-access"}}, {"systemsettings", {"kcm_access"}},
        {"xfce4-accessibility-settings", {}},           {"mate-at-properties", {}},
        {"cinnamon-settings", {"universal-access"}},
    };
    return programs;
}

namespace {

// Both files are small; a bound keeps a strange /proc or a huge file from
// costing more than a glance.
constexpr std::size_t readLimit = 64 * 1024;

std::string readStart(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string text(readLimit, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Control characters have no place in a one-line report value.
std::string printable(std::string_view text) {
    std::string result;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) result += c;
    }
    return result;
}

template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        visit(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// An os-release value: bare, or in single or double quotes; inside double
// quotes a backslash escapes the next character. Unterminated quotes give none.
std::optional<std::string> osReleaseValue(std::string_view raw) {
    if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return std::string(raw);
    const char quote = raw.front();
    std::string value;
    for (std::size_t at = 1; at < raw.size(); ++at) {
        const char c = raw[at];
        if (c == quote) return value;
        if (quote == '"' && c == '\\' && at + 1 < raw.size()) {
            value += raw[++at];
        } else {
            value += c;
        }
    }
    return std::nullopt;
}

std::optional<std::string> osReleaseField(std::string_view osRelease, std::string_view key) {
    std::optional<std::string> found;
    forEachLine(osRelease, [&](std::string_view line) {
        line = trimmed(line);
        const auto equals = line.find('=');
        if (line.starts_with('#') || equals == std::string_view::npos || line.substr(0, equals) != key) return;
        if (auto value = osReleaseValue(line.substr(equals + 1))) found = printable(*value);
    });
    return found;
}

}  // namespace

std::string osPrettyNameFrom(std::string_view osRelease) {
    std::string name = osReleaseField(osRelease, "PRETTY_NAME").value_or("");
    if (name.empty()) name = osReleaseField(osRelease, "NAME").value_or("");
    if (name.empty()) name = "Linux";
    const std::string version = osReleaseField(osRelease, "VERSION_ID").value_or("");
    if (!version.empty() && name.find(version) == std::string::npos) name += " " + version;
    return name;
}

std::string cpuModelNameFrom(std::string_view cpuinfo) {
    std::string model;
    forEachLine(cpuinfo, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (!model.empty() || colon == std::string_view::npos || trimmed(line.substr(0, colon)) != "model name") {
            return;
        }
        model = printable(trimmed(line.substr(colon + 1)));
    });
    return model;
}

std::string osPrettyName() {
    std::string osRelease = readStart("/etc/os-release");
    if (osRelease.empty()) osRelease = readStart("/usr/lib/os-release");
    return osPrettyNameFrom(osRelease);
}

std::string cpuModelName() {
    std::string model = cpuModelNameFrom(readStart("/proc/cpuinfo"));
    if (model.empty()) {
        utsname system{};
        if (uname(&system) == 0) model = printable(system.machine);
    }
    return model;
}

}  // namespace vandrel::texts
