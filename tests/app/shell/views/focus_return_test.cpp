// Giving the keyboard back after our Open panel, over a window system in memory.

#include "app/shell/views/focus_return.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <memory>

#include "platform/window_system/fake_window_system.h"
#include "tests/support/qt_application.h"

namespace vandrel {
namespace {

// Belongs to no widget made here. The fake only records activations, so no real window has to
// stand behind the id.
constexpr NativeWindow otherProgram = 0x4200007;
const ActivationRequest asPager{.source = ActivationRequest::Source::pager};

TEST(FocusReturn, TheWindowInFrontBeforeThePanelIsActivatedAgainOnce) {
    FakeWindowSystem windows;
    windows.active = otherProgram;
    std::unique_ptr<FocusReturn> focus = makeFocusReturn(windows);
    focus->remember();
    // Moves the front elsewhere between the two calls: the window activated must be the one seen
    // by `remember()`, not the one active at `giveBack()`.
    windows.active = 0x1;
    focus->giveBack();
    // The first call uses up the remembered window, so this one must add no second entry.
    focus->giveBack();
    EXPECT_EQ(windows.activations, (std::vector<FakeWindowSystem::Activation>{{otherProgram, asPager}}));
}

TEST(FocusReturn, NothingIsGivenBackWhenNothingOrOneOfOurOwnWindowsWasInFront) {
    testing::application();
    QWidget ours;
    ours.show();
    for (std::optional<NativeWindow> active :
         {std::optional<NativeWindow>(), std::optional<NativeWindow>(ours.winId())}) {
        FakeWindowSystem windows;
        windows.active = active;
        std::unique_ptr<FocusReturn> focus = makeFocusReturn(windows);
        focus->remember();
        focus->giveBack();
        EXPECT_TRUE(windows.activations.empty());
    }
}

// When the browser cannot be made active again (its window is gone, or the window
// manager refuses), our windows step aside rather than keep the keyboard.
TEST(FocusReturn, WhenTheActivationFailsOurWindowsAreMinimised) {
    testing::application();
    for (const bool honoured : {true, false}) {
        SCOPED_TRACE(honoured ? "honoured" : "refused");
        QWidget ours;
        ours.show();
        FakeWindowSystem windows;
        windows.honoursActivation = honoured;
        windows.active = otherProgram;
        std::unique_ptr<FocusReturn> focus = makeFocusReturn(windows);
        focus->remember();
        windows.active = ours.winId();
        focus->giveBack();
        QElapsedTimer waited;
        waited.start();
        // The honoured pass waits its full 800 ms, since only time can show that nothing is
        // minimised. The refused pass ends as soon as the window is minimised; 60000 ms is just
        // the ceiling before it fails.
        while (!ours.isMinimized() && waited.elapsed() < (honoured ? 800 : 60000)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        EXPECT_EQ(ours.isMinimized(), !honoured);
    }
}

TEST(FocusReturn, WithoutAWindowSystemNothingIsAsked) {
    FakeWindowSystem windows;
    // An active window is still set below, so the empty list must come from the missing window
    // system and not from having nothing to return to.
    windows.available = false;
    windows.active = otherProgram;
    std::unique_ptr<FocusReturn> focus = makeFocusReturn(windows);
    focus->remember();
    focus->giveBack();
    EXPECT_TRUE(windows.activations.empty());
}

TEST(FocusReturn, ANewRememberForgetsTheOldWindow) {
    FakeWindowSystem windows;
    windows.active = otherProgram;
    std::unique_ptr<FocusReturn> focus = makeFocusReturn(windows);
    focus->remember();
    // Finding no window must overwrite the earlier one; if it were kept, `giveBack()` would
    // activate `otherProgram`.
    windows.active.reset();
    focus->remember();
    focus->giveBack();
    EXPECT_TRUE(windows.activations.empty());
}

}  // namespace
}  // namespace vandrel
