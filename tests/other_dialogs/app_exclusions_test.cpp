#include "other_dialogs/app_exclusions.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

TEST(AppExclusions, StandardMembers) {
    const AppExclusions& standard = AppExclusions::standard();
    EXPECT_EQ(standard.bundleIDs.size(), 11u);
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"keepassxc", true},
        {"bitwarden", true},
        {"1password", true},
        {"Enpass", true},
        {"nordpass", true},
        {"proton-pass", true},
        {"keeperpasswordmanager", true},
        {"ledger-live-desktop", true},
        {"trezor-suite", true},
        {"seahorse", true},
        {"kwalletmanager5", true},
        {"KeePassXC", false},
        {"enpass", false},
        {" keepassxc", false},
        {"zenity", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& [identity, excluded] : cases) {
        EXPECT_EQ(standard.contains(identity), excluded) << identity.value_or("(none)");
    }
}

TEST(AppExclusions, AddingMakesAUnionAndChangesNeitherInput) {
    const AppExclusions& standard = AppExclusions::standard();
    EXPECT_EQ(standard.adding({"keepassxc"}).bundleIDs.size(), 11u);
    EXPECT_EQ(standard.adding({}), standard);
    AppExclusions mine = standard.adding({"org.gnome.gedit"});
    EXPECT_EQ(mine.bundleIDs.size(), 12u);
    EXPECT_TRUE(mine.contains("org.gnome.gedit"));
    EXPECT_FALSE(standard.contains("org.gnome.gedit"));
    EXPECT_FALSE(AppExclusions{}.contains(std::nullopt));
    EXPECT_TRUE(mine.containsAny({"gedit", "org.gnome.gedit"}));
    EXPECT_FALSE(mine.containsAny({}));
}

}  // namespace
}  // namespace vandrel
