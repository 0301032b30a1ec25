#pragma once

// The main window's sections, the tools and the settings pages, with their stored names, titles,
// shortcut keys and symbols, shared by the sidebar, the menus and the models.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/hashing.h"

namespace vandrel {

// The main window's tools, in the order of the sidebar, the Tools menu and the
// tools model's batches.
enum class Tool { fixFiles, convert, compress, resize, pdfTools, zip };

inline constexpr std::array<Tool, 6> allTools = {Tool::fixFiles, Tool::convert,  Tool::compress,
                                                 Tool::resize,   Tool::pdfTools, Tool::zip};

std::string_view rawValue(Tool tool);
std::optional<Tool> toolFromRaw(std::string_view raw);
std::string_view title(Tool tool);
// The key of the tool's Tools-menu item: "1" for Fix files up to "6" for ZIP.
std::string_view shortcutKey(Tool tool);
// The tool's symbol, in the sidebar and on its empty page.
std::string_view symbol(Tool tool);

// The settings pages, in sidebar order.
enum class SettingsTab { general, browsers, apps, presets, about };

inline constexpr std::array<SettingsTab, 5> allSettingsTabs = {SettingsTab::general, SettingsTab::browsers,
                                                               SettingsTab::apps, SettingsTab::presets,
                                                               SettingsTab::about};

std::string_view rawValue(SettingsTab tab);
std::optional<SettingsTab> settingsTabFromRaw(std::string_view raw);
std::string_view title(SettingsTab tab);

// What the main window shows: a tool or a settings page.
struct MainSection {
    std::variant<Tool, SettingsTab> value;

    static MainSection tool(Tool tool) { return {tool}; }
    static MainSection settings(SettingsTab tab) { return {tab}; }

    // The payload's title: "Fix files" … "ZIP", "General" … "About".
    std::string_view title() const;

    friend bool operator==(const MainSection&, const MainSection&) = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::Tool> {
    std::size_t operator()(vandrel::Tool tool) const { return std::hash<std::string_view>()(vandrel::rawValue(tool)); }
};

template <>
struct std::hash<vandrel::SettingsTab> {
    std::size_t operator()(vandrel::SettingsTab tab) const {
        return std::hash<std::string_view>()(vandrel::rawValue(tab));
    }
};

template <>
struct std::hash<vandrel::MainSection> {
    std::size_t operator()(const vandrel::MainSection& section) const {
        const std::string_view payload = std::visit([](auto value) { return vandrel::rawValue(value); }, section.value);
        return vandrel::hashFields(section.value.index(), std::string(payload));
    }
};
