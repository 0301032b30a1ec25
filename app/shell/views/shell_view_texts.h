#pragma once

// The words of the shell's own windows, menus and panels, in one place for
// translators: the main window's menu bar, the tray icon's tip and the quit
// question.

#include <QCoreApplication>
#include <QString>

namespace vandrel::shellViewTexts {

// ---- The windows and the menu bar

inline QString vandrel() { return QCoreApplication::translate("ShellViews", "Vandrel"); }
inline QString welcomeToVandrel() { return QCoreApplication::translate("ShellViews", "Welcome to Vandrel"); }
inline QString fileMenu() { return QCoreApplication::translate("ShellViews", "File"); }
inline QString addFiles() { return QCoreApplication::translate("ShellViews", "Add Files…"); }
inline QString settings() { return QCoreApplication::translate("ShellViews", "Settings…"); }
inline QString closeWindow() { return QCoreApplication::translate("ShellViews", "Close Window"); }
inline QString quitVandrel() { return QCoreApplication::translate("ShellViews", "Quit Vandrel"); }
inline QString viewMenu() { return QCoreApplication::translate("ShellViews", "View"); }
inline QString toggleSidebar() { return QCoreApplication::translate("ShellViews", "Toggle Sidebar"); }
inline QString toolsMenu() { return QCoreApplication::translate("ShellViews", "Tools"); }

// ---- The bar beside another program's Open dialog

// %1 the key that takes the keyboard into the bar ("F12")
inline QString attachedBarKeys() {
    return QCoreApplication::translate("ShellViews",
                                       "Press %1 in the dialog to move into this bar, and Escape to go back to "
                                       "the dialog.");
}

// What a screen reader reads of the bar as the keyboard enters it. %1 the verdict ("Ready to use"),
// %2 attachedBarKeys
inline QString attachedBarReading() { return QCoreApplication::translate("ShellViews", "%1. %2"); }
// The same after what the card shows in place of its faces, which ends in a stop of its own
// ("Reading the selection… Vandrel shows what it can fix once it has read every file.").
inline QString attachedBarReadingAfterStop() { return QCoreApplication::translate("ShellViews", "%1 %2"); }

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

// ---- A start that can't run

inline QString cantStart() { return QCoreApplication::translate("ShellViews", "Vandrel can't start"); }
// %1 the folder, %2 the user's name, %3 the folder quoted for a shell
inline QString folderOfAnotherUser() {
    return QCoreApplication::translate("ShellViews",
                                       "Its folder %1 belongs to another user, as after running Vandrel with sudo. "
                                       "To give it back to yourself, run:\nsudo chown -R %2: %3");
}
// %1 the path
inline QString folderIsAFile() {
    return QCoreApplication::translate("ShellViews",
                                       "%1 is a file where Vandrel keeps its folder. Move the file elsewhere, then "
                                       "start Vandrel again.");
}
// %1 the display the running copy shows its windows on (":0")
inline QString runsInAnotherSession() {
    return QCoreApplication::translate("ShellViews",
                                       "Vandrel already runs in another session of yours, on display %1, and shows "
                                       "its windows only there. Quit it there, then start Vandrel again here.");
}
inline QString runsInAnotherSessionSomewhere() {
    return QCoreApplication::translate("ShellViews",
                                       "Vandrel already runs in another session of yours and shows its windows only "
                                       "there. Quit it there, then start Vandrel again here.");
}
// %1 the running copy's process id
inline QString runningCopyDoesNotAnswer() {
    return QCoreApplication::translate("ShellViews",
                                       "Vandrel is already running but doesn't answer. Wait a moment, then start it "
                                       "again. If it still doesn't answer, end it (process %1) and start it again.");
}
inline QString runningCopyDoesNotAnswerUnknown() {
    return QCoreApplication::translate("ShellViews",
                                       "Vandrel is already running but doesn't answer. Wait a moment, then start it "
                                       "again. If it still doesn't answer, end it in the system monitor and start "
                                       "it again.");
}
// %1 the path, %2 the system's reason
inline QString pathUnusable() { return QCoreApplication::translate("ShellViews", "Vandrel can't use %1: %2."); }

// ---- A later start, which hands its request over to the running copy, said in one line on standard output

inline QString broughtForward() {
    return QCoreApplication::translate("ShellViews", "vandrel: Vandrel is running already and was brought forward");
}
inline QString openedInRunningCopy() {
    return QCoreApplication::translate("ShellViews",
                                       "vandrel: Vandrel is running already: what this start opens was handed to it");
}
inline QString runningAlready() {
    return QCoreApplication::translate("ShellViews", "vandrel: Vandrel is running already");
}

// ---- A start with no display to show its windows on, said in one line on standard error

inline QString displayNotNamed() {
    return QCoreApplication::translate("ShellViews", "vandrel: can't reach a display: DISPLAY is empty or not set");
}
// %1 the display as DISPLAY names it
inline QString displayBadName() {
    return QCoreApplication::translate("ShellViews",
                                       "vandrel: can't reach the display \u201C%1\u201D: that isn't the name of a "
                                       "display");
}
inline QString displayNoScreen() {
    return QCoreApplication::translate("ShellViews",
                                       "vandrel: can't reach the display \u201C%1\u201D: its X server has no such "
                                       "screen");
}
inline QString displayNoServer() {
    return QCoreApplication::translate("ShellViews",
                                       "vandrel: can't reach the display \u201C%1\u201D: no X server answers there, "
                                       "or it refused the connection");
}
// %1 the Wayland display as WAYLAND_DISPLAY names it
inline QString waylandNoServer() {
    return QCoreApplication::translate("ShellViews",
                                       "vandrel: can't reach the Wayland display \u201C%1\u201D: no compositor "
                                       "answers there");
}
inline QString waylandNoRuntimeFolder() {
    return QCoreApplication::translate("ShellViews",
                                       "vandrel: can't reach the Wayland display \u201C%1\u201D: XDG_RUNTIME_DIR "
                                       "isn't set");
}

// ---- The upload panel of the fallback route

inline QString open() { return QCoreApplication::translate("ShellViews", "Open"); }
// What a screen reader calls the practice panel's parts.
inline QString location() { return QCoreApplication::translate("ShellViews", "Location"); }
inline QString places() { return QCoreApplication::translate("ShellViews", "Places"); }
inline QString files() { return QCoreApplication::translate("ShellViews", "Files"); }
inline QString home() { return QCoreApplication::translate("ShellViews", "Home"); }
inline QString computer() { return QCoreApplication::translate("ShellViews", "Computer"); }

}  // namespace vandrel::shellViewTexts
