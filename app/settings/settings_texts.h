#pragma once

// The sentences the settings model gives its pages: the version line, the
// notices that answer adding a skipped app, and what is announced or shown when
// something could not be done.

#include <string_view>

#include "platform/texts/text_format.h"

namespace vandrel::settingsTexts {

// "Version 1.2 (34)"
inline constexpr std::string_view version = VANDREL_TEXT("settings", "Version {version} ({build})");
inline constexpr std::string_view diagnosticsCopied = VANDREL_TEXT("settings", "Diagnostics copied");
inline constexpr std::string_view noticesUnreadable = VANDREL_TEXT("settings",
                                                                   "The open-source notices couldn't be loaded.");
inline constexpr std::string_view unknownApp = VANDREL_TEXT("settings", "Vandrel couldn't tell which app that is.");
inline constexpr std::string_view alreadySkipped = VANDREL_TEXT("settings", "Vandrel already skips that app.");
inline constexpr std::string_view alreadyListed = VANDREL_TEXT("settings", "That app is already on the list.");

}  // namespace vandrel::settingsTexts
