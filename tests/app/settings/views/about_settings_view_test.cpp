/*
 * Drives the About page with mouse clicks and key presses on widgets found by object name, then
 * checks the texts, geometry, dialogs and opened addresses that follow. The fixture builds one
 * SettingsViewModel on first use, over in-memory settings and an executor whose clock moves only
 * when a test advances it. The ports given to that model write into fixture members, so a test can
 * tell how often an effect ran. After an action, a test lets queued events run before it looks at
 * widgets that change or close later. The meta-object code of the URL recorder comes from the .moc
 * file included at the end.
 */
#include "app/settings/views/about_settings_view.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include "design/widgets/settings_group.h"
#include "platform/async/manual_executor.h"
#include "platform/settings/in_memory_settings_store.h"
#include "settings_view_support.h"
#include "tests/support/looks.h"
#include "tests/support/named_child.h"
#include "tests/support/next_turn.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::namedChild;

QPushButton* button(const QWidget& view, const char* name) { return namedChild<QPushButton>(view, name); }

// The sheet or alert the page has open over its window, or null.
template <class Dialog>
Dialog* openOver(const QWidget& view, const char* name) {
    // findChild searches the whole tree below the window and finds hidden children too. A null
    // result therefore means that the dialog is gone from the tree, not merely closed and hidden.
    return view.window()->findChild<Dialog*>(QString::fromLatin1(name));
}

// Records the addresses QDesktopServices is asked to open.
class UrlRecorder : public QObject {
public:
    // The registration is process-wide: while it stands, https addresses passed to
    // QDesktopServices come to record() and no browser opens.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "record"); }
    // Gives https back to the default handling, so that later tests in the same process are not
    // affected.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QStringList opened;

    // Found by name through the meta-object system.
    Q_INVOKABLE void record(const QUrl& url) { opened << url.toString(); }

private:
    Q_OBJECT
};

// Members are destroyed in reverse order, so model_ goes before the executor, preferences, browser
// status, update controller and accessibility objects it was built on. Keep it declared below
// them.
class AboutViewTest : public ::testing::Test {
protected:
    // Builds the model on the first call and returns that same one afterwards. The port lambdas
    // read the fixture at the moment they are called, so a test may still change notices_ until
    // the page asks for it.
    SettingsViewModel& model() {
        if (!model_) {
            // Must be filled before the model is made, because the constructor call below
            // dereferences it.
            browsers_ = testing::noBrowsers(preferences_, folder_.path());
            ports_.copyText = [this](const std::string& text) { clipboard_.push_back(text); };
            ports_.readNotices = [this] {
                ++noticeReads_;
                return notices_;
            };
            // Shares its counter with quit below, so a complete removal adds 2: one for the login
            // item and one for quitting.
            ports_.setLaunchAtLogin = [this](bool) {
                ++removalSteps_;
                return std::error_code();
            };
            model_ = std::make_unique<SettingsViewModel>(executor_, preferences_, *browsers_, updates_, access_,
                                                         ports_);
            model_->quit = [this] { ++removalSteps_; };
        }
        return *model_;
    }
    // Each call gives a new page over the same model, so what the model remembers carries over
    // from one page to the next. The page is shown at a fixed size because the tests measure and
    // click real geometry.
    std::unique_ptr<AboutSettingsView> makeView(const std::string& domain = "vandrel.example.com") {
        auto view = std::make_unique<AboutSettingsView>(model(), domain);
        view->resize(560, 460);
        view->show();
        return view;
    }

    testing::TempFolder folder_;
    ManualExecutor executor_;
    InMemorySettingsStore store_;
    Preferences preferences_{store_};
    // Only the version is filled in, which is what makes the page print "(?)" after it.
    SettingsViewModel::Ports ports_ = [] {
        SettingsViewModel::Ports ports;
        ports.appVersion = "1.0";
        return ports;
    }();
    std::unique_ptr<BrowserStatus> browsers_;
    UpdateController updates_{executor_, nullptr, [] { return true; }};
    AccessibilityAccess access_{preferences_, {}};
    std::unique_ptr<SettingsViewModel> model_;
    std::vector<std::string> clipboard_;
    // An empty optional is how the port reports that the notices could not be read.
    std::optional<std::string> notices_ = std::string("libfoo: MIT licence\n");
    int noticeReads_ = 0;
    int removalSteps_ = 0;
};

TEST_F(AboutViewTest, AMissingBuildReadsAsAQuestionMark) {
    auto view = makeView();
    EXPECT_EQ(namedChild<QLabel>(*view, "version")->text(), QStringLiteral("Version 1.0 (?)"));
    const auto* identity = view->findChild<QFrame*>(QStringLiteral("identity"));
    ASSERT_NE(identity, nullptr);
    EXPECT_EQ(identity->accessibleName(), QStringLiteral("Vandrel Version 1.0 (?)"));
    testing::saveScreenshot(*view, "about");
}

// The bordered buttons leave their titles room on both sides, at any font.
TEST_F(AboutViewTest, ButtonsGiveTheirTitlesRoom) {
    for (const testing::Look& look : testing::allLooks) {
        // Declared before the view, so the look is in place while the page is built and the page
        // is destroyed before the scope ends.
        const testing::LookScope scope(look);
        auto view = makeView();
        QApplication::processEvents();
        testing::saveScreenshot(*view, std::string("about-") + look.name);
        int bordered = 0;
        for (QPushButton* button : view->findChildren<QPushButton*>()) {
            // Flat buttons draw no frame, so the rule about room beside the title does not apply
            // to them.
            if (button->isFlat()) continue;
            ++bordered;
            const int title = button->fontMetrics().horizontalAdvance(button->text());
            // Asks for 12 pixels on each side: a title 90 pixels wide needs a button of at least
            // 114.
            EXPECT_GE(button->width() - title, 2 * 12) << button->text().toStdString() << " " << look.name;
        }
        // Keeps the loop from passing without having measured anything, and notices when a
        // bordered button is added or lost.
        EXPECT_EQ(bordered, 3);
    }
}

TEST_F(AboutViewTest, CopyDiagnosticsShowsCopiedWithItsCheckMarkForTwoSeconds) {
    auto view = makeView();
    QApplication::processEvents();
    // Taken after the events have run, so the layout has settled and the later comparison is fair.
    const QRect before = button(*view, "copyDiagnostics")->geometry();
    QTest::mouseClick(button(*view, "copyDiagnostics"), Qt::LeftButton);
    EXPECT_EQ(clipboard_.size(), 1u);
    testing::nextTurn();
    EXPECT_EQ(button(*view, "copyDiagnostics")->text(), QStringLiteral("Copied"));
    EXPECT_FALSE(button(*view, "copyDiagnostics")->icon().isNull());
    QApplication::processEvents();
    EXPECT_EQ(button(*view, "copyDiagnostics")->geometry(), before) << "the row keeps its place";
    testing::saveScreenshot(*view, "about-copied");
    // Stops one millisecond short of two seconds, where "Copied" must still stand; the next
    // advance reaches 2000 ms exactly and must bring the title back.
    executor_.advance(1999ms);
    testing::nextTurn();
    EXPECT_EQ(button(*view, "copyDiagnostics")->text(), QStringLiteral("Copied"));
    executor_.advance(1ms);
    testing::nextTurn();
    EXPECT_EQ(button(*view, "copyDiagnostics")->text(), QStringLiteral("Copy Diagnostics"));
    EXPECT_TRUE(button(*view, "copyDiagnostics")->icon().isNull());
}

TEST_F(AboutViewTest, CancelInTheRemovalAlertTouchesNothingAndRemoveRuns) {
    auto view = makeView();
    QTest::mouseClick(button(*view, "removeVandrel"), Qt::LeftButton);
    QMessageBox* alert = openOver<QMessageBox>(*view, "removalAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Remove Vandrel?"));
    EXPECT_EQ(alert->text(), QStringLiteral("Remove Vandrel?"));
    // QMessageBox guesses the format by default, so text that looks like markup would be rendered
    // as such; plain text shows it literally.
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->informativeText().toStdString(), model().removalMessage());
    testing::saveScreenshot(*alert, "about-removal-alert");
    // Not a column of a few words under the short title: the message reads in a few lines.
    auto* message = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(message, nullptr);
    // Wraps the text at the label's real width in a rectangle too tall to limit it, then turns the
    // height into a line count. With a line spacing of 17, heights from 51 to 67 count as 3 and
    // pass, while 68 counts as 4 and fails.
    const QRect wrapped = message->fontMetrics().boundingRect(QRect(0, 0, message->width(), 10000), Qt::TextWordWrap,
                                                              message->text());
    EXPECT_LE(wrapped.height() / message->fontMetrics().lineSpacing(), 3) << alert->width();
    EXPECT_GE(alert->width(), alertWidth(alert->windowTitle()));
    // Escape takes the cancel path: the alert must vanish and neither removal step may have run.
    QTest::keyClick(alert, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(openOver<QMessageBox>(*view, "removalAlert"), nullptr);
    EXPECT_EQ(removalSteps_, 0);

    QTest::mouseClick(button(*view, "removeVandrel"), Qt::LeftButton);
    // Looked up afresh, since the first alert is gone and its pointer must not be used again.
    ASSERT_NE(openOver<QMessageBox>(*view, "removalAlert"), nullptr);
    QPushButton* remove = nullptr;
    for (auto* button : openOver<QMessageBox>(*view, "removalAlert")->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Remove")) remove = button;
    }
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(removalSteps_, 2) << "the login item, then quit";
}

TEST_F(AboutViewTest, NoticesAreReadOnceAndTheSheetClosesWithDoneOrReturn) {
    auto view = makeView();
    QTest::mouseClick(button(*view, "notices"), Qt::LeftButton);
    QDialog* sheet = openOver<QDialog>(*view, "noticesSheet");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->findChild<QPlainTextEdit*>()->toPlainText(), QStringLiteral("libfoo: MIT licence\n"));
    testing::saveScreenshot(*sheet, "about-notices");
    QPushButton* done = sheet->findChild<QPushButton*>();
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QStringLiteral("Done"));
    QTest::mouseClick(done, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(openOver<QDialog>(*view, "noticesSheet"), nullptr);

    QTest::mouseClick(button(*view, "notices"), Qt::LeftButton);
    ASSERT_NE(openOver<QDialog>(*view, "noticesSheet"), nullptr);
    // Sent to the sheet itself, not to the button. A QDialog answers Return by clicking its
    // default button, so this checks that Done has that role.
    QTest::keyClick(openOver<QDialog>(*view, "noticesSheet"), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(openOver<QDialog>(*view, "noticesSheet"), nullptr);
    // The sheet was opened twice but the port was called once, so the second opening used the text
    // kept from the first.
    EXPECT_EQ(noticeReads_, 1);
}

TEST_F(AboutViewTest, AMissingNoticesFileGivesTheSentenceAndIsNotRetried) {
    // Cleared before the page opens the sheet, so the one read that happens is the failing one.
    notices_.reset();
    auto view = makeView();
    QTest::mouseClick(button(*view, "notices"), Qt::LeftButton);
    ASSERT_NE(openOver<QDialog>(*view, "noticesSheet"), nullptr);
    EXPECT_EQ(openOver<QDialog>(*view, "noticesSheet")->findChild<QPlainTextEdit*>()->toPlainText(),
              QStringLiteral("The open-source notices couldn't be loaded."));
    openOver<QDialog>(*view, "noticesSheet")->accept();
    QApplication::processEvents();
    QTest::mouseClick(button(*view, "notices"), Qt::LeftButton);
    // A failed read is remembered just like a successful one: the second click does not call the
    // port again.
    EXPECT_EQ(noticeReads_, 1);
}

TEST_F(AboutViewTest, TheLinksOpenTheSupportPagesOrAreHidden) {
    UrlRecorder recorder;
    auto view = makeView();
    const char* const links[] = {"changelogLink", "supportLink", "privacyLink"};
    // Starts below zero so that a first link at y = 0 still counts as lower than the one before.
    int above = -1;
    for (const char* name : links) {
        QPushButton* link = button(*view, name);
        ASSERT_NE(link, nullptr);
        EXPECT_GT(link->y(), above) << name << " is shown in order";
        above = link->y();
        QTest::mouseClick(link, Qt::LeftButton);
    }
    EXPECT_EQ(recorder.opened, (QStringList{QStringLiteral("https://vandrel.example.com/changelog"),
                                            QStringLiteral("https://vandrel.example.com/support"),
                                            QStringLiteral("https://vandrel.example.com/privacy")}));
    // Neither is a bare host name: one carries a path, the other a space. The link buttons must
    // then not exist at all, which is stricter than being invisible.
    for (const char* domain : {"example.com/x", "a b"}) {
        auto hidden = makeView(domain);
        for (const char* name : links) EXPECT_EQ(hidden->findChild<QPushButton*>(name), nullptr) << domain;
    }
}

}  // namespace
}  // namespace vandrel

#include "about_settings_view_test.moc"
