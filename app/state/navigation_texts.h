#pragma once

// The titles of the main window's pages, as the sidebar, the menus and the pages
// themselves show them.

#include <string_view>

#include "platform/texts/text_format.h"

namespace vandrel::navigationTexts {

// ---- The tools

inline constexpr std::string_view fixFiles = VANDREL_TEXT("navigation", "Fix files");
inline constexpr std::string_view convert = VANDREL_TEXT("navigation", "Convert");
inline constexpr std::string_view compress = VANDREL_TEXT("navigation", "Compress");
inline constexpr std::string_view resize = VANDREL_TEXT("navigation", "Resize");
inline constexpr std::string_view pdfTools = VANDREL_TEXT("navigation", "PDF tools");
inline constexpr std::string_view zip = VANDREL_TEXT("navigation", "ZIP");

// ---- The settings pages

inline constexpr std::string_view general = VANDREL_TEXT("navigation", "General");
inline constexpr std::string_view browsers = VANDREL_TEXT("navigation", "Browsers");
inline constexpr std::string_view apps = VANDREL_TEXT("navigation", "Apps");
inline constexpr std::string_view presets = VANDREL_TEXT("navigation", "Presets");
inline constexpr std::string_view about = VANDREL_TEXT("navigation", "About");

}  // namespace vandrel::navigationTexts
