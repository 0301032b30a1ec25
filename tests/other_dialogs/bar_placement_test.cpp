#include "other_dialogs/bar_placement.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using BarPlacement::Point;

TEST(BarPlacement, WidthFollowsTheDialogWithinTheScreen) {
    const std::vector<Rect> wide = {{0, 0, 1920, 1080}};
    EXPECT_EQ(BarPlacement::width(wide, {100, 100, 500, 400}), 600);
    EXPECT_EQ(BarPlacement::width(wide, {100, 100, 900, 400}), 900);
    EXPECT_EQ(BarPlacement::width({{0, 0, 700, 800}}, {0, 100, 900, 400}), 688);
    EXPECT_EQ(BarPlacement::width({{0, 0, 500, 800}}, {0, 100, 300, 400}), 488);
    EXPECT_EQ(BarPlacement::width({}, {0, 0, 300, 400}), 600);
}

TEST(BarPlacement, OriginBelowAboveOrAtTheBottom) {
    const Rect screen{0, 0, 1920, 1080};
    struct Case {
        const char* what;
        Rect dialog;
        double width;
        double height;
        Point expected;
    };
    const std::vector<Case> cases = {
        {"below", {400, 300, 800, 500}, 800, 60, {400, 234}},
        {"above when the bottom is too close", {400, 40, 800, 500}, 800, 60, {400, 546}},
        {"screen bottom when neither fits", {400, 0, 800, 1080}, 800, 60, {400, 6}},
        {"near the right edge", {1500, 300, 400, 500}, 600, 60, {1320, 234}},
        {"near the left edge", {-50, 300, 400, 500}, 600, 60, {0, 234}},
        {"wider than the screen", {0, 300, 400, 500}, 2000, 60, {0, 234}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarPlacement::origin({screen}, c.dialog, c.width, c.height), c.expected) << c.what;
    }
    EXPECT_EQ(BarPlacement::origin({}, {100, 300, 500, 400}, 600, 60), (Point{50, 234}));
}

TEST(BarPlacement, ScreenWithTheLargestOverlapTiesKeepTheFirst) {
    const std::vector<Rect> screens = {{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    EXPECT_EQ(BarPlacement::screen(screens, {900, 100, 400, 300}), screens[1]);
    EXPECT_EQ(BarPlacement::screen(screens, {800, 100, 400, 300}), screens[0]);
    EXPECT_EQ(BarPlacement::screen(screens, {5000, 5000, 10, 10}), screens[0]);
    EXPECT_EQ(BarPlacement::screen({}, {0, 0, 10, 10}), std::nullopt);
}

TEST(BarPlacement, AccessibilityRectangleToScreen) {
    EXPECT_EQ(BarPlacement::screenRect({100, 50, 800, 400}, 1117), (Rect{100, 667, 800, 400}));
}

}  // namespace
}  // namespace vandrel
