/*
 * Checks the animated pictures of the introduction from the inside out: first the layouts drawn
 * for each stage, then the blending between two stages, then the widget that steps through them on
 * a timer, and last the step view with its texts. Scenes are plain functions of a flag and a
 * stage, so they are compared without a window, by looking up elements by name. The widget tests
 * advance a manual executor instead of waiting. The expected stages and times depend on one
 * another, so a change to one scene usually touches several tables.
 */
#include "app/onboarding/views/how_it_works_step_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/onboarding/views/onboarding_step_header.h"
#include "platform/async/manual_executor.h"
#include "tests/app/onboarding/views/onboarding_screenshot.h"
#include "tests/support/named_child.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using scenes::Colour;
using scenes::find;

using testing::namedChild;
using testing::saveScreenshot;

// What the upload scene shows, reduced to values that a table row can state. A new field must take
// the same place here as in the list that describe returns, because that list is matched by
// position.
struct UploadPicture {
    bool fieldAccent;
    bool pointer;  // visible
    double pointerX;
    double pointerScale;
    bool dialog;
    bool bar;
    bool firstTileSelected;
    std::string badge;
    int cards;
    double uploadOpacity;
    double uploadScale;
};

// Looks elements up by name and accepts that some are absent. The -1 given for a missing position,
// opacity or upload scale matches no expected value, so an element that disappears fails the
// comparison instead of crashing the test.
UploadPicture describe(const scenes::Layout& layout) {
    const auto* field = find(layout, "page.field");
    const auto* pointer = find(layout, "pointer");
    const auto* tile = find(layout, "dialog.tile0");
    const auto* badge = find(layout, "bar.badge.text");
    const auto* upload = find(layout, "dialog.upload");
    return {
        field && field->stroke == Colour::accent && field->strokeWidth == 2,
        pointer && pointer->opacity > 0,
        pointer ? pointer->frame.centreX() : -1,
        pointer ? pointer->scale : 0,
        find(layout, "dialog") != nullptr,
        find(layout, "bar") != nullptr,
        tile && tile->fill == Colour::accent,
        badge ? badge->text : "",
        (find(layout, "bar.original") ? 1 : 0) + (find(layout, "bar.converted") ? 1 : 0),
        upload ? upload->opacity : -1,
        upload ? upload->scale : -1,
    };
}

TEST(UploadBarSceneTest, PageZeroStages) {
    struct Case {
        int stage;
        bool fieldAccent, pointer;
        double pointerX, pointerScale;
        bool dialog, bar;
    };
    // The pointer moves from 300 to 66, shrinks to 0.85 for the click while the field is marked,
    // and turns invisible when the dialog opens. It stays in the layout at 66, which is why those
    // rows still have a position. The bar follows one stage later, and stage 9 looks like stage 4:
    // numbers past the last stage keep the final picture.
    const Case cases[] = {
        {0, false, true, 300, 1, false, false},  {1, false, true, 66, 1, false, false},
        {2, true, true, 66, 0.85, false, false}, {3, false, false, 66, 1, true, false},
        {4, false, false, 66, 1, true, true},    {9, false, false, 66, 1, true, true},
    };
    for (const auto& c : cases) {
        const UploadPicture picture = describe(scenes::uploadBar(false, c.stage));
        EXPECT_EQ(picture.fieldAccent, c.fieldAccent) << c.stage;
        EXPECT_EQ(picture.pointer, c.pointer) << c.stage;
        EXPECT_EQ(picture.pointerX, c.pointerX) << c.stage;
        EXPECT_EQ(picture.pointerScale, c.pointerScale) << c.stage;
        EXPECT_EQ(picture.dialog, c.dialog) << c.stage;
        EXPECT_EQ(picture.bar, c.bar) << c.stage;
        if (c.dialog) {
            // Nothing has been chosen on this page, so the upload button stays dimmed in each
            // stage that has a dialog.
            EXPECT_EQ(picture.uploadOpacity, 0.4) << "dimmed on page 0, stage " << c.stage;
        }
        if (c.bar) {
            EXPECT_EQ(picture.badge, "Nothing selected");
        }
    }
}

TEST(UploadBarSceneTest, PageOneStages) {
    struct Case {
        int stage;
        bool selected;
        const char* badge;
        int cards;
        double opacity, scale;
    };
    // Choosing the tile brings the first card and the badge Too large. Stage 2 adds the converted
    // card and brings the button to full opacity, stage 3 presses it to 0.95 and stage 4 lets it
    // go. Stage 7 again keeps the final picture.
    const Case cases[] = {
        {0, false, "Nothing selected", 0, 0.4, 1}, {1, true, "Too large", 1, 0.4, 1},
        {2, true, "Ready to upload", 2, 1, 1},     {3, true, "Ready to upload", 2, 1, 0.95},
        {4, true, "Ready to upload", 2, 1, 1},     {7, true, "Ready to upload", 2, 1, 1},
    };
    for (const auto& c : cases) {
        const scenes::Layout layout = scenes::uploadBar(true, c.stage);
        const UploadPicture picture = describe(layout);
        // This page has no pointer element at all, unlike page 0, where it remains with an opacity
        // of zero.
        EXPECT_FALSE(find(layout, "pointer")) << c.stage;
        EXPECT_TRUE(picture.dialog && picture.bar) << c.stage;
        EXPECT_EQ(picture.firstTileSelected, c.selected) << c.stage;
        EXPECT_EQ(picture.badge, c.badge);
        EXPECT_EQ(picture.cards, c.cards) << c.stage;
        EXPECT_EQ(picture.uploadOpacity, c.opacity) << c.stage;
        EXPECT_EQ(picture.uploadScale, c.scale) << c.stage;
    }
}

TEST(UploadBarSceneTest, DialogKeepsItsSizeWithOrWithoutTheBar) {
    const scenes::Frame expected{50, 22, 370, 176};
    // The layout is a temporary that lasts until the end of the comparison, so the pointer
    // returned by find is used at once. Kept in a variable, it would point into a destroyed
    // layout.
    EXPECT_EQ(find(scenes::uploadBar(false, 3), "dialog")->frame, expected);
    EXPECT_EQ(find(scenes::uploadBar(false, 4), "dialog")->frame, expected);
    EXPECT_EQ(find(scenes::uploadBar(false, 3), "dialog.upload")->frame,
              find(scenes::uploadBar(false, 4), "dialog.upload")->frame);
    EXPECT_EQ(find(scenes::uploadBar(false, 0), "page")->frame, (scenes::Frame{10, 10, 450, 200}));
}

TEST(MainAppSceneTest, StagesWithAndWithoutTheTray) {
    struct Case {
        bool tray;
        int stage;
        bool lit, menu, window;
        double windowTop;
        bool bounced;
    };
    // With the tray, the icon lights up and opens a menu, which gives way to the window at 34.
    // Without it, the taskbar icon grows and the window opens at 14, with no menu in between. The
    // icon keeps its changed look while the window is open. The window top of 0 in rows without a
    // window is not compared.
    const Case cases[] = {
        {true, 0, false, false, false, 0, false},  {true, 1, true, true, false, 0, false},
        {true, 2, true, false, true, 34, false},   {true, 5, true, false, true, 34, false},
        {false, 0, false, false, false, 0, false}, {false, 1, false, false, false, 0, true},
        {false, 2, false, false, true, 14, true},
    };
    for (const auto& c : cases) {
        const scenes::Layout layout = scenes::mainApp(c.tray, c.stage);
        EXPECT_EQ(find(layout, "topPanel") != nullptr, c.tray);
        EXPECT_EQ(find(layout, "taskbar") != nullptr, !c.tray);
        if (c.tray) {
            EXPECT_EQ(find(layout, "topPanel.icon")->fill == Colour::accent, c.lit) << c.stage;
            EXPECT_EQ(find(layout, "topPanel.icon")->scale, c.lit ? 1.12 : 1.0) << c.stage;
        } else {
            EXPECT_EQ(find(layout, "taskbar.vandrel")->scale, c.bounced ? 1.25 : 1.0) << c.stage;
        }
        EXPECT_EQ(find(layout, "menu") != nullptr, c.menu) << c.stage;
        // An assertion that ends the test, because the checks below dereference the window.
        ASSERT_EQ(find(layout, "window") != nullptr, c.window) << c.stage;
        if (c.window) {
            EXPECT_EQ(find(layout, "window")->frame.y, c.windowTop);
            EXPECT_EQ(find(layout, "window.tool0")->fill, Colour::accent);
            EXPECT_EQ(find(layout, "window.tool1")->fill, Colour::clear);
            EXPECT_EQ(find(layout, "window.title")->text, "Fix files");
            // The window cuts none of its sidebar's rows.
            for (int row = 0; row < 6; ++row) {
                const scenes::Element* tool = find(layout, "window.tool" + std::to_string(row) + ".title");
                ASSERT_NE(tool, nullptr);
                ASSERT_TRUE(tool->clip.has_value());
                // The lower edge of each row's title may reach the lower edge of its clip but not
                // pass it.
                EXPECT_LE(tool->frame.y + tool->frame.height, tool->clip->y + tool->clip->height) << row;
            }
        }
    }
}

TEST(HowItWorksTimelineTest, CyclesAndFinalStages) {
    // The cycle is the sum of the steps and the hold that the timer test below walks through: 0.6
    // + 0.7 + 0.5 + 0.6 + 1.5 = 3.9 s. Changing one of those delays means changing this number
    // too.
    EXPECT_DOUBLE_EQ(HowItWorksTimeline::cycleSeconds(0), 3.9);
    EXPECT_DOUBLE_EQ(HowItWorksTimeline::cycleSeconds(1), 4.15);
    EXPECT_DOUBLE_EQ(HowItWorksTimeline::cycleSeconds(2), 3.1);
    // A page number past the last one is timed like page 2.
    EXPECT_DOUBLE_EQ(HowItWorksTimeline::cycleSeconds(7), 3.1);
    EXPECT_EQ(HowItWorksTimeline::finalStage(0), 4);
    EXPECT_EQ(HowItWorksTimeline::finalStage(1), 4);
    EXPECT_EQ(HowItWorksTimeline::finalStage(2), 2);
}

TEST(HowItWorksTimelineTest, SpringSettlesWithinItsTime) {
    EXPECT_EQ(scenes::spring(0), 0);
    // The spring need not land exactly on 1, so a thousandth is allowed at its settling time.
    EXPECT_NEAR(scenes::spring(scenes::settleSeconds), 1, 0.001);
    EXPECT_LT(scenes::spring(0.1), scenes::spring(0.2));
    // Halfway through a change an element sits between its two places.
    const scenes::Layout mid = scenes::interpolate(scenes::uploadBar(false, 0), scenes::uploadBar(false, 1),
                                                   scenes::spring(0.1), 0.1);
    const double x = find(mid, "pointer")->frame.centreX();
    EXPECT_LT(x, 300);
    EXPECT_GT(x, 66);
    // The dialog grows in from 0.96 as one piece; the bar slides up into its slot.
    const scenes::Layout opening = scenes::interpolate(scenes::uploadBar(false, 2), scenes::uploadBar(false, 3), 0.5,
                                                       0.1);
    // At half progress the scale is halfway from 0.96 to 1, so 0.98, and the opacity is 0.5. The
    // first tile lies to the right of its final place because it shrinks together with the dialog.
    EXPECT_DOUBLE_EQ(find(opening, "dialog")->scale, 0.98);
    EXPECT_DOUBLE_EQ(find(opening, "dialog")->opacity, 0.5);
    EXPECT_GT(find(opening, "dialog.tile0")->frame.x, find(scenes::uploadBar(false, 3), "dialog.tile0")->frame.x);
    const scenes::Layout sliding = scenes::interpolate(scenes::uploadBar(false, 3), scenes::uploadBar(false, 4), 0.5,
                                                       0.1);
    // At half progress the bar is still 20 below its final place.
    EXPECT_DOUBLE_EQ(find(sliding, "bar")->frame.y, find(scenes::uploadBar(false, 4), "bar")->frame.y + 20);
    // The button keeps its own 0.18 s ease.
    const scenes::Layout pressed = scenes::interpolate(scenes::uploadBar(true, 2), scenes::uploadBar(true, 3), 0.2,
                                                       0.18);
    // The last two arguments of interpolate are the progress and the seconds passed. A progress of
    // 0.2 alone would bring the button from 1 to just 0.99; it is fully pressed at 0.95 because
    // its ease goes by the 0.18 s.
    EXPECT_DOUBLE_EQ(find(pressed, "dialog.upload")->scale, 0.95);
}

TEST(HowItWorksIllustrationTest, TimerStepsThroughTheStagesAndLoops) {
    ManualExecutor executor;
    HowItWorksIllustration art(executor, 0, true, false, QIcon());
    art.show();
    EXPECT_TRUE(art.isTimerRunning());
    const int expected[] = {1, 2, 3, 4};
    // The time each stage waits before the next one. The loop looks 10 ms before a change and
    // again when it is due, so a step that comes early fails as well as one that comes late.
    const double delays[] = {0.6, 0.7, 0.5, 0.6};
    for (int i = 0; i < 4; ++i) {
        executor.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(delays[i] - 0.01)));
        EXPECT_EQ(art.stage(), i == 0 ? 0 : expected[i - 1]);
        executor.advance(10ms);
        EXPECT_EQ(art.stage(), expected[i]);
    }
    executor.advance(1500ms);
    EXPECT_EQ(art.stage(), 0) << "after the hold the page starts again";
    art.hide();
    EXPECT_FALSE(art.isTimerRunning());
    // Longer than the whole 3.9 s cycle, and the first step is due after 0.6 s, so a timer left
    // running would have been given time to change the stage.
    executor.advance(5s);
    EXPECT_EQ(art.stage(), 0) << "a hidden picture does not change";
}

TEST(HowItWorksIllustrationTest, ReduceMotionShowsTheFinishedPictureWithoutATimer) {
    ManualExecutor executor;
    for (int page : {0, 1, 2}) {
        HowItWorksIllustration art(executor, page, true, true, QIcon());
        art.show();
        EXPECT_FALSE(art.isTimerRunning());
        // With reduced motion the picture shown is the final stage of its page: 4 for the first
        // two and 2 for the last.
        EXPECT_EQ(art.shownStage(), page == 2 ? 2 : 4);
        art.setReduceMotion(false);
        EXPECT_TRUE(art.isTimerRunning());
        // Turning motion back on begins the animation at its first stage, not at the finished
        // picture shown before.
        EXPECT_EQ(art.shownStage(), 0);
        art.setReduceMotion(true);
        EXPECT_FALSE(art.isTimerRunning());
    }
    // Each scene's final stage, for looking at.
    for (auto [page, tray, name] : {std::tuple{0, true, "page-0"}, std::tuple{1, true, "page-1"},
                                    std::tuple{2, true, "page-2-tray"}, std::tuple{2, false, "page-2-taskbar"}}) {
        // Motion is reduced, so the screenshot shows the final stage without any advance of the
        // executor. The last page is saved twice because it differs with and without a tray.
        HowItWorksIllustration art(executor, page, tray, true, QIcon());
        art.show();
        saveScreenshot(art, QStringLiteral("scene-") + QString::fromUtf8(name));
    }
}

TEST(HowItWorksStepTest, TextsAndLabelsByPage) {
    ManualExecutor executor;
    HowItWorksStepView view(executor, 0, true, false, QIcon());
    view.resize(480, 400);
    view.show();
    // The children are looked up again at each call, so the checks do not hold on to a label from
    // before a page change.
    const auto heading = [&view] { return namedChild<QLabel>(view, "onboardingHeading")->text(); };
    const auto footnote = [&view] { return namedChild<QLabel>(view, "footnote"); };
    const auto illustration = [&view] { return namedChild<QWidget>(view, "illustration"); };
    EXPECT_EQ(heading(), "Click an upload field. The bar appears.");
    // Asks whether the label would show within the view, which does not depend on the state of the
    // window on the screen.
    EXPECT_FALSE(footnote()->isVisibleTo(&view));
    view.setPage(1);
    EXPECT_TRUE(footnote()->isVisibleTo(&view));
    EXPECT_EQ(footnote()->text(), "Hold Alt while clicking an upload field for the browser's own picker.");
    EXPECT_EQ(illustration()->accessibleName(), HowItWorksIllustration::accessibleLabel(1, true));
    view.setPage(2);
    EXPECT_EQ(heading(), "Vandrel lives in your system tray.");
    EXPECT_EQ(illustration()->accessibleName(),
              "The Vandrel icon in the system tray lights up, and the Vandrel window opens with a sidebar of tools.");
    // Changing the tray setting alone must refresh both the heading and the accessible label,
    // without another setPage.
    view.setShowsTrayIcon(false);
    EXPECT_EQ(heading(), "Vandrel is always ready.");
    EXPECT_EQ(illustration()->accessibleName(), "The Vandrel window opens from the taskbar, with a sidebar of tools.");
    // A page past the end has the title of the last page.
    EXPECT_EQ(HowItWorksStepView::title(5, false), "Vandrel is always ready.");
    // The picture has no child widgets, so a screen reader meets one element that carries the
    // whole description.
    EXPECT_TRUE(illustration()->findChildren<QWidget*>().isEmpty()) << "one element";
}

}  // namespace
}  // namespace vandrel
