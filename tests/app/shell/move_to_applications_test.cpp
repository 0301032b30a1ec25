/*
 * Runs moveToApplicationsIfNeeded against a fake ApplicationMover whose callbacks give preset
 * answers and append their names to one list, so a test checks which steps ran and in what order.
 * A refusal is kept in Preferences over an in-memory settings store, which lets a second call in
 * the same test see it. The closing test covers the bundle's version and support domain instead.
 */
#include "app/shell/move_to_applications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/state/bundle_info.h"
#include "platform/settings/in_memory_settings_store.h"

namespace vandrel {
namespace {

using Steps = std::vector<std::string>;

// A mover whose every step is recorded; the answers are the test's.
struct RecordingMover {
    bool installed = false;
    bool hidden = false;
    bool moveChosen = true;
    bool moves = true;
    bool relaunches = true;
    Steps steps;

    // Set moveChosen, moves and relaunches before calling this: their values are copied into the
    // callbacks here, while installed and hidden are read at each call. The callbacks point back
    // to this object, so the mover must not outlive it.
    ApplicationMover mover() {
        auto step = [this](std::string name, bool answer) {
            return [this, name, answer] {
                steps.push_back(name);
                return answer;
            };
        };
        return ApplicationMover{
            .isInApplicationsFolder = [this] { return installed; },
            .isHidden = [this] { return hidden; },
            .askToMove = step("ask", moveChosen),
            .move = step("move", moves),
            .relaunch = step("relaunch", relaunches),
            .trashOldCopy = [this] { steps.push_back("trash"); },
            .showMoveFailed = [this] { steps.push_back("failed"); },
        };
    }
};

class MoveToApplicationsTest : public ::testing::Test {
protected:
    // Must stay declared before preferences_, which is constructed from it.
    InMemorySettingsStore store_;
    Preferences preferences_{store_};
    RecordingMover fake_;
};

TEST_F(MoveToApplicationsTest, AMoveRelaunchesFirstAndTrashesTheOldCopyAfter) {
    EXPECT_TRUE(moveToApplicationsIfNeeded(preferences_, fake_.mover()));
    EXPECT_EQ(fake_.steps, (Steps{"ask", "move", "relaunch", "trash"}));
}

TEST_F(MoveToApplicationsTest, NotNowIsNeverAskedAgain) {
    fake_.moveChosen = false;
    EXPECT_FALSE(moveToApplicationsIfNeeded(preferences_, fake_.mover()));
    EXPECT_TRUE(preferences_.declinedMoveToApplications());
    EXPECT_FALSE(moveToApplicationsIfNeeded(preferences_, fake_.mover()));
    // Both calls append to the same list, so a single "ask" shows that the second one stopped at
    // the stored refusal.
    EXPECT_EQ(fake_.steps, (Steps{"ask"}));
}

TEST_F(MoveToApplicationsTest, AFailedMoveIsShownAndAskedAgainNextTime) {
    fake_.moves = false;
    EXPECT_FALSE(moveToApplicationsIfNeeded(preferences_, fake_.mover()));
    EXPECT_FALSE(preferences_.declinedMoveToApplications());
    EXPECT_EQ(fake_.steps, (Steps{"ask", "move", "failed"}));
}

TEST_F(MoveToApplicationsTest, AFailedRelaunchNeverTrashesTheRunningCopy) {
    fake_.relaunches = false;
    EXPECT_FALSE(moveToApplicationsIfNeeded(preferences_, fake_.mover()));
    // The exact list also shows that no failure notice follows here, unlike after a failed move.
    EXPECT_EQ(fake_.steps, (Steps{"ask", "move", "relaunch"}));
}

TEST_F(MoveToApplicationsTest, InstalledOrHiddenAsksNothing) {
    fake_.installed = true;
    EXPECT_FALSE(moveToApplicationsIfNeeded(preferences_, fake_.mover()));
    // Cleared so that hidden alone has to stop the second call.
    fake_.installed = false;
    fake_.hidden = true;
    EXPECT_FALSE(moveToApplicationsIfNeeded(preferences_, fake_.mover()));
    EXPECT_TRUE(fake_.steps.empty());
    EXPECT_FALSE(preferences_.declinedMoveToApplications());
}

TEST_F(MoveToApplicationsTest, ThisSystemAsksNothingAndStoresNothing) {
    EXPECT_FALSE(moveToApplicationsIfNeeded(preferences_, ApplicationMover::onThisSystem()));
    EXPECT_EQ(store_.writeCount(), 0u);
}

TEST(BundleInfo, VersionsComeFromTheBuildAndTheDomainFallsBackToTheBuiltInOne) {
    EXPECT_FALSE(bundleInfo().version.empty());
    EXPECT_FALSE(bundleInfo().buildNumber.empty());
    EXPECT_EQ(supportDomainFrom(" help.example.org/x "), " help.example.org/x ") << "used unchanged";
    EXPECT_EQ(supportDomainFrom(std::nullopt), "vandrel.app");
    // Compared with the fallback function rather than a literal, so it holds whether or not the
    // build sets a domain.
    EXPECT_EQ(supportDomain(), supportDomainFrom(bundleInfo().supportDomain));
}

}  // namespace
}  // namespace vandrel
