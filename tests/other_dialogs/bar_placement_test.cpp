#include "other_dialogs/bar_placement.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using BarPlacement::Control;
using BarPlacement::Point;

TEST(BarPlacement, WidthFollowsTheDialogWithinTheScreen) {
    const std::vector<Rect> wide = {{0, 0, 1920, 1080}};
    EXPECT_EQ(BarPlacement::width(wide, {100, 100, 500, 400}), 600);
    EXPECT_EQ(BarPlacement::width(wide, {100, 100, 900, 400}), 900);
    EXPECT_EQ(BarPlacement::width({{0, 0, 700, 800}}, {0, 100, 900, 400}), 688);
    EXPECT_EQ(BarPlacement::width({{0, 0, 500, 800}}, {0, 100, 300, 400}), 488);
    EXPECT_EQ(BarPlacement::width({}, {0, 0, 300, 400}), 600);
    // A bar that asks for more room at a larger font: at least that, still within the screen.
    EXPECT_EQ(BarPlacement::width(wide, {100, 100, 500, 400}, 877), 877);
    EXPECT_EQ(BarPlacement::width(wide, {100, 100, 900, 400}, 877), 900);
    EXPECT_EQ(BarPlacement::width({{0, 0, 800, 600}}, {0, 100, 500, 400}, 877), 788);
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
        {"below", {400, 280, 800, 500}, 800, 60, {400, 786}},
        {"above when the bottom is too close", {400, 540, 800, 500}, 800, 60, {400, 474}},
        {"screen bottom when neither fits", {400, 0, 800, 1080}, 800, 60, {400, 1014}},
        {"near the right edge", {1500, 280, 400, 500}, 600, 60, {1320, 786}},
        {"near the left edge", {-50, 280, 400, 500}, 600, 60, {0, 786}},
        {"wider than the screen", {0, 280, 400, 500}, 2000, 60, {0, 786}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarPlacement::origin({screen}, c.dialog, c.width, c.height), c.expected) << c.what;
    }
    EXPECT_EQ(BarPlacement::origin({}, {100, 380, 500, 400}, 600, 60), (Point{50, 786}));
}

Control answering(Rect frame) { return {frame, true}; }
Control other(Rect frame) { return {frame, false}; }

// With no room beside the dialog the bar covers it, but where it can none of its controls, and
// never what answers the dialog.
TEST(BarPlacement, OverTheDialogTheBarHidesTheFewestControls) {
    const Rect screen{0, 0, 1920, 1080};
    const Rect tall{400, 0, 800, 1080};
    struct Case {
        const char* what;
        std::vector<Control> controls;
        double expectedY;
    };
    const Control okButton = answering({900, 1026, 86, 34});
    const std::vector<Case> cases = {
        {"no controls: the screen's bottom edge", {}, 906},
        {"controls only at the top: the bottom edge", {answering({1000, 46, 80, 34})}, 906},
        {"controls beside the bar: the bottom edge",
         {answering({100, 1026, 80, 34}), answering({1400, 1026, 80, 34})},
         906},
        {"buttons at the bottom: a gap above them", {okButton, answering({1000, 1026, 86, 34})}, 852},
        {"a field above the buttons: above the field",
         {answering({900, 1020, 86, 40}), answering({420, 840, 600, 40})},
         666},
        {"room between buttons and field: between them",
         {answering({900, 1020, 86, 40}), answering({420, 800, 600, 40})},
         846},
        {"a control as tall as the screen: the bottom edge", {answering({500, 0, 40, 1080})}, 906},
        {"a combo above the buttons: higher, where nothing is hidden",
         {okButton, other({420, 900, 300, 34}), other({420, 80, 780, 500})},
         726},
        {"combos at the bottom and the list above them: over the list alone",
         {answering({1000, 40, 86, 34}), other({420, 80, 780, 900}), other({420, 1000, 300, 34}),
          other({800, 1000, 300, 34})},
         826},
        {"a list from top to bottom: over it, the lowest place that hides nothing else",
         {okButton, other({420, 20, 150, 36}), other({420, 60, 150, 36}), other({580, 20, 620, 1000})},
         852},
        {"two controls everywhere but at the button: two of them rather than the button",
         {okButton, other({420, 0, 390, 600}), other({810, 0, 390, 600}), other({420, 560, 200, 340}),
          other({700, 560, 200, 340})},
         852},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BarPlacement::origin({screen}, tall, 800, 168, c.controls), (Point{400, c.expectedY})) << c.what;
    }
    // Room below the dialog: its controls do not matter.
    EXPECT_EQ(BarPlacement::origin({screen}, {400, 280, 800, 500}, 800, 60, {answering({400, 280, 800, 500})}),
              (Point{400, 786}));
}

// Zenity's Open dialog at its default size on a 1600x1000 screen, as the accessibility bus shows
// it: the places sidebar, the path bar at the top, the file list, Cancel and OK at the bottom. No
// place leaves the list clear; the bar goes over it alone, just above the buttons.
TEST(BarPlacement, ZenitysButtonsStayClearOnASmallScreen) {
    const std::vector<Rect> screens = {{0, 0, 1600, 1000}};
    const Rect dialog{91, 88, 1098, 847};
    std::vector<Control> controls = {answering({1006, 890, 86, 34}), answering({1096, 890, 86, 34}),
                                     answering({255, 114, 26, 34}),  answering({506, 114, 26, 34}),
                                     other({281, 114, 101, 34}),     other({382, 114, 77, 34}),
                                     other({459, 114, 47, 34}),      other({249, 155, 939, 729})};
    for (double y : {112, 150, 188, 226, 273}) controls.push_back(other({92, y, 156, 36}));
    const double width = BarPlacement::width(screens, dialog);
    const double top = BarPlacement::origin(screens, dialog, width, 168, controls).y;
    EXPECT_EQ(top, 890 - 6 - 168);
    EXPECT_GT(top, 309) << "below the path bar and the places";
}

TEST(BarPlacement, ScreenWithTheLargestOverlapTiesKeepTheFirst) {
    const std::vector<Rect> screens = {{0, 0, 1000, 800}, {1000, 0, 1000, 800}};
    EXPECT_EQ(BarPlacement::screen(screens, {900, 100, 400, 300}), screens[1]);
    EXPECT_EQ(BarPlacement::screen(screens, {800, 100, 400, 300}), screens[0]);
    EXPECT_EQ(BarPlacement::screen(screens, {5000, 5000, 10, 10}), screens[0]);
    EXPECT_EQ(BarPlacement::screen({}, {0, 0, 10, 10}), std::nullopt);
}

}  // namespace
}  // namespace vandrel
