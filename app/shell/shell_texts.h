#pragma once

// The words of the tray menu and of the upload panel's prompt, as the shell's
// models give them to the views and the panel.

#include <string_view>

#include "platform/texts/text_format.h"

namespace vandrel::shellTexts {

// ---- The tray menu

inline constexpr std::string_view ready = VANDREL_TEXT("tray", "Vandrel is ready");
// "Paused until 14:30"
inline constexpr std::string_view pausedUntil = VANDREL_TEXT("tray", "Paused until {time}");
inline constexpr std::string_view turnOnAccessibility = VANDREL_TEXT("tray", "Turn On Accessibility…");
inline constexpr std::string_view repairBrowser = VANDREL_TEXT("tray", "Repair Browser Connection…");
inline constexpr std::string_view setUpBrowser = VANDREL_TEXT("tray", "Set Up Your Browser…");
inline constexpr std::string_view openVandrel = VANDREL_TEXT("tray", "Open Vandrel");
inline constexpr std::string_view resume = VANDREL_TEXT("tray", "Resume");
inline constexpr std::string_view pauseForAnHour = VANDREL_TEXT("tray", "Pause for 1 Hour");
inline constexpr std::string_view settings = VANDREL_TEXT("tray", "Settings…");
// "Update to 1.3…"
inline constexpr std::string_view updateTo = VANDREL_TEXT("tray", "Update to {version}…");
inline constexpr std::string_view checkForUpdates = VANDREL_TEXT("tray", "Check for Updates…");
inline constexpr std::string_view quit = VANDREL_TEXT("tray", "Quit Vandrel");

// ---- The upload panel

// "Choose a file to upload to example.com"
inline constexpr std::string_view chooseFileFor = VANDREL_TEXT("upload", "Choose a file to upload to {site}");

}  // namespace vandrel::shellTexts
