/*
 * Checks the General page from both directions: clicks on its switches must reach the ports,
 * updater and preferences, and changes reported from outside must reach its widgets. The fixture
 * scripts the autostart entry through a few members and replaces the updater with a fake. A change
 * in the updater arrives in two steps, first through the manual executor with runPending() and
 * then through the event loop with nextTurn(), so tests run both in that order before looking at
 * the page.
 */
#include "app/settings/views/general_settings_view.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/async/manual_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "settings_view_support.h"
#include "tests/support/dark_palette.h"
#include "tests/support/named_child.h"
#include "tests/support/next_turn.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using testing::namedChild;

// Stands in for the real updater: it counts checks, stores the automatic flag and lets a test
// report at will whether a check is possible.
class FakeUpdater final : public Updater {
public:
    void start() override {}
    void checkForUpdates() override { ++checks; }
    bool automaticallyChecks() const override { return automatic; }
    void setAutomaticallyChecks(bool on) override { automatic = on; }
    void observeCanCheck(std::function<void(bool)> report) override {
        // Stored first and called through the member, because the parameter may be empty after the
        // move. The immediate false means that checking starts out as not possible.
        canCheckReport = std::move(report);
        canCheckReport(false);
    }
    int checks = 0;
    bool automatic = false;
    std::function<void(bool)> canCheckReport;
};

class GeneralViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The updater is started and its pending work run before the model and page exist, so both
        // begin from a settled state.
        updates_.start();
        executor_.runPending();
        browsers_ = testing::noBrowsers(preferences_, folder_.path());
        SettingsViewModel::Ports ports;
        ports.appVersion = "1.0";
        ports.loginStatus = [this] { return status_; };
        ports.setLaunchAtLogin = [this](bool on) {
            // A refusal returns before status_ is touched, so the next status read still says
            // notRegistered.
            if (refuses_) return std::make_error_code(std::errc::permission_denied);
            // Switching on yields whatever onStatus_ holds, which lets a test choose between
            // enabled and requiresApproval.
            status_ = on ? onStatus_ : AutostartEntry::Status::notRegistered;
            return std::error_code();
        };
        model_ = std::make_unique<SettingsViewModel>(executor_, preferences_, *browsers_, updates_, access_, ports);
        model_->updateTaskbarPresence = [this] { ++presenceUpdates_; };
        view_ = std::make_unique<GeneralSettingsView>(*model_);
        view_->resize(560, 380);
        view_->show();
    }

    testing::TempFolder folder_;
    ManualExecutor executor_;
    InMemorySettingsStore store_;
    Preferences preferences_{store_};
    // Shared with the controller, so a test can go on steering the fake after handing it over.
    std::shared_ptr<FakeUpdater> updater_ = std::make_shared<FakeUpdater>();
    UpdateController updates_{executor_, updater_, [] { return true; }};
    std::unique_ptr<BrowserStatus> browsers_;
    AccessibilityAccess access_{preferences_, {}};
    DesktopSession session_{SessionFacts{}, true};  // before the model, which observes it
    std::unique_ptr<SettingsViewModel> model_;
    // Declared after model_ so that it is destroyed first, as it was built on a reference to the
    // model.
    std::unique_ptr<GeneralSettingsView> view_;
    AutostartEntry::Status status_ = AutostartEntry::Status::notRegistered;
    AutostartEntry::Status onStatus_ = AutostartEntry::Status::enabled;
    bool refuses_ = false;
    int presenceUpdates_ = 0;
};

TEST_F(GeneralViewTest, ARefusedAutostartEntryFlipsTheSwitchBack) {
    refuses_ = true;
    namedChild<QCheckBox>(*view_, "launchAtLogin")->click();
    // The click itself had checked the box; it is unchecked again because the port refused.
    EXPECT_FALSE(namedChild<QCheckBox>(*view_, "launchAtLogin")->isChecked());
    refuses_ = false;
    namedChild<QCheckBox>(*view_, "launchAtLogin")->click();
    EXPECT_TRUE(namedChild<QCheckBox>(*view_, "launchAtLogin")->isChecked());
    testing::saveScreenshot(*view_, "general");
}

TEST_F(GeneralViewTest, TheApprovalRowShowsUntilAnActivationReRead) {
    onStatus_ = AutostartEntry::Status::requiresApproval;
    namedChild<QCheckBox>(*view_, "launchAtLogin")->click();
    EXPECT_TRUE(namedChild<QCheckBox>(*view_, "launchAtLogin")->isChecked());
    EXPECT_TRUE(namedChild<QWidget>(*view_, "loginApproval")->isVisible());
    testing::saveScreenshot(*view_, "general-approval");
    // Changes the status without telling the model, as when the approval is given elsewhere.
    // Nothing on the page moves until the status is read again.
    status_ = AutostartEntry::Status::enabled;
    // Emitted by hand to play the user's return to the program, so the test does not depend on the
    // window system activating it.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
    testing::nextTurn();
    EXPECT_FALSE(namedChild<QWidget>(*view_, "loginApproval")->isVisible());
    EXPECT_TRUE(namedChild<QCheckBox>(*view_, "launchAtLogin")->isChecked());
}

TEST_F(GeneralViewTest, CheckForUpdatesFollowsCanCheckLive) {
    // Disabled because of the false that the fake reports as soon as it is observed.
    EXPECT_FALSE(namedChild<QPushButton>(*view_, "checkForUpdates")->isEnabled());
    updater_->canCheckReport(true);
    executor_.runPending();
    testing::nextTurn();
    EXPECT_TRUE(namedChild<QPushButton>(*view_, "checkForUpdates")->isEnabled());
    QTest::mouseClick(namedChild<QPushButton>(*view_, "checkForUpdates"), Qt::LeftButton);
    EXPECT_EQ(updater_->checks, 1);
    updater_->canCheckReport(false);
    executor_.runPending();
    testing::nextTurn();
    EXPECT_FALSE(namedChild<QPushButton>(*view_, "checkForUpdates")->isEnabled());
}

TEST_F(GeneralViewTest, WithAnUpdaterTheAutomaticSwitchIsUsable) {
    EXPECT_TRUE(namedChild<QCheckBox>(*view_, "checkAutomatically")->isEnabled());
    // The fake starts with automatic checks off, so one click must turn them on.
    namedChild<QCheckBox>(*view_, "checkAutomatically")->click();
    EXPECT_TRUE(updater_->automatic);
}

// The package manager updates the program: nothing checks, so neither control is usable, and both say why.
TEST_F(GeneralViewTest, WithoutAnUpdaterTheAutomaticSwitchIsDisabledForTheSameReasonAsTheCheck) {
    // The fixture's page has an updater, so this case needs its own controller, model and page,
    // declared so that each outlives what is built on it.
    UpdateController noUpdater(executor_, nullptr, [] { return true; });
    SettingsViewModel::Ports ports;
    ports.appVersion = "1.0";
    SettingsViewModel model(executor_, preferences_, *browsers_, noUpdater, access_, ports);
    GeneralSettingsView view(model);
    view.resize(560, 380);
    view.show();
    EXPECT_FALSE(namedChild<QCheckBox>(view, "checkAutomatically")->isEnabled());
    EXPECT_FALSE(namedChild<QPushButton>(view, "checkForUpdates")->isEnabled());
    // Needed beside the comparison below, since two empty tooltips would be equal as well.
    EXPECT_FALSE(namedChild<QCheckBox>(view, "checkAutomatically")->toolTip().isEmpty());
    EXPECT_EQ(namedChild<QCheckBox>(view, "checkAutomatically")->toolTip(),
              namedChild<QPushButton>(view, "checkForUpdates")->toolTip());
    testing::saveScreenshot(view, "general-no-updater");
}

// With no tray on the desktop the icon switch would promise an icon nobody sees: the page says so,
// and stops saying it once a tray host appears.
TEST_F(GeneralViewTest, TheNoTrayNoteFollowsTheTrayHost) {
    // The session starts with a tray host, so the note is hidden at first.
    model_->setSession(session_);
    EXPECT_FALSE(namedChild<QLabel>(*view_, "noTrayNote")->isVisible());
    session_.setHasTrayHost(false);
    testing::nextTurn();
    EXPECT_TRUE(namedChild<QLabel>(*view_, "noTrayNote")->isVisible());
    EXPECT_FALSE(namedChild<QLabel>(*view_, "noTrayNote")->text().isEmpty());
    testing::saveScreenshot(*view_, "general-no-tray");
    {
        // The palette belongs to the whole application, so it is kept here and put back at the end
        // of the block. The checks in between are EXPECTs, which do not leave the test early and
        // skip that step.
        const QPalette light = QApplication::palette();
        QApplication::setPalette(testing::darkPalette());
        GeneralSettingsView dark(*model_);
        dark.resize(560, 420);
        dark.show();
        // This page was made while the tray was already missing, so the note must be right from
        // the start and not only after a change.
        EXPECT_TRUE(namedChild<QLabel>(dark, "noTrayNote")->isVisible());
        testing::saveScreenshot(dark, "general-no-tray-dark");
        QApplication::setPalette(light);
    }
    session_.setHasTrayHost(true);
    testing::nextTurn();
    EXPECT_FALSE(namedChild<QLabel>(*view_, "noTrayNote")->isVisible());
}

TEST_F(GeneralViewTest, TheTaskbarSwitchWritesThePreferenceAndAppliesThePresence) {
    namedChild<QCheckBox>(*view_, "taskbarSwitch")->click();
    // The entry is shown by default, so a single click switches it off; the presence must be
    // applied once, not only stored.
    EXPECT_FALSE(preferences_.showsTaskbarEntry());
    EXPECT_EQ(presenceUpdates_, 1);
    namedChild<QCheckBox>(*view_, "menuIconSwitch")->click();
    EXPECT_FALSE(preferences_.showsTrayIcon());
}

}  // namespace
}  // namespace vandrel
