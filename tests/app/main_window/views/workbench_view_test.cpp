// The Fix files page offscreen, over the real workbench and bar models with the
// fake renderer writing real result files.
#include "app/main_window/views/workbench_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include "design/widgets/drag_handle.h"
#include "design/widgets/widget_support.h"
#include "bar/views/bar_view.h"
#include "bar/views/chip_button.h"
#include "design/design_color.h"
#include "platform/announcer/recording_announcer.h"
#include "tests/app/main_window/views/main_window_views_fixture.h"
#include "tests/app/main_window/views/notice_reading.h"
#include "tests/support/cut_texts.h"
#include "tests/support/drawn_contrast.h"
#include "tests/support/looks.h"
#include "tests/support/named_child.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::namedChild;

// Puts a WorkbenchView on the inherited workbench and drives it with clicks, keys and hand-built
// drag events, or by changing the model directly, then reads the widgets back by object name. A
// test usually makes the view with page() and fills it with addSettled() or drop(). The view
// follows the model through the event loop, so processEvents() has to run between a model change
// and a look at the widgets. finish() goes further and lets the bar make its results, which Copy,
// Save and the drag handle need before they are enabled.
class WorkbenchViewTest : public testing::MainWindowViewsTest {
protected:
    // A new view is made on the same workbench with every call, so files or notices left by an
    // earlier round of a loop show up in the next page unless the test clears them. Events are
    // processed after show() so that sizes and visibility can be read straight away.
    WorkbenchView& page(int width = 900, int height = 620) {
        WorkbenchView& view = make<WorkbenchView>(*workbench);
        view.resize(width, height);
        view.show();
        processEvents();
        return view;
    }

    // Adds photos that carry a location and returns with their results ready. Tests that need the
    // page while it is still working call workbench->add() themselves and leave out finish(). The
    // paths come back in the order of the names, so a caller can remove the same files later.
    std::vector<fs::path> addSettled(std::vector<std::string> names) {
        std::vector<fs::path> files;
        for (const auto& name : names) files.push_back(photo(name, /*hasLocation=*/true));
        workbench->add(files);
        finish();
        return files;
    }

    // The caller owns the returned object. Qt's drag events only point at their mime data, so it
    // must outlive the events built on it.
    static QMimeData* urlsOf(const QList<QUrl>& urls) {
        auto* data = new QMimeData;
        data->setUrls(urls);
        return data;
    }

    // A drag that enters the page and drops `urls` on it; whether the page took it.
    static bool drop(WorkbenchView& view, const QList<QUrl>& urls) {
        // Held until the function returns, because the enter and the drop both point at this one
        // object.
        std::unique_ptr<QMimeData> data(urlsOf(urls));
        const QPoint middle = view.rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        // A widget that refuses the enter is sent no drop by Qt, so the simulated drag ends here
        // too and counts as not taken.
        if (!enter.isAccepted()) return false;
        // An EXPECT and not an ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function returning bool.
        EXPECT_TRUE(view.isTargeted());
        QDropEvent dropped(QPointF(middle), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &dropped);
        processEvents();
        // Qt creates drop events as ignored, so an accepted one means that the page took it.
        return dropped.isAccepted();
    }

    // Works for folders as well as files. fromLocalFile() takes the path literally, so a character
    // such as # in a name is not read as the start of a URL fragment.
    static QUrl fileUrl(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }
};

TEST_F(WorkbenchViewTest, TheEmptyStateGivesWayToTheBarTheListAndTheBottomRow) {
    WorkbenchView& view = page();
    EXPECT_FALSE(view.showsFiles());
    EXPECT_EQ(namedChild<WorkbenchEmptyState>(view, "emptyState")->accessibleName(), "Drop area");
    EXPECT_EQ(namedChild<QPushButton>(view, "chooseFiles")->accessibleName(), "Choose files");
    namedChild<QPushButton>(view, "chooseFiles")->click();
    // Stops the test if the click opened no chooser, since panels.files[0] is read next.
    ASSERT_EQ(panels.files.size(), 1u);
    EXPECT_EQ(panels.files[0].message, "Choose images or PDFs");
    panels.files[0].answer({});
    processEvents();
    EXPECT_FALSE(view.showsFiles()) << "a cancelled chooser adds nothing";
    view.grab().save(artifact("workbench_empty.png"));

    addSettled({"beach.jpg", "harbour.jpg"});
    ASSERT_TRUE(view.showsFiles());
    EXPECT_EQ(namedChild<QLabel>(view, "fileCount")->text(), "2 files");
    EXPECT_EQ(namedChild<WorkbenchFileList>(view, "fileList")->shownNames(), (QStringList{"beach.jpg", "harbour.jpg"}));
    const auto removers = namedChild<WorkbenchFileList>(view, "fileList")->removeButtons();
    ASSERT_EQ(removers.size(), 2u);
    ASSERT_NE(removers[0], nullptr);
    EXPECT_EQ(removers[0]->accessibleName(), "Remove beach.jpg");
    EXPECT_EQ(removers[0]->toolTip(), "Remove from the list");
    // Dividers stand between rows, one fewer than the rows: two files give 1 here, and the single
    // file left further down gives 0.
    EXPECT_EQ(namedChild<WorkbenchFileList>(view, "fileList")->dividerCount(), 1);
    EXPECT_EQ(namedChild<QPushButton>(view, "save")->text(), "Save All…");
    EXPECT_EQ(namedChild<QPushButton>(view, "save")->accessibleName(), "Save all files");
    EXPECT_EQ(namedChild<DragHandle>(view, "dragHandle")->count(), 2);
    EXPECT_TRUE(view.grab().save(artifact("workbench_two_files.png")));

    // The removal rebuilds what the list shows, so the buttons are fetched again afterwards and
    // the pointers in removers are not used any more.
    removers[0]->click();
    finish();
    EXPECT_EQ(namedChild<QLabel>(view, "fileCount")->text(), "1 file");
    // The list gives one entry per row, and null for a row without a button. A file alone on the
    // page has no Remove of its own and goes by Clear.
    EXPECT_EQ(namedChild<WorkbenchFileList>(view, "fileList")->removeButtons(), std::vector<QAbstractButton*>{nullptr});
    EXPECT_EQ(namedChild<WorkbenchFileList>(view, "fileList")->dividerCount(), 0);
    EXPECT_EQ(namedChild<QPushButton>(view, "save")->text(), "Save…");
    EXPECT_EQ(namedChild<QPushButton>(view, "save")->accessibleName(), "Save file");

    // Set just before Clear so that there is a notice for it to take away.
    workbench->setNotice("Earlier notice");
    namedChild<QPushButton>(view, "clear")->click();
    finish();
    EXPECT_FALSE(view.showsFiles());
    EXPECT_FALSE(workbench->notice()) << "Clear takes the notice with the files";
}

// A listener reaches every file as an item of the named list, and the file card says what the file
// becomes with the verdict as its description, all by Tab.
TEST_F(WorkbenchViewTest, TheRowsAndTheFileCardAreReachedAndReadByKeyboard) {
    WorkbenchView& view = page();
    addSettled({"beach.jpg", "harbour.jpg"});
    view.activateWindow();
    // Qt gives keyboard focus only within the active window, so without this wait focusWidget()
    // could be null and the key clicks below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    namedChild<QPushButton>(view, "clear")->setFocus(Qt::TabFocusReason);
    // The tab order checked from here is Clear, the first row, that row's Remove button, then the
    // second row. Each key is sent to whatever has the focus at that moment, because the previous
    // key moved it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), "beach.jpg");
    EXPECT_TRUE(row->state().focused);
    ASSERT_NE(row->parent(), nullptr);
    EXPECT_EQ(row->parent()->role(), QAccessible::List);
    EXPECT_EQ(row->parent()->text(QAccessible::Name), "Files");
    EXPECT_EQ(row->parent()->childCount(), 2) << "the rows, without the divider between them";
    EXPECT_EQ(row->parent()->indexOfChild(row), 0);
    EXPECT_TRUE(view.grab().save(artifact("workbench_row_focused.png")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Remove beach.jpg") << "the row's own button follows it";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "harbour.jpg");
    // Up and Down go from row to row and pass over the Remove button that Tab stops at in between.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "beach.jpg") << "Up goes to the row above";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "harbour.jpg") << "Down to the row below";

    auto* card = namedChild<QWidget>(view, "fileCard");
    EXPECT_EQ(card->focusPolicy(), Qt::TabFocus);
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(card);
    EXPECT_EQ(read->role(), QAccessible::Grouping);
    // Two files are summed up as the first name and the number of the others, hence "beach.jpg
    // +1". The name reads from what the files are to what they become, so "has location" belongs
    // to the first half and "no location" closes the second.
    EXPECT_THAT(read->text(QAccessible::Name).toStdString(),
                ::testing::AllOf(::testing::StartsWith("beach.jpg +1, JPG"), ::testing::HasSubstr("has location"),
                                 ::testing::HasSubstr(", becomes beach.jpg +1, JPG"),
                                 ::testing::EndsWith("no location")));
    ASSERT_TRUE(workbench->bar().verdictLine());
    EXPECT_EQ(read->text(QAccessible::Description), qstr(*workbench->bar().verdictLine()));
    EXPECT_FALSE(read->text(QAccessible::Description).isEmpty());
    // Reached by Tab from the control before it, never given the focus otherwise.
    processEvents();
    // Focus given for a reason other than Tab is passed on by the card, so it must not have it
    // once events have run.
    card->setFocus(Qt::OtherFocusReason);
    processEvents();
    EXPECT_FALSE(card->hasFocus()) << "the focus went on";
    // The control before the card is taken from the focus chain and not by name, so the check
    // holds if another control is put in front of the card.
    card->previousInFocusChain()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(card->hasFocus());
    EXPECT_TRUE(view.grab().save(artifact("workbench_card_focused.png")));
}

TEST_F(WorkbenchViewTest, TheBarScrollsSidewaysBelowItsStandardWidth) {
    struct Case {
        int pageWidth;
        int barWidth;
        bool scrolls;
    };
    for (const Case& c : {Case{700, 680, true}, Case{720, 680, false}, Case{1000, 960, false}}) {
        SCOPED_TRACE(c.pageWidth);
        // These cases fit a bar 40 narrower than the page but never under 680: a page of 700 would
        // leave 660 and gets 680, 720 leaves exactly 680, and 1000 leaves 960.
        EXPECT_EQ(WorkbenchView::barWidthFor(c.pageWidth), c.barWidth);
    }
    // Added before any page exists, so both views below have to pick up a file that was already in
    // the model.
    addSettled({"a.jpg"});
    for (const Case& c : {Case{700, 680, true}, Case{1000, 960, false}}) {
        SCOPED_TRACE(c.pageWidth);
        WorkbenchView& view = page(c.pageWidth);
        EXPECT_EQ(namedChild<QScrollArea>(view, "barStrip")->widget()->width(), c.barWidth);
        // A scroll bar whose maximum is 0 has nowhere to go. At 700 the bar of 680 does not fit
        // its strip and the maximum is above 0; at 1000 the bar of 960 fits.
        EXPECT_EQ(namedChild<QScrollArea>(view, "barStrip")->horizontalScrollBar()->maximum() > 0, c.scrolls);
        // A horizontal scroll bar takes its height from the viewport, so the strip has to be tall
        // enough for the bar and the scroll bar together.
        EXPECT_GE(namedChild<QScrollArea>(view, "barStrip")->viewport()->height(),
                  namedChild<QScrollArea>(view, "barStrip")->widget()->height())
            << "the bar is never cut below";
    }
}

TEST_F(WorkbenchViewTest, HandOverControlsFollowWorkAndTheCache) {
    WorkbenchView& view = page();
    // No finish() here: the results must still be missing for the checks that follow.
    workbench->add({photo("a.jpg", true), photo("b.jpg", true)});
    processEvents();
    // Working: nothing can leave.
    ASSERT_TRUE(workbench->bar().stage().is<BarViewModel::Stage::Working>() || !workbench->bar().hasReadyResult());
    EXPECT_FALSE(namedChild<QPushButton>(view, "copy")->isEnabled());
    EXPECT_FALSE(namedChild<QPushButton>(view, "save")->isEnabled());
    // The shortcut is switched off separately from the button, or Ctrl+S could still ask to save
    // with no result ready.
    EXPECT_FALSE(namedChild<QShortcut>(view, "saveShortcut")->isEnabled());
    EXPECT_FALSE(namedChild<DragHandle>(view, "dragHandle")->isDragEnabled());

    finish();
    EXPECT_TRUE(namedChild<QPushButton>(view, "copy")->isEnabled());
    EXPECT_TRUE(namedChild<QPushButton>(view, "save")->isEnabled());
    EXPECT_TRUE(namedChild<QShortcut>(view, "saveShortcut")->isEnabled());
    EXPECT_TRUE(namedChild<DragHandle>(view, "dragHandle")->isDragEnabled());
    EXPECT_EQ(namedChild<DragHandle>(view, "dragHandle")->count(), 2);

    // A visible change of the bar that keeps the result keeps it ready to leave.
    workbench->bar().setFileView(FileView::all);
    processEvents();
    EXPECT_TRUE(namedChild<DragHandle>(view, "dragHandle")->isDragEnabled());
    EXPECT_EQ(namedChild<DragHandle>(view, "dragHandle")->count(), 2);
    EXPECT_EQ(namedChild<QPushButton>(view, "save")->text(), "Save All…");

    // An edit takes the result away until the new one is made.
    workbench->bar().setCleanUp(Recipe::CleanUp::removeMetadata, true);
    processEvents();
    EXPECT_FALSE(namedChild<QPushButton>(view, "copy")->isEnabled());
    EXPECT_FALSE(namedChild<DragHandle>(view, "dragHandle")->isDragEnabled());
    EXPECT_EQ(namedChild<DragHandle>(view, "dragHandle")->count(), 0);
    // The label goes by the results that are ready and not by the files listed. Both files are
    // still on the page, but the handle counts 0, so the wording falls back from "Save All…" to
    // "Save…".
    EXPECT_EQ(namedChild<QPushButton>(view, "save")->text(), "Save…");
    finish();
    EXPECT_TRUE(namedChild<DragHandle>(view, "dragHandle")->isDragEnabled());
    EXPECT_EQ(namedChild<DragHandle>(view, "dragHandle")->count(), 2);
}

// Return presses the focused button, as on this desktop, and saves only from where nothing takes it
// (a file's row, the page); in a field it commits the field. Ctrl+S saves from anywhere.
TEST_F(WorkbenchViewTest, ReturnPressesTheFocusedButtonSavesFromARowAndCtrlSSaves) {
    pressButtonsOnReturn();
    WorkbenchView& view = page();
    addSettled({"a.jpg"});
    // setFocus() takes effect only in the active window, and returnOn() checks hasFocus() before
    // it sends the key.
    QApplication::setActiveWindow(&view);
    // The ASSERT leaves only this lambda: if the control can't take the focus the key is not sent,
    // but the test goes on. finish() lets an edit made by the key settle, so that the next control
    // is pressed with a result ready.
    const auto returnOn = [&](QWidget* control) {
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(control->hasFocus()) << control->objectName().toStdString();
        QTest::keyClick(control, Qt::Key_Return);
        finish();
    };
    // A plain field put on the page for this check, owned by the view as its child. It needs its
    // own show() because a child added to a visible parent stays hidden.
    auto* field = new QLineEdit(&view);
    field->show();
    returnOn(field);
    EXPECT_EQ(panels.total(), 0u) << "in a field Return commits the field";

    returnOn(namedChild<QPushButton>(view, "copy"));
    EXPECT_EQ(clipboard.writes.size(), 1u) << "Return on Copy copies";
    auto* chip = namedChild<ChipButton>(view, "suggestionChip");
    ASSERT_TRUE(chip);
    // Read before the key, so the test does not depend on whether the chip starts on or off. The
    // second Return below puts it back.
    const bool wasOn = workbench->bar().chips().at(0).isOn;
    returnOn(chip);
    EXPECT_NE(workbench->bar().chips().at(0).isOn, wasOn) << "Return on a chip switches it";
    returnOn(chip);
    EXPECT_EQ(workbench->bar().chips().at(0).isOn, wasOn);
    returnOn(namedChild<ChipButton>(view, "moreActionsButton"));
    EXPECT_TRUE(workbench->bar().isShowingMore()) << "Return on More actions opens the panel";
    // Closes the panel through the model, so the steps that follow start from the page as it was.
    workbench->bar().setIsShowingMore(false);
    finish();
    EXPECT_EQ(panels.total(), 0u) << "no button's Return saves";

    // From the file's row, which takes no Return, it saves.
    namedChild<QPushButton>(view, "clear")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget()->accessibleName(), "a.jpg");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(panels.locations.size(), 1u);
    // Answers with no place chosen, which ends this request. The Ctrl+S below then has to raise a
    // second one, and that is why the count goes from 1 to 2.
    panels.locations[0].answer(std::nullopt);

    // Sent to Copy and not to Save, to show that the shortcut works wherever the focus is.
    QTest::keyClick(namedChild<QPushButton>(view, "copy"), Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(panels.locations.size(), 2u);
    panels.locations[1].answer(std::nullopt);

    // A second file sets the bar working again, and without finish() the shortcut pressed next
    // finds nothing ready. The total stays at the 2 requests already answered.
    workbench->add({photo("b.jpg", true)});
    processEvents();
    QTest::keyClick(namedChild<QPushButton>(view, "copy"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(panels.total(), 2u) << "nothing saves while the bar works";
    finish();

    returnOn(namedChild<QPushButton>(view, "clear"));
    EXPECT_FALSE(view.showsFiles()) << "Return on Clear clears";
    EXPECT_EQ(panels.total(), 2u);
}

TEST_F(WorkbenchViewTest, DropsAreTakenWheneverURLsCome) {
    WorkbenchView& view = page();
    const fs::path a = photo("a.jpg");
    // One local file and one web address: the drop is taken as a whole, and only the file reaches
    // the selection.
    EXPECT_TRUE(drop(view, {fileUrl(a), QUrl("https://example.org/page")}));
    EXPECT_FALSE(view.isTargeted());
    EXPECT_THAT(workbench->bar().selection(), ElementsAre(a));

    fs::create_directories(temp / "folder");
    // The folder can't be added and the photo is in the list already, so the selection still holds
    // that photo once.
    EXPECT_TRUE(drop(view, {fileUrl(temp / "folder"), fileUrl(a)}))
        << "a drop the model keeps nothing of is still taken";
    EXPECT_THAT(workbench->bar().selection(), ElementsAre(a));

    // Hovering lights up the page while it shows files; leaving puts it out.
    std::unique_ptr<QMimeData> data(urlsOf({fileUrl(a)}));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(view.dropHighlight()->isVisible());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.dropHighlight()->isVisible());

    // Text without URLs is refused at the enter. The event does not own this object, so it is
    // deleted by hand once the check is done.
    auto* text = new QMimeData;
    text->setText("just text");
    QDragEnterEvent plain(QPoint(10, 10), Qt::CopyAction, text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &plain);
    EXPECT_FALSE(plain.isAccepted());
    delete text;
}

// A folder named like a photo, dropped on the empty page, adds nothing: the page says it is a
// folder and not a file it can fix, under its drop area, at the pinned font and at 14 pt, and the
// first file added takes the words away.
TEST_F(WorkbenchViewTest, AFolderDroppedOnTheEmptyPageIsSaidToBeNoFileItCanFix) {
    fs::create_directories(temp / "x.jpg");
    for (const testing::Look& look : {testing::allLooks[0], testing::largeFontLook}) {
        const testing::LookScope scope(look);
        WorkbenchView& view = page(testing::leastPageWidth, 620);
        // Both rounds share one workbench, so the round starts with no notice from before.
        workbench->setNotice(std::nullopt);
        processEvents();
        auto* notice = namedChild<QLabel>(view, "emptyNotice");
        EXPECT_FALSE(notice->isVisible());
        EXPECT_TRUE(drop(view, {fileUrl(temp / "x.jpg")}));
        EXPECT_FALSE(view.showsFiles());
        ASSERT_TRUE(notice->isVisible());
        EXPECT_EQ(notice->text(),
                  "\u201Cx.jpg\u201D is a folder, not a file Vandrel can fix. Add the files inside it.");
        // Moves the label's place into the page's coordinates; its own geometry is relative to its
        // parent and could not be compared with view.rect().
        const QRect place(notice->mapTo(&view, QPoint(0, 0)), notice->size());
        EXPECT_TRUE(view.rect().contains(place)) << "inside the page";
        // heightForWidth() is the height the wrapped text needs at the label's present width. More
        // than the label's real height would mean that lines are cut off.
        EXPECT_LE(notice->heightForWidth(notice->width()), notice->height()) << "no line cut";
        view.grab().save(artifact(QStringLiteral("workbench_empty_folder_notice-%1.png").arg(look.name)));

        addSettled({"a.jpg"});
        EXPECT_TRUE(view.showsFiles());
        EXPECT_FALSE(workbench->notice());
        // Brings back the empty page for the next look, and shows that the notice does not return
        // with it.
        namedChild<QPushButton>(view, "clear")->click();
        finish();
        EXPECT_FALSE(notice->isVisible());
    }
}

// What the page says of what it was given is heard as it appears, once, also with files already on
// the page; a notice there before the page showed is not news.
TEST_F(WorkbenchViewTest, TheFolderNoticeIsAnnouncedAsItAppears) {
    fs::create_directories(temp / "x.jpg");
    fs::create_directories(temp / "y.jpg");
    // Set before the view is made, so it counts as an old notice and must not be spoken when the
    // page shows.
    workbench->setNotice("an old notice");
    RecordingAnnouncer announcer;
    // Made directly because page() passes no announcer; the size and the event processing are the
    // same as there.
    WorkbenchView& view = make<WorkbenchView>(*workbench, announcer);
    view.resize(900, 620);
    view.show();
    processEvents();
    EXPECT_TRUE(announcer.spoken.empty());
    // Taking the old notice away must be silent too: the list compared after the drop holds the
    // folder sentence alone.
    workbench->setNotice(std::nullopt);
    processEvents();

    EXPECT_TRUE(drop(view, {fileUrl(temp / "x.jpg")}));
    const std::string folder = "\u201Cx.jpg\u201D is a folder, not a file Vandrel can fix. Add the files inside it.";
    EXPECT_EQ(announcer.spoken, std::vector<std::string>{folder});
    processEvents();
    EXPECT_EQ(announcer.spoken.size(), 1u) << "said once";

    addSettled({"a.jpg"});
    // Emptied so that the comparison sees only what the next drop causes: one sentence that counts
    // both folders, not one for each.
    announcer.spoken.clear();
    EXPECT_TRUE(drop(view, {fileUrl(temp / "x.jpg"), fileUrl(temp / "y.jpg")}));
    EXPECT_EQ(announcer.spoken,
              std::vector<std::string>{"Those 2 folders aren't files Vandrel can fix. Add the files inside them."});
}

TEST_F(WorkbenchViewTest, TheEmptyStateLightsUpWhileTargeted) {
    WorkbenchView& view = page();
    std::unique_ptr<QMimeData> data(urlsOf({fileUrl(photo("a.jpg"))}));
    // Only the enter is sent, because drop() would go on to the drop itself and the page would no
    // longer be targeted.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    // Read right after the event with no waiting, so the highlight has to be at its full value at
    // once.
    EXPECT_EQ(namedChild<WorkbenchEmptyState>(view, "emptyState")->targetedAmount(), 1.0);
    view.grab().save(artifact("workbench_targeted.png"));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&view, &leave);
    EXPECT_EQ(namedChild<WorkbenchEmptyState>(view, "emptyState")->targetedAmount(), 0.0);
}

// Fix files empty and with files in every look, saved to be looked at; the
// prominent button, the caption and the chips read on what they are drawn on.
TEST_F(WorkbenchViewTest, EveryLookReads) {
    for (const testing::Look& look : testing::allLooks) {
        SCOPED_TRACE(look.name);
        const testing::LookScope scope(look);
        WorkbenchView& view = page();
        QPushButton* choose = namedChild<QPushButton>(view, "chooseFiles");
        EXPECT_GE(testing::drawnContrast(*choose, testing::insideFrame(*choose)), textContrast);
        auto* caption = namedChild<QLabel>(view, "dropCaption");
        ASSERT_NE(caption, nullptr);
        EXPECT_GE(testing::drawnContrast(*caption), textContrast);
        view.grab().save(artifact(QStringLiteral("workbench_empty-%1.png").arg(look.name)));

        const std::vector<fs::path> files = addSettled({"beach.jpg", "harbour.jpg"});
        ASSERT_TRUE(view.showsFiles());
        // Counts the chips that were really measured. With none found the loop would pass without
        // checking anything, so the count must end above 0.
        int chips = 0;
        for (QAbstractButton* button : view.findChildren<QAbstractButton*>()) {
            // Chips have no meta-object of their own for findChildren to tell them by.
            auto* chip = dynamic_cast<ChipButton*>(button);
            if (!chip || !chip->isVisible() || chip->title().isEmpty()) continue;
            ++chips;
            const bool wasOn = chip->isOn();
            // Measures both states and ends on the one the chip had: a chip that was on is tried
            // off, then on.
            for (bool on : {!wasOn, wasOn}) {
                chip->setOn(on);
                EXPECT_GE(testing::drawnContrast(*chip, testing::insideFrame(*chip)), textContrast)
                    << chip->title().toStdString() << (on ? " on" : " off");
            }
        }
        EXPECT_GT(chips, 0);
        EXPECT_GE(testing::drawnContrast(*namedChild<QLabel>(view, "fileCount")), textContrast);
        view.grab().save(artifact(QStringLiteral("workbench_two_files-%1.png").arg(look.name)));
        // Empties the shared workbench, since the next look starts by measuring the empty page.
        for (const fs::path& file : files) workbench->remove(file);
        finish();
    }
}

TEST_F(WorkbenchViewTest, NamesNoticesAndAlertsShowLiterally) {
    WorkbenchView& view = page();
    // A name that rich text would change: the tags would vanish and the & could be read as markup.
    // Such a name is valid on Linux, while Windows allows neither < nor > in file names.
    const fs::path odd = photo("<b>R&D<i>.jpg", true);
    workbench->add({odd, photo("plain.jpg", true)});
    finish();
    EXPECT_EQ(namedChild<WorkbenchFileList>(view, "fileList")->shownNames().front(), "<b>R&D<i>.jpg");
    EXPECT_EQ(namedChild<WorkbenchFileList>(view, "fileList")->removeButtons().front()->accessibleName(),
              "Remove <b>R&D<i>.jpg");

    workbench->setNotice("That result expired, so Vandrel is making it again.");
    processEvents();
    EXPECT_TRUE(namedChild<QWidget>(view, "noticeRow")->isVisible());
    EXPECT_EQ(namedChild<QLabel>(view, "notice")->text(), "That result expired, so Vandrel is making it again.");
    // The sentence above has no markup to give a wrong format away, so the format is checked
    // itself. QLabel's default guesses from the text whether it is rich.
    EXPECT_EQ(namedChild<QLabel>(view, "notice")->textFormat(), Qt::PlainText);

    workbench->setFailure(Failure::make("Couldn't save <b>R&D</b>", "Message with <i>tags</i> & more"));
    processEvents();
    QMessageBox* alert = namedChild<QMessageBox>(view, "failureAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Couldn't save <b>R&D</b>");
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert->informativeText(), "Message with <i>tags</i> & more");
    // QMessageBox gives no access to the label of its informative text, so it is found by the
    // object name Qt gives it.
    auto* informative = alert->findChild<QLabel*>("qt_msgbox_informativelabel");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    // Wide enough for the window manager to show the title whole in its bold title bar.
    QFont bold = QApplication::font();
    bold.setBold(true);
    // Asks for the title's width in bold and six line heights more for the rest of the title bar.
    // With a line height of 16, that is 96 pixels beyond the title.
    EXPECT_GE(alert->width(),
              QFontMetrics(bold).horizontalAdvance(alert->windowTitle()) + 6 * QFontMetrics(bold).height());
    alert->button(QMessageBox::Ok)->click();
    processEvents();
    EXPECT_FALSE(workbench->failure()) << "OK clears the failure";
    // Looks through the view's message boxes afresh and does not reuse alert, which may be gone
    // after OK. This also catches a second box opened in its place.
    for (const QMessageBox* shown : view.findChildren<QMessageBox*>()) {
        EXPECT_FALSE(shown->isVisible()) << "and the alert does not come back";
    }
}

// The notice that a file changed after it was checked, in the bottom row beside Copy and Save, at
// the page's least width and a wider one, at the pinned font and at 14 pt: the row is as high as
// its lines, they show whole, and the notice reads as the whole sentence, shortened in the file's
// name where a long name leaves no room.
TEST_F(WorkbenchViewTest, TheChangedNoticeReadsInItsTwoLines) {
    // The short name has to stay first: index 0 is the case below where the sentence must read
    // unshortened.
    std::vector<std::string> names = {"photo.png"};
    names.insert(names.end(), testing::longNoticeNames.begin(), testing::longNoticeNames.end());
    for (const testing::Look& look : {testing::allLooks[0], testing::largeFontLook}) {
        const testing::LookScope scope(look);
        WorkbenchView& view = page();
        for (const int width : {testing::leastPageWidth, 900}) {
            // The same view is resized, so the row has to fit itself again when the page goes from
            // narrow to wide, not only when it is built.
            view.resize(width, 620);
            for (std::size_t index = 0; index < names.size(); ++index) {
                const std::string& name = names[index];
                // Pictures are numbered by the name's index and not called by the name, which can
                // be very long. The same string marks a failure with its look, width and name.
                const QString shot =
                    QStringLiteral("workbench_changed_notice-%1-%2-%3.png").arg(look.name).arg(width).arg(index);
                SCOPED_TRACE(shot.toStdString());
                const fs::path file = photo(name, /*hasLocation=*/true);
                workbench->add({file});
                finish();
                const QString whole = testing::changedNoticeOf(name);
                workbench->setNotice(whole.toStdString());
                processEvents();
                EXPECT_TRUE(view.grab().save(artifact(shot)));
                const QLabel* notice = namedChild<QLabel>(view, "notice");
                testing::expectNoticeReads(*notice, whole, QString::fromStdString(name), view, *notice);
                if (index == 0) {
                    EXPECT_EQ(notice->text(), whole) << "with a short name the sentence reads whole";
                }
                const QWidget& row = *namedChild<QWidget>(view, "bottomRow");
                EXPECT_FALSE(testing::liesOutside(row, *notice)) << "the row is as high as the notice's lines";
                EXPECT_THAT(testing::cutTexts(row), ::testing::IsEmpty());
                // Leaves the page empty for the next name, so the notice always stands beside a
                // single file.
                workbench->remove(file);
                finish();
            }
        }
    }
}

TEST_F(WorkbenchViewTest, TheDragHandleHandsOverOnlyAnAcceptedDrop) {
    WorkbenchView& view = page();
    addSettled({"a.jpg", "b.jpg"});
    std::vector<std::vector<fs::path>> dragged;
    bool accepts = false;
    // Stands in for the real drag, which would wait for a person to drop. It records the files
    // offered and answers with accepts, held by reference so that the test can change the answer
    // between two drags.
    namedChild<DragHandle>(view, "dragHandle")->setStartDrag([&](const std::vector<fs::path>& files) {
        dragged.push_back(files);
        return accepts;
    });
    auto dragOnce = [&] {
        DragHandle& handle = *namedChild<DragHandle>(view, "dragHandle");
        // A press, a move of 12 pixels to the side and a release. The move has to be longer than
        // Qt's drag distance, 10 pixels by default, or it would count as a click and start no
        // drag.
        for (const auto& [type, at] :
             {std::pair{QEvent::MouseButtonPress, QPoint(8, 8)}, std::pair{QEvent::MouseMove, QPoint(20, 8)},
              std::pair{QEvent::MouseButtonRelease, QPoint(20, 8)}}) {
            // The last button argument is the buttons still held after the event, so it is empty
            // for the release and the left button for the press and the move.
            QMouseEvent event(type, QPointF(at), handle.mapToGlobal(QPointF(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&handle, &event);
        }
        processEvents();
    };
    dragOnce();
    ASSERT_EQ(dragged.size(), 1u);
    // What is offered is the results in the ready folder, in the order of the list, and not the
    // photos that were added.
    EXPECT_THAT(dragged[0], ElementsAre(temp / "ready/r1/a.jpg", temp / "ready/r1/b.jpg"));
    EXPECT_FALSE(workbench->ledger().isDelivered()) << "a refused drop changes nothing";
    EXPECT_TRUE(main->hasUnsavedResult());

    // The same results are dragged again. Only the answer differs, so the change in the ledger and
    // in hasUnsavedResult() comes from the accepted drop.
    accepts = true;
    dragOnce();
    EXPECT_TRUE(workbench->ledger().isDelivered());
    EXPECT_FALSE(main->hasUnsavedResult());
}

}  // namespace
}  // namespace vandrel
