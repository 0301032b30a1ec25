/*
 * Runs the onboarding model with a real flow, practice controller, preferences and browser status,
 * while time, panel and outside services are under the test's control. The model turns events into
 * flow changes, schedules one wake-up on the executor for the flow's next due time, and passes on
 * practice results as text and window activation. Advancing the executor therefore moves the
 * flow's clock and fires its wake-ups together. Link and permission changes made in the shared
 * objects reach the flow only between windowShown() and windowClosed().
 */
#include "app/onboarding/onboarding_view_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/state/accessibility_access.h"
#include "app/state/browser_status.h"
#include "app/state/preferences.h"
#include "platform/async/manual_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "tests/app/onboarding/fake_panel.h"
#include "tests/app/onboarding/string_sample.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Step = OnboardingFlow::Step;
using Outcome = PracticeDialogController::Outcome;
using OutcomeKind = Outcome::Kind;
using PracticeState = OnboardingViewModel::PracticeState;
using PracticeKind = PracticeState::Kind;

class OnboardingModelTest : public ::testing::Test {
protected:
    // The body runs after every member below has been built, so makeModel() may use them although
    // they are declared later.
    OnboardingModelTest() { makeModel(); }

    void makeModel() {
        // The old model goes before the new one is made; otherwise both would exist for a moment
        // on the same practice controller and preferences.
        model.reset();
        // The clock passed in starts at 1000 h and moves with the manual executor, so advance(2s)
        // is two seconds for the flow as well. The services read the fixture's fields when they
        // are called, which lets a test change a field after the model exists.
        model = std::make_unique<OnboardingViewModel>(
            executor, [this] { return OnboardingFlow::Date{} + 1000h + (executor.clock().now() - start); }, practice,
            browsers, accessibility, preferences,
            OnboardingViewModel::Services{
                .launchesAtLoginEnabled = [this] { return autostartEnabled; },
                .setLaunchAtLogin = [this](bool on) { autostartWrites.push_back(on); },
                .requestAccessibility = [this] { ++accessRequests; },
                .accessibilityRouteRuns = [this] { return routeRuns; },
                .hasSupportedBrowsers = [this] { return hasBrowsers; },
                .activate = [this] { ++activations; },
                .finish = [this](bool openMain) { finished.push_back(openMain); },
            });
    }

    void goTo(Step step) { model->go(step); }

    testing::TempFolder temp;
    ManualExecutor executor;
    // Taken from the executor's clock, so the executor must be declared before it.
    const TimePoint start = executor.clock().now();
    std::shared_ptr<testing::FakeRenderer> renderer = std::make_shared<testing::FakeRenderer>();
    BarViewModel bar{executor, renderer, SuggestionDefaults{}, 120ms, 1s, ProtectedFolders{}, "/home/user"};
    // Every panel the controller creates writes to this one record, so its counts add up over a
    // whole test.
    std::shared_ptr<testing::FakePanel::Record> panel = std::make_shared<testing::FakePanel::Record>();
    PracticeDialogController practice{bar, [this] { return std::make_unique<testing::FakePanel>(panel); },
                                      std::make_shared<testing::StringSample>(), temp / "Practice", temp / "Ready"};
    InMemorySettingsStore store;
    Preferences preferences{store};
    AccessibilityAccess accessibility{preferences, {}};
    XdgFolders xdg{.dataHome = temp / "data", .dataDirs = {temp / "system"}, .configHome = temp / "config"};
    BrowserStatus browsers{preferences,
                           BrowserConnections{.configFolder = temp / "config",
                                              .helperPath = temp / "bin" / "vandrel-browser-helper",
                                              .extensionIDs = ExtensionIDs::allowed()},
                           DesktopApplications(xdg),
                           [](const fs::path&, const std::vector<std::string>&) { return true; }};
    bool autostartEnabled = false;
    std::vector<bool> autostartWrites;
    int accessRequests = 0;
    bool routeRuns = true;
    bool hasBrowsers = true;
    int activations = 0;
    std::vector<bool> finished;
    // Declared last and so destroyed first, while the objects and fields its callbacks use are
    // still alive.
    std::unique_ptr<OnboardingViewModel> model;
};

TEST_F(OnboardingModelTest, PrimaryTitleTable) {
    struct Case {
        Step step;
        bool accepted;
        PracticeState practice;
        const char* title;
    };
    const Case cases[] = {
        {Step::welcome, false, PracticeState{}, "Continue"},
        {Step::howItWorks, false, PracticeState{}, "Continue"},
        {Step::browser, false, PracticeState{}, "Continue"},
        {Step::otherApps, false, PracticeState{}, "Turn On"},
        {Step::tryIt, false, PracticeState::of(PracticeKind::ready), "Try It"},
        {Step::tryIt, false, PracticeState::of(PracticeKind::open), "Try It"},
        {Step::tryIt, false, PracticeState::notAccepted("No."), "Try Again"},
        {Step::tryIt, false, PracticeState::note("Note."), "Try Again"},
        {Step::tryIt, true, PracticeState::accepted("a.jpg", 1), "Continue"},
        {Step::done, false, PracticeState{}, "Continue"},
    };
    for (const auto& c : cases) {
        makeModel();
        goTo(c.step);
        // The practice state can't be set from outside, so each row reaches it by the real route:
        // an outcome handed to practiceEnded(), or the primary button for the open state. The
        // ready state needs no step.
        if (c.step == Step::tryIt) {
            if (c.practice.kind == PracticeKind::accepted) model->practiceEnded(Outcome::accepted("a.jpg", 1));
            else if (c.practice.kind == PracticeKind::notAccepted) model->practiceEnded(Outcome::notAccepted("No."));
            else if (c.practice.kind == PracticeKind::note) model->practiceEnded(Outcome::of(OutcomeKind::failed));
            else if (c.practice.kind == PracticeKind::open) model->primaryAction();
            EXPECT_EQ(model->practice().kind, c.practice.kind);
            EXPECT_EQ(model->flow().practiceAccepted, c.accepted);
        }
        EXPECT_EQ(model->primaryTitle(), c.title) << static_cast<int>(c.step);
        // The controller is shared by all rows, so the practice that the "open" row started must
        // end before the next model is built.
        practice.interrupt();
    }
}

TEST_F(OnboardingModelTest, TurnOnTwiceKeepsTheFirstRequestAndPermissionActivatesOnce) {
    goTo(Step::otherApps);
    model->primaryAction();
    const auto first = model->flow().turnedOnAt;
    executor.advance(2s);
    model->primaryAction();
    EXPECT_EQ(model->flow().turnedOnAt, first);
    // Both presses ask the system again; only the recorded time of the first one is kept, so
    // pressing twice doesn't put off the hint.
    EXPECT_EQ(accessRequests, 2);
    EXPECT_TRUE(model->isWaitingForSwitch());

    model->setAccessibilityGranted(true);
    // Repeating a grant that is already known must not bring the window forward a second time.
    model->setAccessibilityGranted(true);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(model->isWaitingForSwitch());
    // The 800 ms start at the grant, two seconds in: 799 ms is just short, and one more reaches it
    // exactly.
    executor.advance(799ms);
    EXPECT_EQ(model->flow().step, Step::otherApps);
    executor.advance(1ms);
    EXPECT_EQ(model->flow().step, Step::tryIt);
    EXPECT_FALSE(model->hasWakeUp());
}

TEST_F(OnboardingModelTest, WelcomeToggleWritesAutostartOnlyWhenNeeded) {
    struct Case {
        bool toggle;
        bool enabled;
        std::vector<bool> writes;
    };
    // Autostart is written in one case only: the toggle is on and autostart is off. The last row
    // shows that a toggle left off does not switch off an autostart that is already enabled.
    const Case cases[] = {{true, false, {true}}, {true, true, {}}, {false, false, {}}, {false, true, {}}};
    for (const auto& c : cases) {
        autostartWrites.clear();
        autostartEnabled = c.enabled;
        makeModel();
        model->setLaunchesAtLogin(c.toggle);
        model->primaryAction();
        EXPECT_EQ(model->flow().step, Step::howItWorks);
        EXPECT_EQ(autostartWrites, c.writes);
    }
}

TEST_F(OnboardingModelTest, OutcomeToPracticeTable) {
    struct Case {
        Outcome outcome;
        PracticeState practice;
        int activations;
    };
    const Case cases[] = {
        {Outcome::accepted("p.jpg", 48'211), PracticeState::accepted("p.jpg", 48'211), 1},
        {Outcome::notAccepted("The form takes one photo."), PracticeState::notAccepted("The form takes one photo."), 1},
        {Outcome::of(OutcomeKind::cancelled), PracticeState::of(PracticeKind::ready), 1},
        {Outcome::of(OutcomeKind::interrupted),
         PracticeState::note("A real upload came in, so the practice stopped. Try again when you're ready."), 0},
        {Outcome::of(OutcomeKind::busy), PracticeState::note("Finish the upload that's open in your browser first."),
         1},
        {Outcome::of(OutcomeKind::failed),
         PracticeState::note("The practice couldn't start. You can skip it; Vandrel works without it."), 1},
    };
    for (const auto& c : cases) {
        // The counter is reset per row because the expected values are counts for one outcome. An
        // interrupted practice is the one outcome that leaves the window where it is.
        activations = 0;
        makeModel();
        goTo(Step::tryIt);
        model->practiceEnded(c.outcome);
        EXPECT_EQ(model->practice(), c.practice);
        EXPECT_EQ(activations, c.activations);
        // Only an accepted outcome is recorded in the flow, and that is what lets Continue leave
        // the step.
        EXPECT_EQ(model->flow().practiceAccepted, c.outcome.kind == OutcomeKind::accepted);
    }
}

TEST_F(OnboardingModelTest, PracticeRunsThroughTheControllerAndSkipClosesIt) {
    goTo(Step::tryIt);
    model->primaryAction();
    EXPECT_EQ(model->practice().kind, PracticeKind::open);
    EXPECT_EQ(panel->presented, 1);
    model->primaryAction();  // the panel only comes forward
    EXPECT_EQ(panel->raised, 1);
    EXPECT_EQ(model->practice().kind, PracticeKind::open);
    // Skipping cancels the panel, which reports its end at once, yet the practice state stays
    // open: with the step already left, that end no longer changes it.
    model->skip();
    EXPECT_EQ(panel->cancelled, 1);
    EXPECT_EQ(model->practice().kind, PracticeKind::open);
    EXPECT_EQ(model->flow().step, Step::done);
}

TEST_F(OnboardingModelTest, ClosingTheWindowStopsThePracticeAndEmptiesOnlyAWaitingField) {
    goTo(Step::tryIt);
    model->primaryAction();
    model->windowClosed();
    EXPECT_EQ(panel->cancelled, 1);
    EXPECT_FALSE(practice.isRunning());
    EXPECT_FALSE(fs::exists(practice.practiceFolder()));
    // Closing the window, unlike skipping, returns an open practice to ready, so the field is
    // empty when the window is shown again.
    EXPECT_EQ(model->practice().kind, PracticeKind::ready);

    model->practiceEnded(Outcome::notAccepted("The form takes one photo."));
    model->windowClosed();
    EXPECT_EQ(model->practice(), PracticeState::notAccepted("The form takes one photo.")) << "other states are kept";
}

TEST_F(OnboardingModelTest, CancelledPanelReturnsToReady) {
    goTo(Step::tryIt);
    model->primaryAction();
    // Calls the delegate as the panel does when the user closes it without choosing.
    panel->delegate.ended(false);
    EXPECT_EQ(model->practice().kind, PracticeKind::ready);
    EXPECT_EQ(model->primaryTitle(), "Try It");
}

TEST_F(OnboardingModelTest, WakeUpInThePastFiresAtOnceAndNeverTwoPending) {
    goTo(Step::browser);
    model->setBrowserConnected(true);
    EXPECT_TRUE(model->hasWakeUp());
    model->setBrowserConnected(true);  // replaces the wake-up; the stale one runs nothing
    // Were the replaced wake-up still live, it would fire as well; one step forward and no wake-up
    // left shows that just one ran.
    executor.advance(800ms);
    EXPECT_EQ(model->flow().step, Step::otherApps);
    EXPECT_FALSE(model->hasWakeUp());

    goTo(Step::otherApps);
    model->primaryAction();
    // The turn-on alone starts no timer. Only with the permission known to be off is there a hint
    // to wait for, due ten seconds after the turn-on.
    model->setAccessibilityGranted(false);
    EXPECT_TRUE(model->hasWakeUp());
    executor.advance(10s);
    EXPECT_TRUE(model->flow().showsOlderCopyHint);
    EXPECT_FALSE(model->hasWakeUp());
}

TEST_F(OnboardingModelTest, ModelGoneWithWakeUpAndPracticePendingRunsNothing) {
    goTo(Step::browser);
    model->setBrowserConnected(true);
    // Moving on drops the browser step's advance, then a practice is opened, so the model goes
    // away with both kinds of work behind it.
    goTo(Step::tryIt);
    model->primaryAction();
    model.reset();
    // The controller and its panel belong to the fixture and outlive the model, so this report
    // arrives with no model left to receive it and must not activate the window.
    panel->delegate.ended(false);
    executor.advance(10s);
    EXPECT_EQ(activations, 0);
}

TEST_F(OnboardingModelTest, OtherAppsSkippedWhereAccessibilityCannotRun) {
    // The model already exists; the change still counts because the service reads the field each
    // time it is asked.
    routeRuns = false;
    goTo(Step::browser);
    model->primaryAction();
    EXPECT_EQ(model->flow().step, Step::tryIt);
    // The browser was never connected, so there is something left to finish and the note appears.
    EXPECT_EQ(model->finishNote(), "You can finish this any time in Settings.");
}

TEST_F(OnboardingModelTest, FinishNoteAndComplete) {
    model->setAccessibilityGranted(true);
    // With the permission granted, the note depends on the browser alone: none without a supported
    // browser, shown while one is there but not connected, gone once it is.
    hasBrowsers = false;
    EXPECT_FALSE(model->finishNote());
    hasBrowsers = true;
    EXPECT_TRUE(model->finishNote());
    model->setBrowserConnected(true);
    EXPECT_FALSE(model->finishNote());
    model->complete(true);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

// ---- What the welcome window reads through the model

// The window's views follow this model alone: the browsers and the tray icon
// switch are announced as its own.
TEST_F(OnboardingModelTest, BrowsersAndTheTraySwitchAreAnnouncedAsTheModelsOwn) {
    std::vector<OnboardingViewModel::Property> announced;
    const Subscription watching = model->observe([&](OnboardingViewModel::Property property) {
        // Flow changes are announced through the same channel and are left out here, so the list
        // holds just the two forwarded kinds.
        if (property != OnboardingViewModel::Property::flow) announced.push_back(property);
    });
    browsers.setBridgeRunning(false);
    preferences.setShowsTrayIcon(false);
    preferences.setShowsTaskbarEntry(false);  // nothing the window shows
    // The match is exact and in order, so an announcement for the taskbar switch would fail it as
    // a third entry.
    EXPECT_THAT(announced, ::testing::ElementsAre(OnboardingViewModel::Property::browsers,
                                                  OnboardingViewModel::Property::showsTrayIcon));
    // Comparing addresses proves that the model hands out the status object's own lists rather
    // than copies that could fall behind.
    EXPECT_EQ(&model->browserRows(), &browsers.rows());
    EXPECT_EQ(&model->otherBrowsers(), &browsers.others());
}

// The browser link and the accessibility state reach the flow only while the
// window is shown; showing it again catches up with what changed meanwhile.
TEST_F(OnboardingModelTest, TheFlowFollowsTheBrowserLinkAndAccessOnlyWhileTheWindowIsShown) {
    browsers.setConnected({}, true);
    accessibility.setIsGranted(false);
    EXPECT_FALSE(model->flow().browserConnected);
    // An empty value, not false, shows that the flow was never told, although the permission is
    // already known to be off.
    EXPECT_EQ(model->flow().accessibilityGranted, std::nullopt);

    model->windowShown();
    // Showing the window passes on the present state of both, with no new change needed to trigger
    // it.
    EXPECT_TRUE(model->flow().browserConnected);
    EXPECT_EQ(model->flow().accessibilityGranted, false);
    browsers.setConnected({}, false);
    accessibility.setIsGranted(true);
    EXPECT_FALSE(model->flow().browserConnected);
    EXPECT_EQ(model->flow().accessibilityGranted, true);

    model->windowClosed();
    browsers.setConnected({}, true);
    accessibility.setIsGranted(false);
    // The flow keeps the values it had when the window closed, no link and permission granted,
    // even though both have since flipped.
    EXPECT_FALSE(model->flow().browserConnected);
    EXPECT_EQ(model->flow().accessibilityGranted, true);

    model->windowShown();
    EXPECT_TRUE(model->flow().browserConnected);
    EXPECT_EQ(model->flow().accessibilityGranted, false);
}

}  // namespace
}  // namespace vandrel
