#include "app/main_window/navigation.h"

namespace vandrel {

namespace {

struct ToolNames {
    std::string_view raw;
    std::string_view title;
    std::string_view key;
};

constexpr std::array<ToolNames, 6> toolNames = {{
    {"fixFiles", "Fix files", "1"},
    {"convert", "Convert", "2"},
    {"compress", "Compress", "3"},
    {"resize", "Resize", "4"},
    {"pdfTools", "PDF tools", "5"},
    {"zip", "ZIP", "6"},
}};

struct TabNames {
    std::string_view raw;
    std::string_view title;
};

constexpr std::array<TabNames, 5> tabNames = {{
    {"general", "General"},
    {"browsers", "Browsers"},
    {"apps", "Apps"},
    {"presets", "Presets"},
    {"about", "About"},
}};

}  // namespace

std::string_view rawValue(Tool tool) { return toolNames[static_cast<std::size_t>(tool)].raw; }
std::string_view title(Tool tool) { return toolNames[static_cast<std::size_t>(tool)].title; }
std::string_view shortcutKey(Tool tool) { return toolNames[static_cast<std::size_t>(tool)].key; }

std::optional<Tool> toolFromRaw(std::string_view raw) {
    for (Tool tool : allTools) {
        if (rawValue(tool) == raw) return tool;
    }
    return std::nullopt;
}

std::string_view rawValue(SettingsTab tab) { return tabNames[static_cast<std::size_t>(tab)].raw; }
std::string_view title(SettingsTab tab) { return tabNames[static_cast<std::size_t>(tab)].title; }

std::optional<SettingsTab> settingsTabFromRaw(std::string_view raw) {
    for (SettingsTab tab : allSettingsTabs) {
        if (rawValue(tab) == raw) return tab;
    }
    return std::nullopt;
}

std::string_view MainSection::title() const {
    return std::visit([](auto payload) { return vandrel::title(payload); }, value);
}

}  // namespace vandrel
