/*
 * Maps tools and settings pages to their stored names, titles, keys and symbols through two
 * constant tables. The enumerator's numeric value is the row index, so the accessors read
 * directly, while the lookups from a stored name walk the enumerators and compare.
 */
#include "app/state/navigation.h"

#include "app/state/navigation_texts.h"

namespace vandrel {

namespace {

struct ToolNames {
    std::string_view raw;
    std::string_view title;
    std::string_view key;
    std::string_view symbol;
};

// Rows must stand in the order of Tool's enumerators: Tool::resize has value 3 and reads the
// fourth row. A new tool needs its row at the same position here, a larger array size, and an
// entry in allTools, or toolFromRaw will not find it.
constexpr std::array<ToolNames, 6> toolNames = {{
    {"fixFiles", navigationTexts::fixFiles, "1", "wand.and.sparkles"},
    {"convert", navigationTexts::convert, "2", "arrow.triangle.2.circlepath"},
    {"compress", navigationTexts::compress, "3", "arrow.down.right.and.arrow.up.left"},
    {"resize", navigationTexts::resize, "4", "arrow.up.left.and.down.right.and.arrow.up.right.and.down.left"},
    {"pdfTools", navigationTexts::pdfTools, "5", "doc.on.doc"},
    {"zip", navigationTexts::zip, "6", "doc.zipper"},
}};

struct TabNames {
    std::string_view raw;
    std::string_view title;
};

// The same rule ties these rows to SettingsTab and allSettingsTabs.
constexpr std::array<TabNames, 5> tabNames = {{
    {"general", navigationTexts::general},
    {"browsers", navigationTexts::browsers},
    {"apps", navigationTexts::apps},
    {"presets", navigationTexts::presets},
    {"about", navigationTexts::about},
}};

}  // namespace

std::string_view rawValue(Tool tool) { return toolNames[static_cast<std::size_t>(tool)].raw; }
std::string_view title(Tool tool) { return toolNames[static_cast<std::size_t>(tool)].title; }
std::string_view shortcutKey(Tool tool) { return toolNames[static_cast<std::size_t>(tool)].key; }
std::string_view symbol(Tool tool) { return toolNames[static_cast<std::size_t>(tool)].symbol; }

// The match is exact and case-sensitive: "zip" gives Tool::zip, while the title "ZIP" gives
// nullopt.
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
    // The generic lambda picks the overload for whichever enum is held. The qualified name is
    // needed because the member title hides the free functions inside this class.
    return std::visit([](auto payload) { return vandrel::title(payload); }, value);
}

}  // namespace vandrel
