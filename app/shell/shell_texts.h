#pragma once

// The words of the tray menu, of the upload panel's prompt and of the bar's
// notices in another program's Open dialog, as the shell's models give them to
// the views and the panel.

#include <string_view>

namespace vandrel::shellTexts {

// ---- The tray menu

inline constexpr std::string_view ready = "Vandrel is ready";
// "Paused until 14:30"
inline constexpr std::string_view pausedUntil = "Paused until {time}";
inline constexpr std::string_view turnOnAccessibility = "Turn On Accessibility…";
inline constexpr std::string_view repairBrowser = "Repair Browser Connection…";
inline constexpr std::string_view setUpBrowser = "Set Up Your Browser…";
inline constexpr std::string_view openVandrel = "Open Vandrel";
inline constexpr std::string_view resume = "Resume";
inline constexpr std::string_view pauseForAnHour = "Pause for 1 Hour";
inline constexpr std::string_view settings = "Settings…";
// "Update to 1.3…"
inline constexpr std::string_view updateTo = "Update to {version}…";
inline constexpr std::string_view checkForUpdates = "Check for Updates…";
inline constexpr std::string_view quit = "Quit Vandrel";

// ---- The upload panel

// "Choose a file to upload to example.com"
inline constexpr std::string_view chooseFileFor = "Choose a file to upload to {site}";
// A chosen file that changed after Vandrel checked it: nothing is uploaded, and it is checked again.
inline constexpr std::string_view changedBeforeUpload =
    "\u201C{name}\u201D changed after Vandrel checked it, so nothing was uploaded. Vandrel has checked it again: "
    "look at what it shows now, then upload again.";

// ---- The bar's notices in another program's Open dialog

// The dialog's program is still telling which files are chosen (thousands, after Ctrl+A).
inline constexpr std::string_view readingSelectionTitle = "Reading the selection…";
inline constexpr std::string_view readingSelectionDetail = "Vandrel shows what it can fix once it has read every file.";
inline constexpr std::string_view unreadableSelectionTitle = "Vandrel can't read this selection";
inline constexpr std::string_view unreadableSelectionDetail =
    "The dialog still works as usual, so press Open to use your file as it is.";
inline constexpr std::string_view notHandedOverTitle = "Couldn't hand the file over";
inline constexpr std::string_view notHandedOverDetail =
    "The dialog is unchanged. Try again, or choose a file as usual.";
inline constexpr std::string_view typeRefusedTitle = "This app won't take that file type";
inline constexpr std::string_view typeRefusedDetail = "Try another format, or choose a file in the dialog as usual.";
inline constexpr std::string_view changedBeforeHandOffTitle = "The file changed after Vandrel checked it";
inline constexpr std::string_view changedBeforeHandOffDetail =
    "Nothing was handed over. Look at what the bar shows now, then try again.";
inline constexpr std::string_view leftForUserTitle = "Check the file in the dialog";
inline constexpr std::string_view leftForUserDetail =
    "Vandrel couldn't confirm it's selected, so it didn't press Open.";

}  // namespace vandrel::shellTexts
