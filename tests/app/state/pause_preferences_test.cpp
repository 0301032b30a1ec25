/*
 * Checks two kinds of state kept in a settings store: plain preferences with their defaults, and
 * the timed pause. Preferences reads through to the store, writes on every assignment and
 * announces only real changes. PauseController keeps its end under "pausedUntil" and sets a timer
 * on the wall clock; when that is due it posts work to the executor, and the pause ends once this
 * work has run. Most pause tests therefore advance a fake clock first and run the executor second.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/state/pause_controller.h"
#include "app/state/preferences.h"
#include "platform/async/manual_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "platform/settings/json_settings_store.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;
using Property = Preferences::Property;

TEST(Preferences, EmptySettingsGiveTheFirstLaunchValues) {
    InMemorySettingsStore store;
    Preferences preferences(store);
    EXPECT_TRUE(preferences.showsTrayIcon());
    EXPECT_TRUE(preferences.showsTaskbarEntry());
    EXPECT_TRUE(preferences.otherAppsRouteOn());
    EXPECT_EQ(preferences.excludedApps(), Strings{});
    EXPECT_FALSE(preferences.didFinishOnboarding());
    EXPECT_FALSE(preferences.hasConnectedExtension());
    EXPECT_FALSE(preferences.didPromptAccessibility());
    EXPECT_FALSE(preferences.declinedMoveToApplications());
    EXPECT_EQ(store.writeCount(), 0u) << "reading writes nothing";
}

TEST(Preferences, AStoredFalseBeatsTheRegisteredTrueAcrossARestart) {
    testing::TempFolder folder;
    const auto file = folder / "settings.json";
    {
        // The block destroys the first store before a second one opens the same file, which plays
        // the part of a restart. Reading back from the same store would show nothing about the
        // file.
        JsonSettingsStore store(file);
        store.releaseWrites();
        Preferences preferences(store);
        preferences.setShowsTrayIcon(false);
        preferences.setExcludedApps({"org.example.editor"});
    }
    JsonSettingsStore store(file);
    Preferences preferences(store);
    EXPECT_FALSE(preferences.showsTrayIcon());
    // Not touched before the restart, so it still gives its default: a missing value and a stored
    // false are kept apart.
    EXPECT_TRUE(preferences.showsTaskbarEntry());
    EXPECT_EQ(preferences.excludedApps(), Strings{"org.example.editor"});
}

TEST(Preferences, SettingsStoredUnderTheFirstReleasesKeysStillReadBack) {
    struct Case {
        const char* storedKey;
        bool (Preferences::*read)() const;
    };
    // These keys are fixed by settings already on users' disks and differ from the method names.
    // All three default to true, so reading false shows that the stored key was really used.
    for (const Case& c :
         {Case{"showsMenuBarIcon", &Preferences::showsTrayIcon}, Case{"showsDockIcon", &Preferences::showsTaskbarEntry},
          Case{"macAppRouteOn", &Preferences::otherAppsRouteOn}}) {
        InMemorySettingsStore store;
        store.set(c.storedKey, SettingsValue(false));
        EXPECT_FALSE((Preferences(store).*c.read)()) << c.storedKey;
    }
}

TEST(Preferences, ExcludedAppsOfAnotherShapeReadAsEmpty) {
    // A value of the wrong type is treated as if there were none, here a boolean and raw bytes
    // where a list of strings belongs.
    for (const SettingsValue& stored : {SettingsValue(true), SettingsValue(SettingsData{"x"})}) {
        InMemorySettingsStore store;
        store.set("excludedApps", stored);
        EXPECT_EQ(Preferences(store).excludedApps(), Strings{});
    }
}

TEST(Preferences, EveryAssignmentWritesThroughButOnlyAChangeIsAnnounced) {
    InMemorySettingsStore store;
    Preferences preferences(store);
    std::vector<Property> heard;
    const Subscription subscription = preferences.observe([&](Property property) { heard.push_back(property); });

    // True is already the default, so this writes without announcing anything.
    preferences.setOtherAppsRouteOn(true);
    EXPECT_EQ(store.stored("macAppRouteOn"), SettingsValue(true)) << "a default becomes a stored value";
    preferences.setOtherAppsRouteOn(false);
    preferences.setOtherAppsRouteOn(true);
    preferences.setExcludedApps({"a"});
    preferences.setExcludedApps({"a"});
    // The callback edits the list in place, and the result is then stored and announced like any
    // other assignment.
    preferences.changeExcludedApps([](Strings& apps) { apps.clear(); });

    // Six assignments give six writes but four announcements: the first true and the second {"a"}
    // change nothing.
    EXPECT_EQ(heard, (std::vector<Property>{Property::otherAppsRouteOn, Property::otherAppsRouteOn,
                                            Property::excludedApps, Property::excludedApps}));
    EXPECT_EQ(store.writeCount(), 6u);
    EXPECT_EQ(store.stored("macAppRouteOn"), SettingsValue(true)) << "off and on again stays stored as true";
    EXPECT_EQ(store.stored("excludedApps"), SettingsValue(Strings{}));
}

class PauseControllerTest : public ::testing::Test {
protected:
    WallTime start_ = WallTime(1'765'000'000s);
    ManualExecutor executor_;
    // Starts at start_, which must therefore be declared before it.
    FakeWallClock clock_{start_};
    InMemorySettingsStore store_;
};

TEST_F(PauseControllerTest, AStoredFutureEndPausesAtOnceAndEndsOnTime) {
    // Stored before the controller is made, because its constructor is what picks up an earlier
    // pause.
    store_.set("pausedUntil", start_ + 10min);
    PauseController pause(executor_, store_, clock_);
    int changes = 0;
    // Attached after construction, so taking up the stored pause is not counted and the single
    // change expected below is its end.
    pause.onChange = [&] { ++changes; };

    EXPECT_TRUE(pause.isPaused());
    // The shared flag has to agree with isPaused() at every step, since its holders do not ask the
    // controller.
    EXPECT_TRUE(pause.flag()->value());
    EXPECT_TRUE(store_.contains("pausedUntil"));

    clock_.advance(10min - 1s);
    executor_.runPending();
    EXPECT_TRUE(pause.isPaused());
    clock_.advance(1s);
    // Advancing the clock only posts the end; it takes effect when the executor runs it.
    executor_.runPending();
    EXPECT_FALSE(pause.isPaused());
    EXPECT_FALSE(pause.flag()->value());
    EXPECT_FALSE(store_.contains("pausedUntil"));
    EXPECT_EQ(changes, 1);
}

TEST_F(PauseControllerTest, APastOrDamagedEndIsRemovedWithoutAChange) {
    // An end equal to the current time is already past. The date given as text has the wrong type
    // and is dropped, not parsed.
    for (const SettingsValue& stored : {SettingsValue(start_ - 1s), SettingsValue(start_),
                                        SettingsValue(Strings{"2030-01-01"}), SettingsValue(true)}) {
        store_.set("pausedUntil", stored);
        PauseController pause(executor_, store_, clock_);
        EXPECT_FALSE(pause.isPaused());
        EXPECT_FALSE(store_.contains("pausedUntil"));
        // No timer may be left behind for an end that was refused.
        EXPECT_EQ(clock_.pendingCount(), 0u);
    }
}

TEST_F(PauseControllerTest, PausingAgainMovesTheEndAndKeepsOneTimer) {
    PauseController pause(executor_, store_, clock_);
    int changes = 0;
    pause.onChange = [&] { ++changes; };
    std::vector<PauseController::Property> heard;
    const Subscription subscription = pause.observe([&](auto property) { heard.push_back(property); });

    pause.pause(3600);
    clock_.advance(30min);
    pause.pause(3600);
    // The first pause would end at 60 minutes. The second starts at 30 and lasts 3600 seconds, so
    // the end moves to 90 and the first timer must be gone.
    EXPECT_EQ(clock_.pendingCount(), 1u);
    EXPECT_EQ(pause.until(), start_ + 90min);
    EXPECT_EQ(store_.date("pausedUntil"), start_ + 90min);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(heard.size(), 2u);

    // Brings the clock to 89 minutes, well past the first end and one minute short of the second.
    clock_.advance(59min);
    executor_.runPending();
    EXPECT_TRUE(pause.isPaused()) << "the first end was cancelled";
    clock_.advance(1min);
    executor_.runPending();
    EXPECT_FALSE(pause.isPaused());
    EXPECT_EQ(changes, 3);
}

TEST_F(PauseControllerTest, StaysPausedUntilTheEndHasRun) {
    PauseController pause(executor_, store_, clock_);
    pause.pause(60);
    clock_.advance(2min);  // due, posted, not yet run
    // The answer follows the controller's state and not a comparison with the clock, so it changes
    // together with the flag and not before it.
    EXPECT_TRUE(pause.isPaused());
    EXPECT_TRUE(pause.flag()->value());
    executor_.runPending();
    EXPECT_FALSE(pause.isPaused());
}

TEST_F(PauseControllerTest, ResumeEndsAtOnceAndAlwaysReportsAChange) {
    PauseController pause(executor_, store_, clock_);
    int changes = 0;
    pause.onChange = [&] { ++changes; };
    // Nothing is paused yet, and still the change is reported.
    pause.resume();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(pause.flag()->value());

    pause.pause(3600);
    pause.resume();
    EXPECT_FALSE(pause.isPaused());
    EXPECT_FALSE(store_.contains("pausedUntil"));
    EXPECT_EQ(clock_.pendingCount(), 0u);
    // Goes past the cancelled end. The count stays at three: the first resume, the pause and the
    // second resume.
    clock_.advance(2h);
    executor_.runPending();
    EXPECT_EQ(changes, 3);
}

TEST(PauseControllerOnTheSystemClock, EndsAtTheInstantAndNotAfterResume) {
    ManualExecutor executor;
    InMemorySettingsStore store;
    PauseController pause(executor, store, systemWallClock());
    int changes = 0;
    pause.onChange = [&] { ++changes; };

    pause.pause(0.2);
    // The pause lasts 200 ms; 60 seconds is only the upper bound for a slow machine.
    EXPECT_TRUE(executor.runUntil([&] { return !pause.isPaused(); }, 60s));
    EXPECT_EQ(changes, 2);

    pause.pause(0.2);
    pause.resume();
    // Waits twice the length of the pause for a fifth change that must not come, so running into
    // the time limit is the expected result.
    EXPECT_FALSE(executor.runUntil([&] { return changes > 4; }, 400ms));
    EXPECT_EQ(changes, 4);
}

}  // namespace
}  // namespace vandrel
