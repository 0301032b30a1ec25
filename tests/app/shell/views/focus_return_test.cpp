// Giving the keyboard back after our Open panel, over a window system in memory.

#include "app/shell/views/focus_return.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "platform/window_system/fake_window_system.h"
#include "tests/support/qt_application.h"

namespace vandrel {
namespace {

constexpr NativeWindow otherProgram = 0x4200007;
const ActivationRequest asPager{.source = ActivationRequest::Source::pager};

TEST(FocusReturn, TheWindowInFrontBeforeThePanelIsActivatedAgainOnce) {
    FakeWindowSystem windows;
    windows.active = otherProgram;
    std::unique_ptr<FocusReturn> focus = makeFocusReturn(windows);
    focus->remember();
    windows.active = 0x1;
    focus->giveBack();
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

TEST(FocusReturn, WithoutAWindowSystemNothingIsAsked) {
    FakeWindowSystem windows;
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
    windows.active.reset();
    focus->remember();
    focus->giveBack();
    EXPECT_TRUE(windows.activations.empty());
}

}  // namespace
}  // namespace vandrel
