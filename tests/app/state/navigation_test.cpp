/*
 * Checks the names by which tools, settings tabs and main sections are known: raw values, shortcut
 * keys and English titles. A section wraps either a tool or a settings tab, and its title,
 * equality and hash all have to follow from both the case and the wrapped value.
 */
#include "app/state/navigation.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vandrel {
namespace {

TEST(Navigation, ToolsReadTheirRawValuesAndKeys) {
    EXPECT_EQ(toolFromRaw("fixFiles"), Tool::fixFiles);
    EXPECT_EQ(toolFromRaw("pdf"), std::nullopt);
    EXPECT_EQ(toolFromRaw(""), std::nullopt);
    EXPECT_EQ(shortcutKey(Tool::zip), "6");
    // A shortcut is the tool's position counted from one: zip is sixth, at index 5, so its key is
    // "6". Reordering allTools therefore changes the shortcuts.
    for (std::size_t i = 0; i < allTools.size(); ++i) {
        EXPECT_EQ(toolFromRaw(rawValue(allTools[i])), allTools[i]);
        EXPECT_EQ(shortcutKey(allTools[i]), std::to_string(i + 1));
    }
    EXPECT_EQ(settingsTabFromRaw("presets"), SettingsTab::presets);
    // Raw values are matched with their case, so the title "Presets" is not accepted for
    // "presets".
    EXPECT_EQ(settingsTabFromRaw("Presets"), std::nullopt);
}

TEST(Navigation, SectionsAreTitledByTheirPayload) {
    EXPECT_EQ(MainSection::settings(SettingsTab::presets).title(), "Presets");
    EXPECT_EQ(MainSection::tool(Tool::pdfTools).title(), "PDF tools");
    EXPECT_EQ(MainSection::tool(Tool::fixFiles).title(), "Fix files");
    EXPECT_EQ(MainSection::settings(SettingsTab::about).title(), "About");
}

TEST(Navigation, PagesAreTitledInEnglish) {
    // Lists every section, so a new tool or tab needs a row here too; nothing else in this test
    // would notice that it is absent.
    const std::pair<MainSection, std::string_view> cases[] = {
        {MainSection::tool(Tool::fixFiles), "Fix files"},
        {MainSection::tool(Tool::convert), "Convert"},
        {MainSection::tool(Tool::compress), "Compress"},
        {MainSection::tool(Tool::resize), "Resize"},
        {MainSection::tool(Tool::pdfTools), "PDF tools"},
        {MainSection::tool(Tool::zip), "ZIP"},
        {MainSection::settings(SettingsTab::general), "General"},
        {MainSection::settings(SettingsTab::browsers), "Browsers"},
        {MainSection::settings(SettingsTab::apps), "Apps"},
        {MainSection::settings(SettingsTab::presets), "Presets"},
        {MainSection::settings(SettingsTab::about), "About"},
    };
    for (const auto& [section, english] : cases) EXPECT_EQ(section.title(), english);
}

TEST(Navigation, SectionsCompareAndHashByCaseAndPayload) {
    std::unordered_set<MainSection> sections;
    for (Tool tool : allTools) sections.insert(MainSection::tool(tool));
    for (SettingsTab tab : allSettingsTabs) sections.insert(MainSection::settings(tab));
    // Inserting zip a second time must find the equal section already there: six tools and five
    // tabs give 11, not 12.
    sections.insert(MainSection::tool(Tool::zip));
    EXPECT_EQ(sections.size(), 11u);
    // A tool and a tab have to differ even where their enumerators share the same underlying
    // number.
    EXPECT_NE(MainSection::tool(Tool::fixFiles), MainSection::settings(SettingsTab::general));
    EXPECT_EQ(MainSection::tool(Tool::convert), MainSection::tool(Tool::convert));
}

}  // namespace
}  // namespace vandrel
