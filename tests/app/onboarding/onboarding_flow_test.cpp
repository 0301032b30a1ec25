/*
 * Checks the onboarding steps as a plain state machine with no clock of its own: each test passes
 * the time in. Events such as a browser link or a permission either move the step at once or set a
 * time, which nextWakeUp() reports and tick() acts on when it is reached. Changing the step drops
 * a pending advance.
 */
#include "app/onboarding/onboarding_flow.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using Step = OnboardingFlow::Step;
using Date = OnboardingFlow::Date;
using namespace std::chrono_literals;

// Set well away from the zero of the clock, so a default Date can't pass for a time that was
// really recorded.
const Date T0 = Date{} + 1000h;

// Writes the step directly instead of calling go(), so nothing that entering a step sets off has
// happened yet.
OnboardingFlow flowAt(Step step) {
    OnboardingFlow flow;
    flow.step = step;
    return flow;
}

TEST(OnboardingFlowTest, NewFlowStartsAtWelcomeWithNothingRecorded) {
    OnboardingFlow flow;
    EXPECT_EQ(flow.step, Step::welcome);
    EXPECT_EQ(flow.howItWorksPage, 0);
    EXPECT_FALSE(flow.practiceAccepted);
    EXPECT_FALSE(flow.browserConnected);
    EXPECT_FALSE(flow.accessibilityGranted.has_value());
    EXPECT_FALSE(flow.turnedOnAt.has_value());
    EXPECT_FALSE(flow.showsOlderCopyHint);
    EXPECT_FALSE(flow.nextWakeUp().has_value());
}

TEST(OnboardingFlowTest, StepsOrderedByRawValueAndSixOrMoreIsNoStep) {
    const auto& steps = OnboardingFlow::allSteps();
    ASSERT_EQ(steps.size(), 6u);
    // The raw value doubles as the index into the list of steps, from 0 to 5.
    for (int raw = 0; raw < 6; ++raw) EXPECT_EQ(OnboardingFlow::stepFromRaw(raw), steps[raw]);
    EXPECT_FALSE(OnboardingFlow::stepFromRaw(6).has_value());
    EXPECT_FALSE(OnboardingFlow::stepFromRaw(-1).has_value());
    EXPECT_LT(Step::browser, Step::tryIt);
}

struct ButtonCase {
    Step from;
    Step afterNext;
    Step afterSkip;
};

TEST(OnboardingFlowTest, NextAndSkipFromEveryStep) {
    // Welcome can't be skipped, and next does nothing on otherApps, where the way on is a
    // permission or a skip. The last step stays put under both.
    const ButtonCase cases[] = {
        {Step::welcome, Step::howItWorks, Step::welcome},
        {Step::howItWorks, Step::howItWorks, Step::browser},  // page 0 -> page 1
        {Step::browser, Step::otherApps, Step::otherApps},
        {Step::otherApps, Step::otherApps, Step::tryIt},
        {Step::tryIt, Step::tryIt, Step::done},  // not accepted: next does nothing
        {Step::done, Step::done, Step::done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.from));
        auto viaNext = flowAt(c.from);
        viaNext.next(T0);
        EXPECT_EQ(viaNext.step, c.afterNext);
        auto viaSkip = flowAt(c.from);
        viaSkip.skip(T0);
        EXPECT_EQ(viaSkip.step, c.afterSkip);
    }
}

TEST(OnboardingFlowTest, GoToEveryStepClearsAdvanceAndHint) {
    for (Step from : OnboardingFlow::allSteps()) {
        for (Step to : OnboardingFlow::allSteps()) {
            auto flow = flowAt(from);
            // Starting on page 2 shows that only entering howItWorks resets the page. The loops
            // also cover going to the step already shown, which clears the advance and the hint
            // too.
            flow.howItWorksPage = 2;
            flow.advanceAt = T0;
            flow.showsOlderCopyHint = true;
            flow.go(to, T0);
            EXPECT_EQ(flow.step, to);
            EXPECT_FALSE(flow.advanceAt.has_value());
            EXPECT_FALSE(flow.showsOlderCopyHint);
            EXPECT_EQ(flow.howItWorksPage, to == Step::howItWorks ? 0 : 2);
        }
    }
}

TEST(OnboardingFlowTest, FourNextsWalkThePagesAndGoRestartsThem) {
    OnboardingFlow flow;
    // The first call enters howItWorks on page 0, the next two turn to pages 1 and 2, and the
    // fourth leaves for the browser step.
    flow.next(T0);
    EXPECT_EQ(flow.howItWorksPage, 0);
    flow.next(T0);
    EXPECT_EQ(flow.howItWorksPage, 1);
    flow.next(T0);
    EXPECT_EQ(flow.howItWorksPage, 2);
    flow.next(T0);
    EXPECT_EQ(flow.step, Step::browser);
    flow.go(Step::howItWorks, T0);
    EXPECT_EQ(flow.howItWorksPage, 0);
    flow.next(T0);
    // From page 1 a skip leaves the whole step, not just the page.
    flow.skip(T0);
    EXPECT_EQ(flow.step, Step::browser);
}

TEST(OnboardingFlowTest, AcceptedPracticeLetsNextFinishAndOnlyOnTryIt) {
    auto flow = flowAt(Step::otherApps);
    // Acceptance is ignored outside tryIt, so it has to be given again once that step is reached.
    flow.acceptPractice();
    EXPECT_FALSE(flow.practiceAccepted);
    flow.go(Step::tryIt, T0);
    flow.acceptPractice();
    flow.next(T0);
    EXPECT_EQ(flow.step, Step::done);
}

TEST(OnboardingFlowTest, BrowserLinkAdvancesAtExactlyPointEightSeconds) {
    auto flow = flowAt(Step::browser);
    flow.setBrowserConnected(true, T0);
    EXPECT_EQ(flow.nextWakeUp(), T0 + 800ms);
    // Were the time set anew, the advance would move to T0 + 1.3 s.
    flow.setBrowserConnected(true, T0 + 500ms);  // a second link keeps the first advance
    EXPECT_EQ(flow.advanceAt, T0 + 800ms);
    flow.tick(T0 + 790ms);
    EXPECT_EQ(flow.step, Step::browser);
    flow.tick(T0 + 800ms);
    EXPECT_EQ(flow.step, Step::otherApps);
    EXPECT_FALSE(flow.isAdvancePending());
}

TEST(OnboardingFlowTest, LinkRecordedElsewhereAdvancesOnEnteringBrowser) {
    auto flow = flowAt(Step::otherApps);
    flow.setBrowserConnected(true, T0);
    EXPECT_TRUE(flow.browserConnected);
    EXPECT_FALSE(flow.isAdvancePending());
    // The link was stored earlier without starting a timer; the 800 ms run from entering the step,
    // giving T0 + 5.8 s.
    flow.go(Step::browser, T0 + 5s);
    EXPECT_EQ(flow.advanceAt, T0 + 5s + 800ms);
}

TEST(OnboardingFlowTest, AdvanceFromBrowserWithPermissionOnLandsOnTryIt) {
    auto flow = flowAt(Step::browser);
    flow.setAccessibilityGranted(true, T0);
    flow.setBrowserConnected(true, T0);
    // The advance was due at 0.8 s, so this late tick still fires it. With permission already
    // granted, otherApps is passed over.
    flow.tick(T0 + 1s);
    EXPECT_EQ(flow.step, Step::tryIt);
}

TEST(OnboardingFlowTest, PermissionBeforeTurnOnMovesAtOnceAfterItByTheTick) {
    auto before = flowAt(Step::otherApps);
    before.setAccessibilityGranted(true, T0);
    EXPECT_EQ(before.step, Step::tryIt);

    auto after = flowAt(Step::otherApps);
    after.noteTurnedOn(T0);
    // After a turn-on the wait runs from the grant, not from the turn-on, so the move is due at T0
    // + 2.8 s.
    after.setAccessibilityGranted(true, T0 + 2s);
    EXPECT_EQ(after.step, Step::otherApps);
    after.tick(T0 + 2s + 790ms);
    EXPECT_EQ(after.step, Step::otherApps);
    after.tick(T0 + 2s + 800ms);
    EXPECT_EQ(after.step, Step::tryIt);
}

TEST(OnboardingFlowTest, AbsentPermissionOnlyStores) {
    auto flow = flowAt(Step::otherApps);
    flow.setAccessibilityGranted(false, T0);
    // An unknown state overwrites a known "off" instead of being ignored.
    flow.setAccessibilityGranted(std::nullopt, T0);
    EXPECT_FALSE(flow.accessibilityGranted.has_value());
    EXPECT_EQ(flow.step, Step::otherApps);
}

TEST(OnboardingFlowTest, FirstTurnOnCountsAndOnlyOnOtherApps) {
    auto elsewhere = flowAt(Step::browser);
    elsewhere.noteTurnedOn(T0);
    EXPECT_FALSE(elsewhere.turnedOnAt.has_value());

    auto flow = flowAt(Step::otherApps);
    flow.noteTurnedOn(T0);
    flow.noteTurnedOn(T0 + 3s);
    EXPECT_EQ(flow.turnedOnAt, T0);
}

TEST(OnboardingFlowTest, HintAtTenSecondsOnlyWithPermissionKnownOff) {
    auto flow = flowAt(Step::otherApps);
    flow.noteTurnedOn(T0);
    EXPECT_FALSE(flow.nextWakeUp().has_value());  // permission unknown: never a hint
    flow.tick(T0 + 1h);
    EXPECT_FALSE(flow.showsOlderCopyHint);

    flow.setAccessibilityGranted(false, T0 + 1s);
    // The ten seconds count from the turn-on at T0, not from when the permission was found to be
    // off, one second later.
    EXPECT_EQ(flow.nextWakeUp(), T0 + 10s);
    flow.tick(T0 + 9999ms);
    EXPECT_FALSE(flow.showsOlderCopyHint);
    flow.tick(T0 + 10s);
    EXPECT_TRUE(flow.showsOlderCopyHint);
    // Once the hint is up there is nothing left to wait for.
    EXPECT_FALSE(flow.nextWakeUp().has_value());

    flow.skip(T0 + 11s);
    EXPECT_EQ(flow.step, Step::tryIt);
    EXPECT_FALSE(flow.showsOlderCopyHint);
}

TEST(OnboardingFlowTest, StepChangeDropsPendingAdvance) {
    auto flow = flowAt(Step::browser);
    flow.setBrowserConnected(true, T0);
    flow.skip(T0 + 100ms);
    EXPECT_EQ(flow.step, Step::otherApps);
    EXPECT_FALSE(flow.isAdvancePending());
    // This is past the dropped advance at T0 + 800 ms; had it survived, the flow would have moved
    // a second time.
    flow.tick(T0 + 2s);
    EXPECT_EQ(flow.step, Step::otherApps);
}

TEST(OnboardingFlowTest, UnfinishedSteps) {
    OnboardingFlow flow;
    EXPECT_EQ(flow.unfinishedSteps(true), (std::vector<Step>{Step::browser, Step::otherApps}));
    flow.setAccessibilityGranted(false, T0);
    // Passing false leaves the browser step out although no browser is connected. A permission
    // that is off counts as unfinished, just like an unknown one.
    EXPECT_EQ(flow.unfinishedSteps(false), std::vector<Step>{Step::otherApps});
    flow.setBrowserConnected(true, T0);
    EXPECT_EQ(flow.unfinishedSteps(true), std::vector<Step>{Step::otherApps});
    flow.setAccessibilityGranted(true, T0);
    EXPECT_TRUE(flow.unfinishedSteps(true).empty());
}

}  // namespace
}  // namespace vandrel
