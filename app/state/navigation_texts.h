#pragma once

// The titles of the main window's pages, as the sidebar, the menus and the pages
// themselves show them.

#include <string_view>

namespace vandrel::navigationTexts {

// ---- The tools

inline constexpr std::string_view fixFiles = "Fix files";
inline constexpr std::string_view convert = "Convert";
inline constexpr std::string_view compress = "Compress";
inline constexpr std::string_view resize = "Resize";
inline constexpr std::string_view pdfTools = "PDF tools";
inline constexpr std::string_view zip = "ZIP";

// ---- The settings pages

inline constexpr std::string_view general = "General";
inline constexpr std::string_view browsers = "Browsers";
inline constexpr std::string_view apps = "Apps";
inline constexpr std::string_view presets = "Presets";
inline constexpr std::string_view about = "About";

}  // namespace vandrel::navigationTexts
