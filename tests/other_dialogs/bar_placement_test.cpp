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

// With no room beside the dialog the bar covers it, but never its buttons or name field.
TEST(BarPlacement, OverTheDialogTheBarLeavesItsControlsClear) {
    const Rect screen{0, 0, 1920, 1080};
    const Rect tall{400, 0, 800, 1080};
    struct Case {
        const char* what;
        std::vector<Rect> keepClear;
        double expectedY;
    };
    const std::vector<Case> cases = {
        {"no controls: the screen's bottom edge", {}, 6},
        {"controls only at the top: the bottom edge", {{1000, 1000, 80, 34}}, 6},
        {"controls beside the bar: the bottom edge", {{100, 20, 80, 34}, {1400, 20, 80, 34}}, 6},
        {"buttons at the bottom: a gap above them", {{900, 20, 86, 34}, {1000, 20, 86, 34}}, 60},
        {"a field above the buttons: above the field", {{900, 20, 86, 40}, {420, 200, 600, 40}}, 246},
        {"room between buttons and field: between them", {{900, 20, 86, 40}, {420, 240, 600, 40}}, 66},
        {"a control as tall as the screen: the bottom edge", {{500, 0, 40, 1080}}, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarPlacement::origin({screen}, tall, 800, 168, c.keepClear), (Point{400, c.expectedY})) << c.what;
    }
    // Room below the dialog: its controls do not matter.
    EXPECT_EQ(BarPlacement::origin({screen}, {400, 300, 800, 500}, 800, 60, {{400, 300, 800, 500}}), (Point{400, 234}));
}

// Zenity's Open dialog at its default size on a 1600x1000 screen: Cancel and OK at its bottom, the
// path bar at its top, the file list between. The bar goes over the list, just above the buttons.
TEST(BarPlacement, ZenitysButtonsStayClearOnASmallScreen) {
    const double height = 1000;
    const std::vector<Rect> screens = {BarPlacement::screenRect({0, 0, 1600, 1000}, height)};
    const Rect dialog = BarPlacement::screenRect({91, 88, 1098, 847}, height);
    std::vector<Rect> controls;
    for (const Rect& control : std::vector<Rect>{{1006, 890, 86, 34}, {1096, 890, 86, 34}, {255, 114, 26, 34}}) {
        controls.push_back(BarPlacement::screenRect(control, height));
    }
    const double width = BarPlacement::width(screens, dialog);
    const Point bottomLeft = BarPlacement::origin(screens, dialog, width, 168, controls);
    const double top = height - bottomLeft.y - 168;  // back to the window system's y down
    EXPECT_EQ(top, 890 - 6 - 168);
    EXPECT_GT(top, 148) << "below the path bar";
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
