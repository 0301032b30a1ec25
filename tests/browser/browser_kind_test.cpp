/*
 * Checks the fixed table of browsers: the order of the cases, and for each the raw string, shown
 * name, data folder, hosts folder and desktop file id. One test walks the table and converts each
 * raw string back to its kind; the other tries strings that must give no kind.
 */
#include "browser/browser_kind.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

TEST(BrowserKind, CasesInOrderWithTheirNamesAndFolders) {
    struct Expected {
        BrowserKind kind;
        const char* raw;
        const char* displayName;
        const char* dataFolder;
    };
    const Expected expected[] = {
        {BrowserKind::chrome, "chrome", "Google Chrome", "google-chrome"},
        {BrowserKind::edge, "edge", "Microsoft Edge", "microsoft-edge"},
        {BrowserKind::brave, "brave", "Brave", "BraveSoftware/Brave-Browser"},
        {BrowserKind::arc, "arc", "Arc", "Arc/User Data"},
        {BrowserKind::vivaldi, "vivaldi", "Vivaldi", "vivaldi"},
        {BrowserKind::chromium, "chromium", "Chromium", "chromium"},
    };
    // A fatal check, because the loop below indexes `expected` with the size of the other list.
    ASSERT_EQ(allCases<BrowserKind>().size(), std::size(expected));
    for (std::size_t i = 0; i < allCases<BrowserKind>().size(); ++i) {
        BrowserKind kind = allCases<BrowserKind>()[i];
        EXPECT_EQ(kind, expected[i].kind);
        EXPECT_EQ(rawValue(kind), expected[i].raw);
        EXPECT_EQ(fromRaw<BrowserKind>(expected[i].raw), kind);
        EXPECT_EQ(displayName(kind), expected[i].displayName);
        EXPECT_EQ(dataFolder(kind), expected[i].dataFolder);
        EXPECT_EQ(hostsFolder(kind), std::filesystem::path(expected[i].dataFolder) / "NativeMessagingHosts");
        EXPECT_TRUE(desktopFileId(kind).ends_with(".desktop"));
    }
}

TEST(BrowserKind, OnlyTheSixRawValuesMakeAKind) {
    // Matching is exact: case counts, a trailing space is not trimmed, and a data folder name is
    // not a raw value.
    for (const char* raw : {"Chrome", "google-chrome", "", "safari", "chromium "}) {
        EXPECT_EQ(fromRaw<BrowserKind>(raw), std::nullopt) << raw;
    }
}

}  // namespace
}  // namespace vandrel
