/*
 * Drives an UpdateController against a fake that records calls and an executor that runs queued
 * work only when told to, so each test decides when a report reaches the controller. The fake
 * keeps the controller's report callback, which a test can then call from another thread or just
 * before destroying the controller. The last test passes a null updater, where the controller has
 * to hold the setting itself.
 */
#include "app/state/update_controller.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/async/manual_executor.h"

namespace vandrel {
namespace {

class FakeUpdater final : public Updater {
public:
    void start() override { ++starts; }
    void checkForUpdates() override { ++checks; }
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override {
        automatic = on;
        ++automaticWrites;
    }
    // Reports false before returning, so the controller gets its first report while it is still
    // being built. The callback is kept so that a test can send later reports itself.
    void observeCanCheck(std::function<void(bool)> report) override {
        canCheckReport = std::move(report);
        canCheckReport(false);
    }

    int starts = 0;
    int checks = 0;
    bool automatic = false;
    // Counts writes, not values, so writing back the same setting still shows.
    int automaticWrites = 0;
    std::function<void(bool)> canCheckReport;
};

using Property = UpdateController::Property;

class UpdateControllerTest : public ::testing::Test {
protected:
    ManualExecutor executor_;
    std::shared_ptr<FakeUpdater> updater_ = std::make_shared<FakeUpdater>();
    // The tests' lambdas read this at each call, so a test can flip it after the controller is
    // built.
    bool active_ = false;
};

TEST_F(UpdateControllerTest, MirrorsTheUpdaterAndWritesBackOnlyADifference) {
    updater_->automatic = true;
    UpdateController updates(executor_, updater_, [&] { return active_; });
    EXPECT_TRUE(updates.automaticallyChecks());
    EXPECT_EQ(updater_->automaticWrites, 0) << "the updater's own setting is not written back";
    EXPECT_EQ(updates.unavailableReason(), std::nullopt);

    // Equal to the mirrored true, so nothing is written; the false that follows differs and makes
    // the one write.
    updates.setAutomaticallyChecks(true);
    EXPECT_EQ(updater_->automaticWrites, 0);
    updates.setAutomaticallyChecks(false);
    EXPECT_EQ(updater_->automaticWrites, 1);
    EXPECT_FALSE(updater_->automatic);

    // Joining first rules out a race: canCheck() is still false because the report waits in the
    // executor, not because the thread is late.
    std::thread([&] { updater_->canCheckReport(true); }).join();
    EXPECT_FALSE(updates.canCheck()) << "reports arrive on the main executor";
    executor_.runPending();
    EXPECT_TRUE(updates.canCheck());

    updates.start();
    updates.checkForUpdates();
    EXPECT_EQ(updater_->starts, 1);
    EXPECT_EQ(updater_->checks, 1);
}

TEST_F(UpdateControllerTest, AnUpdateFoundInTheBackgroundIsOfferedOnlyWhileInactive) {
    UpdateController updates(executor_, updater_, [&] { return active_; });
    std::vector<Property> heard;
    const Subscription subscription = updates.observe([&](Property property) { heard.push_back(property); });
    EXPECT_TRUE(updates.supportsGentleScheduledUpdateReminders());

    EXPECT_FALSE(updates.shouldHandleShowingScheduledUpdate());
    updates.willHandleShowingUpdate(false, "1.4");
    EXPECT_EQ(updates.availableVersion(), "1.4");
    updates.didGiveUserAttentionToUpdate();
    EXPECT_EQ(updates.availableVersion(), std::nullopt);

    active_ = true;
    EXPECT_TRUE(updates.shouldHandleShowingScheduledUpdate());
    updates.willHandleShowingUpdate(true, "1.5");
    EXPECT_EQ(updates.availableVersion(), std::nullopt);

    updates.willHandleShowingUpdate(false, "1.6");
    updates.willFinishUpdateSession();
    EXPECT_EQ(updates.availableVersion(), std::nullopt);
    // The four are 1.4 set, 1.4 cleared, 1.6 set and 1.6 cleared. The call with true and 1.5
    // leaves the version at nullopt, so observers hear nothing.
    EXPECT_EQ(heard, std::vector<Property>(4, Property::availableVersion));
}

TEST_F(UpdateControllerTest, AReportAfterTheControllerIsGoneDoesNothing) {
    auto updates = std::make_unique<UpdateController>(executor_, updater_, [] { return false; });
    // Queued while the controller lives, run after it is gone: the queued work must not touch the
    // destroyed object. There is no expectation to check; the test passes if runPending() returns
    // normally.
    updater_->canCheckReport(true);
    updates.reset();
    executor_.runPending();
}

TEST(UpdateControllerWithoutUpdater, OnlyRemembersTheSwitchAndSaysWhy) {
    ManualExecutor executor;
    UpdateController updates(executor, nullptr, [] { return true; });
    EXPECT_EQ(updates.controller(), nullptr);
    EXPECT_FALSE(updates.canCheck());
    EXPECT_FALSE(updates.automaticallyChecks());
    updates.setAutomaticallyChecks(true);
    EXPECT_TRUE(updates.automaticallyChecks());
    // With no updater to forward to, both calls must simply return.
    updates.start();
    updates.checkForUpdates();
    EXPECT_EQ(updates.unavailableReason(), "Updates come from your system's package manager.");
}

}  // namespace
}  // namespace vandrel
