// The attached panel: where it goes against a dialog, and how it follows a moving one.

#include "app/shell/attached_bar_panel.h"

#include <gtest/gtest.h>

#include "platform/async/manual_executor.h"
#include "tests/app/shell/fake_panel_window.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
using Screen = AttachedPanelWindow::Screen;
using testing::FakeWindow;
using testing::WindowLog;

// Drives a panel through show, follow and hide, and compares the ordered calls its fake window
// logs with the expected list. Time moves only when a test advances the manual executor, so the
// delayed fade-in can be checked to the millisecond. The window writes into a log that the test
// keeps, which is also where a test sets the screens and card height. Tests needing their own
// screens build a local log and panel, and the others use the fixture's.
class AttachedBarPanelTest : public ::testing::Test {
protected:
    // Empties the log as it returns it, so each check sees only the calls made since the last one.
    Calls take() { return std::exchange(log_.calls, {}); }

    ManualExecutor executor_;
    WindowLog log_;
    // Declared last because it is built from the executor and the log, and so it is destroyed
    // before them.
    AttachedBarPanel panel_{executor_, std::make_unique<FakeWindow>(log_)};
};

TEST_F(AttachedBarPanelTest, ShowPlacesTheBarAgainstTheDialog) {
    const Screen full{Rect{0, 0, 1280, 1024}, Rect{0, 0, 1280, 1024}};
    struct Case {
        const char* what;
        std::vector<Screen> screens;
        Rect dialog;
        Calls calls;
    };
    // The expected places follow from a gap of 6 and a card 168 high. Below, a dialog ending at
    // 600 gives 606; above, one starting at 400 gives 400 - 6 - 168 = 226. The narrow dialog's
    // centre is 250, so a 600 card would start at -50 and is held at 0. On the 400 high screen
    // neither side fits, and 400 - 6 - 168 = 226 keeps the bar inside the bottom edge.
    const Case cases[] = {
        {"below, as wide as the dialog",
         {full},
         Rect{100, 100, 800, 500},
         {"opacity 1", "card 800", "move 100,606", "front"}},
        {"a narrow dialog gets 600, kept on the screen",
         {full},
         Rect{100, 100, 300, 200},
         {"opacity 1", "card 600", "move 0,306", "front"}},
        {"a small screen: its width less 12, and no room below or above",
         {{Rect{0, 0, 500, 400}, Rect{0, 0, 500, 400}}},
         Rect{10, 10, 480, 300},
         {"opacity 1", "card 488", "move 6,226", "front"}},
        {"a bottom panel leaves no room below: above",
         {{Rect{0, 0, 1280, 1024}, Rect{0, 0, 1280, 1000}}},
         Rect{100, 400, 800, 500},
         {"opacity 1", "card 800", "move 100,226", "front"}},
        {"no screen: placed below", {}, Rect{100, 100, 800, 500}, {"opacity 1", "card 800", "move 100,606", "front"}},
    };
    for (const Case& c : cases) {
        // A fresh log and panel for each case: a reused panel would skip the card call whenever
        // the width stayed the same.
        WindowLog log;
        log.screens = c.screens;
        AttachedBarPanel panel(executor_, std::make_unique<FakeWindow>(log));
        panel.show(c.dialog);
        EXPECT_EQ(log.calls, c.calls) << c.what;
        EXPECT_EQ(panel.dialogFrame(), c.dialog) << c.what;
    }
}

// A larger desktop font wraps the card's rows: the bar is placed by the height its card then has, so
// that it stays on the screen and clear of the dialog.
TEST_F(AttachedBarPanelTest, ATallerCardIsPlacedByItsOwnHeight) {
    WindowLog log;
    log.screens = {{Rect{0, 0, 1280, 1024}, Rect{0, 0, 1280, 1000}}};
    log.cardHeight = 202;
    AttachedBarPanel panel(executor_, std::make_unique<FakeWindow>(log));
    // The dialog ends at 800, so 806 + 202 = 1008 passes the usable 1000, and the bar goes to 300
    // - 6 - 202 = 92. A height of 168 would have fitted below, ending at 974.
    panel.show(Rect{100, 300, 800, 500});
    EXPECT_EQ(log.calls, (Calls{"opacity 1", "card 800", "move 100,92", "front"})) << "above: 202 lack room below";
    EXPECT_EQ(log.height, 202);
    log.calls.clear();
    panel.follow(Rect{100, 100, 800, 500});
    EXPECT_EQ(log.calls, (Calls{"fade 0 80", "move 100,606"})) << "below, where 202 fit";
}

// While it shows, the card can wrap anew at the same width (another file, another chip, another
// desktop font): the bar is placed again by the height it then has, at once and without a fade.
TEST_F(AttachedBarPanelTest, ACardThatGrowsWhileShownIsPlacedAgain) {
    WindowLog log;
    log.screens = {{Rect{0, 0, 1280, 1024}, Rect{0, 0, 1280, 1000}}};
    AttachedBarPanel panel(executor_, std::make_unique<FakeWindow>(log));
    auto& window = static_cast<FakeWindow&>(panel.window());
    panel.show(Rect{100, 300, 800, 500});
    EXPECT_EQ(log.calls, (Calls{"opacity 1", "card 800", "move 100,806", "front"}));
    log.calls.clear();
    // Stands in for the card wrapping anew: the window reports its height, and the panel answers
    // with a move.
    window.takeHeight(202);
    EXPECT_EQ(log.calls, (Calls{"height 202", "move 100,92"})) << "202 lack room below: above";
    log.calls.clear();
    window.takeHeight(168);
    EXPECT_EQ(log.calls, (Calls{"height 168", "move 100,806"}));
    // Nothing is pending, so no fade-in was scheduled either.
    EXPECT_EQ(executor_.pendingCount(), 0u);

    log.calls.clear();
    panel.hide();
    window.takeHeight(202);
    EXPECT_EQ(log.calls, (Calls{"out", "height 202"})) << "a hidden bar is placed when it shows";
}

// Zenity's dialog on a 1600x1000 screen leaves no room beside it: the bar goes just above its
// buttons rather than over them, and moves again, without fading, when the buttons move.
TEST_F(AttachedBarPanelTest, OverADialogTheBarLeavesItsButtonsClear) {
    WindowLog log;
    log.screens = {{Rect{0, 0, 1600, 1000}, Rect{0, 0, 1600, 1000}}};
    AttachedBarPanel panel(executor_, std::make_unique<FakeWindow>(log));
    const Rect dialog{91, 88, 1098, 847};
    // Below would end at 941 + 168 = 1109 and above would start at -86, so the bar is set against
    // the lower buttons: 890 - 6 - 168 = 716. The button at 114, near the top, does not count.
    panel.show(dialog, {{1006, 890, 86, 34}, {1096, 890, 86, 34}, {255, 114, 26, 34}});
    EXPECT_EQ(log.calls, (Calls{"opacity 1", "card 1098", "move 91,716", "front"}));
    log.calls.clear();
    // The frame is unchanged but the buttons are not, so this is no repeat: 800 - 6 - 168 = 626.
    panel.follow(dialog, {{1006, 800, 86, 34}});
    EXPECT_EQ(log.calls, (Calls{"move 91,626"}));
    log.calls.clear();
    panel.follow(dialog, {{1006, 800, 86, 34}});
    EXPECT_EQ(log.calls, Calls{});
    EXPECT_EQ(executor_.pendingCount(), 0u);
}

TEST_F(AttachedBarPanelTest, FollowIgnoresTheSameFrameAndAHiddenPanel) {
    panel_.follow(Rect{100, 100, 800, 500});
    EXPECT_EQ(take(), Calls{}) << "hidden";
    EXPECT_FALSE(panel_.dialogFrame());

    panel_.show(Rect{100, 100, 800, 500});
    take();
    panel_.follow(Rect{100, 100, 800, 500});
    EXPECT_EQ(take(), Calls{});
    EXPECT_EQ(executor_.pendingCount(), 0u);
}

TEST_F(AttachedBarPanelTest, ABurstOfMovesFadesOutOnceAndInAfterTheLast) {
    panel_.show(Rect{100, 100, 800, 500});
    take();
    panel_.follow(Rect{110, 100, 800, 500});
    EXPECT_EQ(take(), (Calls{"fade 0 80", "move 110,606"}));
    executor_.advance(50ms);
    panel_.follow(Rect{120, 100, 800, 500});
    EXPECT_EQ(take(), (Calls{"move 120,606"})) << "no second fade-out, and the card was not rebuilt";
    // This reaches 169 ms after the first move. A delay still counted from that move would have
    // ended at 120 ms, so the silence shows that the second move restarted it.
    executor_.advance(119ms);
    EXPECT_EQ(take(), Calls{});
    EXPECT_TRUE(panel_.isSettling());
    executor_.advance(1ms);
    EXPECT_EQ(take(), (Calls{"fade 1 150"})) << "0.12 s after the second move";
    EXPECT_FALSE(panel_.isSettling());

    // The previous fade-in has run, so this move starts a new cycle with its own fade-out.
    panel_.follow(Rect{120, 100, 900, 500});
    EXPECT_EQ(take(), (Calls{"fade 0 80", "card 900", "move 120,606"})) << "a new width rebuilds the card";
}

TEST_F(AttachedBarPanelTest, HideCancelsThePendingFadeInAndShowIsOpaqueAtOnce) {
    panel_.show(Rect{100, 100, 800, 500});
    panel_.follow(Rect{110, 100, 800, 500});
    take();
    panel_.hide();
    EXPECT_EQ(take(), (Calls{"out"}));
    EXPECT_FALSE(panel_.dialogFrame());
    executor_.advance(1s);
    EXPECT_EQ(take(), Calls{}) << "the fade-in was cancelled";
    panel_.show(Rect{110, 100, 800, 500});
    // Opacity is set first because the cancelled fade-in left the bar faded out. No card call
    // appears, since the width is still 800.
    EXPECT_EQ(take(), (Calls{"opacity 1", "move 110,606", "front"}));
    EXPECT_EQ(log_.opacity, 1);
}

TEST_F(AttachedBarPanelTest, AFadeInAfterThePanelIsGoneDoesNothing) {
    {
        WindowLog log;
        AttachedBarPanel panel(executor_, std::make_unique<FakeWindow>(log));
        panel.show(Rect{100, 100, 800, 500});
        panel.follow(Rect{110, 100, 800, 500});
    }
    // Runs well past the 0.12 s delay, when the panel, its window and its log are already
    // destroyed. The check is that nothing touches them.
    executor_.advance(1s);
    SUCCEED();
}

}  // namespace
}  // namespace vandrel
