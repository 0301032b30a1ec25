#pragma once

// Every sentence, label and button title the settings pages show, in one place
// for translators, with Qt's %1 where a value goes in.

#include <QCoreApplication>
#include <QString>

namespace vandrel::settingsViewTexts {

// ---- General

inline QString launchAtLogin() { return QCoreApplication::translate("SettingsViews", "Launch at login"); }
inline QString checkAutomatically() {
    return QCoreApplication::translate("SettingsViews", "Automatically check for updates");
}
inline QString checkForUpdates() { return QCoreApplication::translate("SettingsViews", "Check for Updates…"); }

// ---- Browsers

inline QString noBrowsers() { return QCoreApplication::translate("SettingsViews", "No browsers found"); }
inline QString needsRepair() {
    return QCoreApplication::translate("SettingsViews", "The browser connection needs repair");
}
inline QString repair() { return QCoreApplication::translate("SettingsViews", "Repair"); }
inline QString connected() { return QCoreApplication::translate("SettingsViews", "Connected"); }
inline QString notConnected() { return QCoreApplication::translate("SettingsViews", "Extension not connected"); }
inline QString install() { return QCoreApplication::translate("SettingsViews", "Install"); }
inline QString worksThroughOtherApps() {
    return QCoreApplication::translate("SettingsViews", "Works through other apps");
}

// "Install the extension in Firefox": the Install button as read out.
inline QString installName(const QString& browser) {
    return QCoreApplication::translate("SettingsViews", "Install the extension in %1").arg(browser);
}

// ---- Apps

inline QString accessibility() { return QCoreApplication::translate("SettingsViews", "Accessibility"); }
inline QString checking() { return QCoreApplication::translate("SettingsViews", "Checking…"); }
inline QString on() { return QCoreApplication::translate("SettingsViews", "On"); }
inline QString off() { return QCoreApplication::translate("SettingsViews", "Off"); }
inline QString turnOn() { return QCoreApplication::translate("SettingsViews", "Turn On…"); }
inline QString showInOtherApps() { return QCoreApplication::translate("SettingsViews", "Show the bar in other apps"); }
inline QString appsToLeaveAlone() { return QCoreApplication::translate("SettingsViews", "Apps to leave alone"); }
inline QString addApp() { return QCoreApplication::translate("SettingsViews", "Add App…"); }
inline QString remove() { return QCoreApplication::translate("SettingsViews", "Remove"); }

// "Vandrel never appears in 24 password and money apps."
inline QString standardExclusions(qulonglong count) {
    return QCoreApplication::translate("SettingsViews", "Vandrel never appears in %1 password and money apps.")
        .arg(count);
}

// "Remove Mail": an app row's remove button as read out.
inline QString removeAppName(const QString& app) {
    return QCoreApplication::translate("SettingsViews", "Remove %1").arg(app);
}

// The panel that chooses an app to leave alone.
inline QString chooseAnApp() { return QCoreApplication::translate("SettingsViews", "Choose an app"); }
inline QString add() { return QCoreApplication::translate("SettingsViews", "Add"); }

// "Apps (*.desktop)": the panel's one type of file, with its pattern.
inline QString appsFilter(const QString& pattern) {
    return QCoreApplication::translate("SettingsViews", "Apps (%1)").arg(pattern);
}

// ---- Presets

inline QString builtIn() { return QCoreApplication::translate("SettingsViews", "Built in"); }
inline QString yourPresets() { return QCoreApplication::translate("SettingsViews", "Your presets"); }
inline QString noPresetsYet() {
    return QCoreApplication::translate("SettingsViews",
                                       "Save a preset from Fix files with Presets › Save Current Settings as Preset…");
}
inline QString rename() { return QCoreApplication::translate("SettingsViews", "Rename"); }
inline QString renamePreset() { return QCoreApplication::translate("SettingsViews", "Rename Preset"); }
inline QString deleteButton() { return QCoreApplication::translate("SettingsViews", "Delete"); }
inline QString cannotBeUndone() { return QCoreApplication::translate("SettingsViews", "This can't be undone."); }

// "Rename Portrait": a preset row's Rename button as read out.
inline QString renameName(const QString& preset) {
    return QCoreApplication::translate("SettingsViews", "Rename %1").arg(preset);
}

// "Delete Portrait": a preset row's Delete button as read out.
inline QString deleteName(const QString& preset) {
    return QCoreApplication::translate("SettingsViews", "Delete %1").arg(preset);
}

// "Delete “Portrait”?": the title of the alert that asks before deleting.
inline QString deleteQuestion(const QString& preset) {
    return QCoreApplication::translate("SettingsViews", "Delete \u201C%1\u201D?").arg(preset);
}

// ---- About

inline QString appName() { return QCoreApplication::translate("SettingsViews", "Vandrel"); }

// "Vandrel 1.0 (42)": the About page's name and version, read as one.
inline QString identityName(const QString& version) {
    return QCoreApplication::translate("SettingsViews", "Vandrel %1").arg(version);
}

inline QString changelog() { return QCoreApplication::translate("SettingsViews", "Changelog"); }
inline QString support() { return QCoreApplication::translate("SettingsViews", "Support"); }
inline QString privacy() { return QCoreApplication::translate("SettingsViews", "Privacy"); }
inline QString noticesButton() { return QCoreApplication::translate("SettingsViews", "Open-Source Notices…"); }
inline QString noticesTitle() { return QCoreApplication::translate("SettingsViews", "Open-Source Notices"); }
inline QString done() { return QCoreApplication::translate("SettingsViews", "Done"); }
inline QString copyDiagnostics() { return QCoreApplication::translate("SettingsViews", "Copy Diagnostics"); }
inline QString copied() { return QCoreApplication::translate("SettingsViews", "Copied"); }
inline QString removeVandrel() { return QCoreApplication::translate("SettingsViews", "Remove Vandrel…"); }
inline QString removeQuestion() { return QCoreApplication::translate("SettingsViews", "Remove Vandrel?"); }

}  // namespace vandrel::settingsViewTexts
