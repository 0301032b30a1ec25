#pragma once

// The words of the shell's own windows, menus and panels, in one place for
// translators: the main window's menu bar, the tray icon's tip, the quit
// question and the panel that chooses an app.

#include <QCoreApplication>
#include <QString>

namespace vandrel::shellViewTexts {

// ---- The windows and the menu bar

inline QString vandrel() { return QCoreApplication::translate("ShellViews", "Vandrel"); }
inline QString welcomeToVandrel() { return QCoreApplication::translate("ShellViews", "Welcome to Vandrel"); }
inline QString fileMenu() { return QCoreApplication::translate("ShellViews", "File"); }
inline QString addFiles() { return QCoreApplication::translate("ShellViews", "Add Files…"); }
inline QString settings() { return QCoreApplication::translate("ShellViews", "Settings…"); }
inline QString quitVandrel() { return QCoreApplication::translate("ShellViews", "Quit Vandrel"); }
inline QString viewMenu() { return QCoreApplication::translate("ShellViews", "View"); }
inline QString toggleSidebar() { return QCoreApplication::translate("ShellViews", "Toggle Sidebar"); }
inline QString toolsMenu() { return QCoreApplication::translate("ShellViews", "Tools"); }

// ---- The tray icon and quitting

inline QString needsAttention() { return QCoreApplication::translate("ShellViews", "Vandrel, needs attention"); }
inline QString quitWithoutSaving() {
    return QCoreApplication::translate("ShellViews", "Quit without saving your result?");
}
inline QString originalsUnaffected() {
    return QCoreApplication::translate("ShellViews", "Your original files aren't affected.");
}
inline QString quit() { return QCoreApplication::translate("ShellViews", "Quit"); }
inline QString cancel() { return QCoreApplication::translate("ShellViews", "Cancel"); }

// ---- The upload panel of the fallback route

inline QString open() { return QCoreApplication::translate("ShellViews", "Open"); }
inline QString home() { return QCoreApplication::translate("ShellViews", "Home"); }
inline QString computer() { return QCoreApplication::translate("ShellViews", "Computer"); }

// ---- The panel that chooses an app to skip

inline QString chooseAnApp() { return QCoreApplication::translate("ShellViews", "Choose an app"); }
inline QString add() { return QCoreApplication::translate("ShellViews", "Add"); }

// "Apps (*.desktop)": the panel's one type of file, with its pattern.
inline QString appsFilter(const QString& pattern) {
    return QCoreApplication::translate("ShellViews", "Apps (%1)").arg(pattern);
}

}  // namespace vandrel::shellViewTexts
