// The batch tools' list, footer and screen over the tools model, the real
// batches and the fake renderer, offscreen, in English and German.
#include "app/main_window/views/tool_screen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QTextLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QToolTip>

#include "app/main_window/views/hand_over_row.h"
#include "app/main_window/views/tool_controls.h"
#include "app/main_window/views/tool_file_list.h"
#include "app/main_window/views/tool_footer.h"
#include "design/widgets/drag_handle.h"
#include "design/widgets/widget_support.h"
#include "design/widgets/text_line.h"
#include "design/widgets/symbol_view.h"
#include "design/design_color.h"
#include "design/display_preferences.h"
#include "design/drop_outline.h"
#include "platform/announcer/recording_announcer.h"
#include "tests/app/main_window/main_window_fixture.h"
#include "tests/app/main_window/views/notice_reading.h"
#include "tests/support/cut_texts.h"
#include "tests/support/drawn_contrast.h"
#include "tests/support/looks.h"
#include "tests/support/named_child.h"
#include "tests/support/next_turn.h"

namespace vandrel {
namespace {

using testing::MainWindowFixture;
using testing::namedChild;
using testing::nextTurn;

// Gives null when the screen has no such child, and the callers use the result without a check.
DropOutline* dropHighlight(const QWidget& screen) {
    return screen.findChild<DropOutline*>(QStringLiteral("dropHighlight"));
}

// Runs each of its tests once per locale, with the parameter as the default locale. The expected
// texts in the tests are the same for both, so a text that changed with the locale would fail one
// of the two runs. Batches live in the model and outlast a screen, so a test may fill a batch
// before or after it calls show.
class ToolScreenTest : public MainWindowFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // Set before any screen exists, since show builds the widgets later, inside the test.
    ToolScreenTest() { QLocale::setDefault(QLocale(QString::fromLatin1(GetParam()))); }
    // The screen goes first, so it never sees the locale change. The default locale belongs to the
    // whole process, and the tests that follow would inherit this one if it were not put back.
    ~ToolScreenTest() override {
        screen.reset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Made on first use, so a test can still prepare the fixture beforehand; later calls return
    // the same model with its batches.
    ToolsModel& model() {
        if (!tools) tools = std::make_unique<ToolsModel>(executor, renderer, *store, panels.port(), clipboard);
        return *tools;
    }

    // The new screen is built before the assignment destroys the old one, so for a moment both
    // stand on the same model. References taken from list() or footer() before this call dangle
    // after it.
    ToolScreen& show(Tool tool) {
        screen = std::make_unique<ToolScreen>(model(), tool, announcer);
        screen->resize(720, 560);
        screen->show();
        QApplication::processEvents();
        return *screen;
    }

    // The tool must be one that has a batch, since the pointer is followed unchecked.
    ToolBatch& batch(Tool tool) { return *model().batch(tool); }
    ToolFileList& list() { return *namedChild<ToolFileList>(*screen, "files"); }
    ToolFooter& footer() { return *namedChild<ToolFooter>(*screen, "footer"); }
    // The failure alert while it is open.
    QMessageBox* openAlert() { return screen->findChild<QMessageBox*>(QStringLiteral("failureAlert")); }

    // Rows in list order, by file name.
    std::vector<std::string> names(Tool tool) {
        // Reads the batch and not the list widget, so a change shows here at once, without the
        // nextTurn() that the list and its selection need.
        std::vector<std::string> shown;
        for (const ToolRow& row : batch(tool).rows()) shown.push_back(row.name());
        return shown;
    }

    // Numbered from 1: photos(3) gives p1.jpg, p2.jpg and p3.jpg. A test can therefore tell by the
    // name where a row started.
    std::vector<std::filesystem::path> photos(int count) {
        std::vector<std::filesystem::path> made;
        for (int i = 1; i <= count; ++i) made.push_back(photo("p" + std::to_string(i) + ".jpg"));
        return made;
    }

    // Turns row numbers into ids through the list's own model, so the list must already show those
    // rows. The selection is held by id, which is why it can follow a row that moves.
    void selectRows(std::initializer_list<int> rows) {
        std::set<std::string> ids;
        for (int row : rows) ids.insert(list().rows().row(row).id);
        list().setSelection(ids);
    }

    // The locale is part of the file name, so the two runs of a test don't overwrite each other's
    // pictures.
    void screenshot(const std::string& name) {
        // A new text deep in the screen reaches the outer layouts one posted event per level.
        for (int level = 0; level < 8; ++level) QApplication::processEvents();
        const QString folder = QString(VANDREL_BINARY_DIR) + "/test-artifacts/main_window";
        QDir().mkpath(folder);
        screen->grab().save(folder + "/" + QString::fromStdString(name) + "-" + GetParam() + ".png");
    }

    // The targeted state is checked between the two events, while the drag hovers. Whether the
    // drop was taken goes back through the pointer, which has to be valid.
    static void drop(ToolScreen& target, const QList<QUrl>& urls, bool* accepted) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        EXPECT_TRUE(target.isTargeted());
        QDropEvent dropped(QPointF(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &dropped);
        *accepted = dropped.isAccepted();
    }

    RecordingAnnouncer announcer;
    std::unique_ptr<ToolsModel> tools;
    // Declared after the model so that it is destroyed before it.
    std::unique_ptr<ToolScreen> screen;
};

// ---- List

// A file changed on disk redraws its own row alone, however long the list: the list neither takes
// all its rows again nor tells every row changed.
TEST_P(ToolScreenTest, AFileChangedOnDiskRedrawsOnlyItsRow) {
    std::vector<std::filesystem::path> files = photos(6);
    ConvertSettings toPNG;
    toPNG.target = ConvertSettings::Target::png;
    batch(Tool::convert).setConvertSettings(toPNG);
    batch(Tool::convert).add(files);
    settle();
    show(Tool::convert);
    // The counting begins after the list has settled and been shown, so the resets and changes of
    // the first filling are not in it.
    int resets = 0;
    std::set<int> redrawn;
    QObject::connect(&list().rows(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&list().rows(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& top, const QModelIndex& bottom) {
                         // A dataChanged range includes both of its ends. A signal for rows 0 to 5
                         // would put six numbers in the set and fail the comparison with {3};
                         // repeated signals for row 3 merge into one.
                         for (int row = top.row(); row <= bottom.row(); ++row) redrawn.insert(row);
                     });

    batch(Tool::convert).checkAgain({files[3]});
    settle();
    QApplication::processEvents();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(redrawn, std::set<int>{3});
    // The untouched rest of the list is not enough: row 3 must also hold what the batch holds now,
    // or a skipped update would go unnoticed.
    EXPECT_EQ(list().rows().row(3), batch(Tool::convert).rows()[3]);
    EXPECT_TRUE(list().rows().row(3).state.is<ToolRow::State::Done>());
}

TEST_P(ToolScreenTest, OnlyJobsThatMakeOneFileReorder) {
    struct Case {
        // One case of the table. The PDF job is empty for the other tools, and dragging and
        // keyboard moves are separate flags because Zip allows the first without the second.
        Tool tool;
        std::optional<PDFSettings::Job> pdfJob;
        bool drags;
        bool keys;
    };
    // Merging and making a PDF from images each put the rows into one file, so their order
    // matters. Extracting works per file and has none, although it belongs to the same tool.
    const Case cases[] = {
        {Tool::convert, {}, false, false},
        {Tool::compress, {}, false, false},
        {Tool::resize, {}, false, false},
        {Tool::pdfTools, PDFSettings::Job::merge, true, true},
        {Tool::pdfTools, PDFSettings::Job::extract, false, false},
        {Tool::pdfTools, PDFSettings::Job::imagesToPDF, true, true},
        {Tool::zip, {}, true, false},
    };
    const auto files = photos(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.tool)));
        if (c.pdfJob) {
            PDFSettings settings;
            settings.job = *c.pdfJob;
            settings.pagesText = "1";
            batch(c.tool).setPDFSettings(settings);
        }
        batch(c.tool).add(files);
        settle();
        show(c.tool);
        EXPECT_EQ(list().reorders(), c.drags);
        EXPECT_EQ(list().dragDropMode(), c.drags ? QAbstractItemView::InternalMove : QAbstractItemView::NoDragDrop);
        EXPECT_EQ(list().dragEnabled(), c.drags);
        EXPECT_EQ(list().movesByKeyboard(), c.keys);

        // The keys are pressed in every case. Where they work, p1, p2, p3 becomes p2, p1, p3;
        // where they don't, the order must stay as it was.
        const auto before = names(c.tool);
        selectRows({0});
        QTest::keyClick(&list(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
        nextTurn();
        if (c.keys) {
            EXPECT_EQ(names(c.tool), (std::vector<std::string>{before[1], before[0], before[2]}));
            EXPECT_EQ(list().selection().size(), 1u);  // the moved row stays selected
        } else {
            EXPECT_EQ(names(c.tool), before);
        }
        QStringList titles;
        // rowActions() makes the actions for its caller, who has to delete them, so the titles are
        // read before qDeleteAll.
        const QList<QAction*> actions = list().rowActions();
        for (QAction* action : actions) titles << action->text();
        qDeleteAll(actions);
        EXPECT_EQ(titles, c.keys ? QStringList({"Remove from the list", "Move up", "Move down"})
                                 : QStringList({"Remove from the list"}));
        // The model is shared by the cases and the PDF tool comes up three times, so its rows must
        // go before the next case adds the same files.
        batch(c.tool).removeAll();
    }
}

TEST_P(ToolScreenTest, MovingTheFirstTwoOfThreeByKeyboard) {
    batch(Tool::pdfTools).add(photos(3));
    settle();
    show(Tool::pdfTools);
    // The selected pair already stands at the top, so moving up changes nothing; it must not swap
    // the two rows with each other. Moving down then takes the pair past p3.jpg as one block,
    // which gives p3, p1, p2.
    selectRows({0, 1});
    QTest::keyClick(&list(), Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names(Tool::pdfTools), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg"}));
    QTest::keyClick(&list(), Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(names(Tool::pdfTools), (std::vector<std::string>{"p3.jpg", "p1.jpg", "p2.jpg"}));
    nextTurn();
    EXPECT_EQ(list().selection().size(), 2u);
    // The context menu's actions do the same, and the menu shows their keys.
    const QList<QAction*> actions = list().rowActions();
    // Index 0 is the removal, 1 moves up and 2 moves down.
    EXPECT_EQ(actions[1]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Up")));
    EXPECT_EQ(actions[2]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Down")));
    for (QAction* action : actions)
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu()) << action->text().toStdString();
    // Triggering "Move up" takes p3, p1, p2 back to p1, p2, p3. The actions are deleted only after
    // that, and the order is read from the batch, so no turn of the event loop is needed in
    // between.
    actions[1]->trigger();
    qDeleteAll(actions);
    EXPECT_EQ(names(Tool::pdfTools), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg"}));
}

// Keys the window manager grabs never reach the list: the move keys are none
// of the keys openbox's stock configuration binds (its workspace keys are
// Ctrl+Alt and Alt+Shift with the arrows, as GNOME's and Xfce's are).
TEST(ToolFileListKeys, MoveKeysAreNotTheWindowManagersOwn) {
    QFile config(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    // Without the configuration there is nothing to compare with, so the test is skipped and not
    // failed.
    if (!config.open(QIODevice::ReadOnly)) GTEST_SKIP() << "openbox is not installed (scripts/install-deps)";
    const QString text = QString::fromUtf8(config.readAll());
    QStringList bound;
    static const QRegularExpression keybind(QStringLiteral("<keybind key=\"([^\"]+)\""));
    for (auto match = keybind.globalMatch(text); match.hasNext();) bound << match.next().captured(1);
    // Guards the loop at the end: if the pattern found no bindings, the comparisons there would
    // never run and the test would pass without having checked anything.
    ASSERT_TRUE(bound.contains(QStringLiteral("C-A-Up"))) << "the stock configuration binds workspace keys";
    // Openbox writes modifiers as C (Ctrl), A (Alt), S (Shift), W (Super) before the key, in any order.
    auto parts = [](const QString& binding) {
        // Splitting and sorting makes the order of modifiers irrelevant: "S-C-Up" and "C-S-Up"
        // both become C, S, Up and compare equal.
        QStringList list = binding.split('-');
        std::sort(list.begin(), list.end());
        return list;
    };
    // Writes a Qt shortcut in openbox's form, so Ctrl+Shift+Up becomes "C-S-Up". Only the first
    // chord of the sequence is read, which is enough for shortcuts of a single chord.
    auto openboxName = [](const QKeySequence& keys) {
        const QKeyCombination combination = keys[0];
        QString name;
        if (combination.keyboardModifiers() & Qt::ControlModifier) name += QStringLiteral("C-");
        if (combination.keyboardModifiers() & Qt::AltModifier) name += QStringLiteral("A-");
        if (combination.keyboardModifiers() & Qt::ShiftModifier) name += QStringLiteral("S-");
        return name + QKeySequence(combination.key()).toString();
    };
    for (const QKeySequence& keys : {ToolFileList::moveUpKeys, ToolFileList::moveDownKeys}) {
        const QString ours = openboxName(keys);
        for (const QString& binding : bound) EXPECT_NE(parts(binding), parts(ours)) << ours.toStdString();
    }
}

TEST_P(ToolScreenTest, DraggingRowsInsideTheListMovesThemInTheBatch) {
    batch(Tool::zip).add(photos(3));
    settle();
    show(Tool::zip);
    selectRows({0});
    // The argument is a gap between rows and not a row: with three rows, 3 is the place after the
    // last, so p1.jpg goes to the end.
    list().dropSelection(3);
    EXPECT_EQ(names(Tool::zip), (std::vector<std::string>{"p2.jpg", "p3.jpg", "p1.jpg"}));
    // A per-file tool has no order to change.
    batch(Tool::convert).add(photos(3));
    settle();
    show(Tool::convert);
    selectRows({0});
    // The same call as above, this time on a list that doesn't reorder. It checks that the refusal
    // lies in dropSelection itself and not only in the drag mode.
    list().dropSelection(3);
    EXPECT_EQ(names(Tool::convert), (std::vector<std::string>{"p1.jpg", "p2.jpg", "p3.jpg"}));
}

TEST_P(ToolScreenTest, DeleteRemovesTheSelectedRowsAndEmptiesTheSelection) {
    batch(Tool::convert).add(photos(5));
    settle();
    show(Tool::convert);
    QTest::keyClick(&list(), Qt::Key_Delete);  // nothing selected: nothing goes
    EXPECT_EQ(batch(Tool::convert).rows().size(), 5u);
    // Rows 0, 2 and 4 are p1, p3 and p5. Taking out rows that don't adjoin shows that the removal
    // goes by id: row numbers would shift after the first one.
    selectRows({0, 2, 4});
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(names(Tool::convert), (std::vector<std::string>{"p2.jpg", "p4.jpg"}));
    // The batch has already lost the rows, but the list drops their ids from its selection only
    // when it catches up in the next turn.
    nextTurn();
    EXPECT_TRUE(list().selection().empty());
    // Row 1 is p4.jpg by now. Backspace has to remove just as Delete does.
    selectRows({1});
    QTest::keyClick(&list(), Qt::Key_Backspace);
    EXPECT_EQ(names(Tool::convert), (std::vector<std::string>{"p2.jpg"}));
}

TEST_P(ToolScreenTest, TheHoverCrossRemovesItsRow) {
    batch(Tool::convert).add(photos(2));
    settle();
    show(Tool::convert);
    const QRect second = list().visualRect(list().rows().index(1));
    // The pointer first goes to the first row, so that the move onto the second is a real change
    // of position with a row to leave.
    QTest::mouseMove(list().viewport(), QPoint(1, 1));
    QTest::mouseMove(list().viewport(), second.center());
    EXPECT_EQ(list().hoveredRow(), 1);
    const QRect cross = list().removeButtonRect(1);
    EXPECT_EQ(cross.width(), ToolFileList::removeAreaWidth);
    EXPECT_GE(second.height(), ToolFileList::minimumRowHeight);
    // The help event is sent directly, which avoids waiting for Qt's tooltip delay. It carries the
    // position twice, in the viewport for finding the cross and on the screen for placing the tip.
    QHelpEvent help(QEvent::ToolTip, cross.center(), list().viewport()->mapToGlobal(cross.center()));
    QApplication::sendEvent(list().viewport(), &help);
    EXPECT_EQ(QToolTip::text(), "Remove from the list");
    // The tooltip is shared by the application, so it is hidden before the click and can't leak
    // its text into a later check.
    QToolTip::hideText();
    QTest::mouseClick(list().viewport(), Qt::LeftButton, Qt::NoModifier, cross.center());
    EXPECT_EQ(names(Tool::convert), (std::vector<std::string>{"p1.jpg"}));
}

// A screen reader meets each row as one element read as the row's spoken line, which it can
// select and remove by the row's actions, as the cross does under the pointer.
TEST_P(ToolScreenTest, EachRowIsOneElementThatItsActionRemoves) {
    batch(Tool::convert).add(photos(3));
    settle();
    show(Tool::convert);
    // A widget has the keyboard focus only in an active window, and the focus checks further down
    // depend on that.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QAccessibleInterface* files = QAccessible::queryAccessibleInterface(&list());
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->role(), QAccessible::List);
    EXPECT_EQ(files->text(QAccessible::Name), "Files");
    ASSERT_EQ(files->childCount(), 3);
    for (int at = 0; at < 3; ++at) {
        SCOPED_TRACE(at);
        QAccessibleInterface* row = files->child(at);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->text(QAccessible::Name), qstr(batch(Tool::convert).rows()[at].statusText()));
        EXPECT_EQ(row->childCount(), 0) << "the row's parts are not read apart";
        EXPECT_EQ(row->parent(), files);
        EXPECT_EQ(files->indexOfChild(row), at);
        // Asking again must give the same object. An assistive client holds on to elements, and a
        // fresh one per query would lose the identity that the unique id below relies on.
        EXPECT_EQ(files->child(at), row) << "one element per row, kept";
        const QRect shown = list().visualRect(list().rows().index(at));
        // Accessible rectangles are in screen coordinates, while visualRect is in those of the
        // viewport, hence the mapping.
        EXPECT_EQ(row->rect(), QRect(list().viewport()->mapToGlobal(shown.topLeft()), shown.size()));
        EXPECT_EQ(files->childAt(row->rect().center().x(), row->rect().center().y()), row);
        EXPECT_FALSE(row->state().invisible);
        ASSERT_NE(row->actionInterface(), nullptr);
        EXPECT_EQ(row->actionInterface()->actionNames(),
                  QStringList({QAccessibleActionInterface::toggleAction(), "Remove from the list"}));
        EXPECT_EQ(row->actionInterface()->localizedActionName("Remove from the list"), "Remove from the list");
    }

    // This pointer is used beyond the removal of its row, up to the isValid() check, and no
    // further.
    QAccessibleInterface* second = files->child(1);
    // The toggle action selects by the row's id, so the list's own selection and the element's
    // state have to agree, and the first row must stay unselected.
    second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(list().selection(), std::set<std::string>{list().rows().row(1).id});
    EXPECT_TRUE(second->state().selected);
    EXPECT_FALSE(files->child(0)->state().selected);

    // The current row is the focus only while the list has it.
    list().setCurrentIndex(list().rows().index(1));
    list().setFocus();
    ASSERT_TRUE(list().hasFocus());
    EXPECT_EQ(files->focusChild(), second);
    EXPECT_TRUE(second->state().focused);
    // Moves the focus out of the list while row 1 stays current, which separates being current
    // from being focused.
    namedChild<QPushButton>(footer(), "clear")->setFocus();
    EXPECT_FALSE(second->state().focused);

    // Taken while the element is alive, because the id is the only way to ask for it once it has
    // been let go.
    const QAccessible::Id secondId = QAccessible::uniqueId(second);
    second->actionInterface()->doAction("Remove from the list");
    EXPECT_EQ(names(Tool::convert), (std::vector<std::string>{"p1.jpg", "p3.jpg"}));
    nextTurn();
    // The element goes in two steps. After this turn the object still exists but reports itself
    // invalid, so a client that holds it gets an honest answer; after the next round of events its
    // id leads nowhere, and the pointer must not be touched again.
    EXPECT_FALSE(second->isValid()) << "the element of a removed row reads as gone";
    ASSERT_EQ(files->childCount(), 2);
    EXPECT_EQ(files->child(1)->text(QAccessible::Name), qstr(batch(Tool::convert).rows()[1].statusText()));
    QApplication::processEvents();
    EXPECT_EQ(QAccessible::accessibleInterface(secondId), nullptr) << "the gone row's element is let go";
    files->child(0)->actionInterface()->doAction("Remove from the list");
    EXPECT_EQ(names(Tool::convert), (std::vector<std::string>{"p3.jpg"}));
}

TEST_P(ToolScreenTest, RowsShowNamesAndMessagesAsTheyAre) {
    // A name with tags and an ampersand: shown as rich text it would lose its tags, and read as a
    // button text it would lose the "&".
    const std::string odd = "<b>R&D<i>.jpg";
    // Has this one file fail, so that its name turns up in the failure message too and both texts
    // can be checked.
    failing->insert(odd);
    ConvertSettings png;
    png.target = ConvertSettings::Target::png;
    batch(Tool::convert).setConvertSettings(png);
    batch(Tool::convert).add({photo(odd), photo("a-very-long-file-name-that-will-not-fit-in-its-row-at-all.jpg")});
    settle();
    show(Tool::convert);
    const QModelIndex first = list().rows().index(0);
    EXPECT_EQ(first.data(Qt::DisplayRole).toString().toStdString(), odd);
    // A reference into the list's model, good only while the rows stay as they are, so it is used
    // before anything else changes the list.
    const ToolRow& row = list().rows().row(0);
    ASSERT_TRUE(row.state.is<ToolRow::State::Failed>());
    EXPECT_THAT(row.state.as<ToolRow::State::Failed>()->text, ::testing::HasSubstr(odd));
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString().toStdString(), row.statusText());
    // A tooltip that Qt would take for markup is escaped.
    EXPECT_TRUE(first.data(Qt::ToolTipRole).toString().contains("&lt;b&gt;"));
    EXPECT_EQ(list().shownName(0).toStdString(), odd);
    screenshot("convert-failed-row");

    // Narrow, the long name keeps its start and its extension.
    screen->resize(460, 560);
    QApplication::processEvents();
    const QString shown = list().shownName(1);
    // The cut falls in the middle, marked by the ellipsis U+2026. Cut at the end, the name would
    // lose the extension that tells the files apart.
    EXPECT_TRUE(shown.startsWith("a-very")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("all.jpg")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    screenshot("convert-narrow");
}

// The notice that a file changed after it was checked, under the Resize list beside "1 of 1 ready
// · …", at the page's least width and a wider one, at the pinned font and at 14 pt: its lines show
// whole, and it reads as the whole sentence, shortened in the file's name where a long name leaves
// no room.
TEST_P(ToolScreenTest, TheChangedNoticeReadsInItsTwoLines) {
    // The short name stands first on purpose: index 0 is the case in which the sentence has to
    // read in full, while the long ones may be shortened.
    std::vector<std::string> names = {"photo.png"};
    names.insert(names.end(), testing::longNoticeNames.begin(), testing::longNoticeNames.end());
    for (const testing::Look& look : {testing::allLooks[0], testing::largeFontLook}) {
        const testing::LookScope scope(look);
        for (const int width : {testing::leastPageWidth, 900}) {
            for (std::size_t index = 0; index < names.size(); ++index) {
                const std::string& name = names[index];
                const std::string shot = "resize-changed-notice-" + std::string(look.name) + "-" +
                                         std::to_string(width) + "-" + std::to_string(index);
                SCOPED_TRACE(shot);
                ToolBatch& resize = batch(Tool::resize);
                // The batch outlives the screens of the loop, so the row of the round before has
                // to go first.
                resize.removeAll();
                resize.add({photo(name)});
                settle();
                const QString whole = testing::changedNoticeOf(name);
                // The notice is set directly on the batch, so the test needs no real change on
                // disk and knows the exact sentence to expect.
                resize.setNotice(whole.toStdString());
                show(Tool::resize).resize(width, 560);
                screenshot(shot);
                const QLabel* notice = namedChild<QLabel>(footer(), "notice");
                testing::expectNoticeReads(*notice, whole, QString::fromStdString(name), *screen,
                                           *namedChild<QWidget>(footer(), "status"));
                if (index == 0) {
                    EXPECT_EQ(notice->text(), whole) << "with a short name the sentence reads whole";
                }
                EXPECT_THAT(testing::cutTexts(footer()), ::testing::IsEmpty());
            }
        }
    }
}

// The lines a word-wrapped label lays its text out in, at its width now.
QStringList laidOutLines(const QLabel& label, const QString& text) {
    // Repeats the label's wrapping with a QTextLayout of the same font and width, since QLabel
    // doesn't tell where its lines break. Each line needs its width set before its length means
    // anything, and createLine() returns an invalid line once the text is used up. The space at a
    // break is trimmed off so that a line can be judged by its ends.
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.contentsRect().width());
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

// A line that starts with a size's unit, or ends on an arrow or a colon, has a size torn apart.
bool tearsASize(const QStringList& lines) {
    // Three signs of a torn size: "MB → 29 MB" begins with a unit that left its number behind,
    // "9.72 MB →" ends on the arrow, and "Smallest possible:" ends on the colon. The word boundary
    // keeps words that merely begin with a B from counting as a unit.
    static const QRegularExpression unitFirst(QStringLiteral("^(B|KB|MB|GB)\\b"));
    for (const QString& line : lines) {
        if (unitFirst.match(line).hasMatch() || line.endsWith(QChar(0x2192)) || line.endsWith(QChar(':'))) return true;
    }
    return false;
}

// At 14 pt and the page's least width the footer's sizes never break apart: "9.72 MB → 29 MB"
// keeps each number with its unit and the arrow with the size after it, where the same words with
// plain spaces put "29" and "MB" on two lines; a note keeps "Smallest possible:" with its size.
TEST_P(ToolScreenTest, AtALargeFontTheFooterKeepsEachSizeWhole) {
    const testing::LookScope scope(testing::largeFontLook);
    // Replaces the render so that the totals are known: two outputs of 14,500,000 bytes make 29
    // MB, and the two originals of 4,860,000 bytes set below make 9.72 MB. Each output also
    // carries a note with a size in it, for the second half of the test.
    renderer->onRender = [&](const testing::FakeRenderer::Files& files, const Recipe&,
                             int run) -> RenderResult<std::vector<OutputFile>> {
        std::vector<OutputFile> outputs;
        for (const auto& file : files) {
            OutputFile output = testing::FakeRenderer::output(run, file.stem().string() + ".png", FileFormat::png,
                                                              14'500'000);
            output.notes.push_back(OutputNote::targetNotReached(1510));
            outputs.push_back(output);
        }
        return outputs;
    };
    std::vector<std::filesystem::path> files = photos(2);
    // Set before the files are added, so the batch meets them with these sizes.
    for (const auto& file : files) renderer->factsOf[file].bytes = 4'860'000;
    ConvertSettings toPNG;
    toPNG.target = ConvertSettings::Target::png;
    batch(Tool::convert).setConvertSettings(toPNG);
    batch(Tool::convert).add(files);
    settle();
    show(Tool::convert).resize(testing::leastPageWidth, 560);
    screenshot("convert-sizes-large-font");
    const QLabel& status = *namedChild<QLabel>(footer(), "statusLine");
    // Makes sure that the line really holds both sizes; a status without them could not tear and
    // would pass for nothing.
    ASSERT_TRUE(status.text().contains(QStringLiteral("9.72")) && status.text().contains(QStringLiteral("29")))
        << status.text().toStdString();
    const QStringList lines = laidOutLines(status, status.text());
    EXPECT_FALSE(tearsASize(lines)) << lines.join(QStringLiteral(" / ")).toStdString();
    // The counter-check: with U+00A0 replaced by plain spaces, the same text at the same width has
    // to tear. If it didn't, the line would fit by luck and the check before it would prove
    // nothing about the no-break spaces.
    QString plain = status.text();
    plain.replace(QChar(0x00A0), QChar(' '));
    EXPECT_TRUE(tearsASize(laidOutLines(status, plain)))
        << "the same words with plain spaces would tear a size here: "
        << laidOutLines(status, plain).join(QStringLiteral(" / ")).toStdString();
    ASSERT_FALSE(batch(Tool::convert).rows().front().notes.empty());
    const QString note = QString::fromStdString(batch(Tool::convert).rows().front().notes.front());
    // Where a line breaks depends on the width, so several narrow ones are tried to move the break
    // through the note.
    for (const int width : {60, 80, 100, 120, 140}) {
        QLabel narrow(note);
        narrow.setFont(status.font());
        narrow.setWordWrap(true);
        narrow.setFixedWidth(width);
        EXPECT_FALSE(tearsASize(laidOutLines(narrow, note)))
            << laidOutLines(narrow, note).join(QStringLiteral(" / ")).toStdString();
    }
}

// Changes made in one turn of the event loop show as the last of them.
TEST_P(ToolScreenTest, ChangesInOneTurnShowTheLastState) {
    batch(Tool::convert).add(photos(2));
    settle();
    show(Tool::convert);
    // The selected row belongs to the files that are about to go, so an id left over from them
    // would show in the selection check.
    selectRows({0});

    // Emptied and given another file: the list with that file, nothing selected, its footer.
    batch(Tool::convert).removeAll();
    // No turn of the event loop lies between the removal and this addition, so the screen has to
    // come out right from the end state alone, without having shown the empty one.
    batch(Tool::convert).add({photo("another.jpg")});
    settle();
    nextTurn();
    EXPECT_FALSE(screen->showsEmptyState());
    ASSERT_EQ(list().rows().rowCount(), 1);
    EXPECT_EQ(list().rows().row(0).name(), "another.jpg");
    EXPECT_TRUE(list().selection().empty());
    EXPECT_EQ(namedChild<QPushButton>(footer(), "save")->text(), "Save…");
    EXPECT_TRUE(namedChild<QPushButton>(footer(), "save")->isEnabled());

    // Given files and emptied: the empty state.
    batch(Tool::convert).add(photos(2));
    // The reverse order: the rows come and go before the screen looks, so no list may be left
    // standing.
    batch(Tool::convert).removeAll();
    nextTurn();
    EXPECT_TRUE(screen->showsEmptyState());
    EXPECT_EQ(list().rows().rowCount(), 0);
}

// The parts are joined by " · " only when both are there. With neither the line is empty, and with
// the pixels gone no separator is left at the front. The second note never shows.
TEST(ToolRowDetailLine, PixelsAndTheFirstNoteOnly) {
    ToolRow row{.id = "1", .url = "/x.jpg"};
    EXPECT_EQ(toolRowDetailLine(row), "");
    row.pixels = "4032×3024 → 1600×1200";
    row.notes = {"Metadata removed", "Second note"};
    EXPECT_EQ(toolRowDetailLine(row), "4032×3024 → 1600×1200 · Metadata removed");
    row.pixels.reset();
    EXPECT_EQ(toolRowDetailLine(row), "Metadata removed");
}

// ---- Footer

TEST_P(ToolScreenTest, HandOverControlsWaitForReadyResultsAndForAnySave) {
    batch(Tool::convert).add(photos(2));
    // Shown before settle(), so the batch is still at work and the controls can be seen waiting.
    show(Tool::convert);
    // The order is copy button, save button, save shortcut, drag handle. The shortcut is looked at
    // separately because it is an object of its own: greying the button would not stop Ctrl+S.
    auto handOverEnabled = [&] {
        return std::vector<bool>{namedChild<QPushButton>(footer(), "copy")->isEnabled(),
                                 namedChild<QPushButton>(footer(), "save")->isEnabled(),
                                 namedChild<QShortcut>(footer(), "saveShortcut")->isEnabled(),
                                 namedChild<DragHandle>(footer(), "dragHandle")->isDragEnabled()};
    };
    const std::vector<bool> none{false, false, false, false};
    const std::vector<bool> all{true, true, true, true};
    ASSERT_TRUE(batch(Tool::convert).isBusy());
    EXPECT_EQ(handOverEnabled(), none);
    // Clearing stays possible during the work and, further down, during another tool's save; only
    // handing over has to wait.
    EXPECT_TRUE(namedChild<QPushButton>(footer(), "clear")->isEnabled());
    settle();
    nextTurn();
    EXPECT_EQ(handOverEnabled(), all);
    EXPECT_EQ(namedChild<QPushButton>(footer(), "save")->text(), "Save All…");
    EXPECT_EQ(namedChild<QPushButton>(footer(), "save")->accessibleName(), "Save all files");
    EXPECT_EQ(namedChild<DragHandle>(footer(), "dragHandle")->count(), 2);
    EXPECT_FALSE(namedChild<QLabel>(footer(), "statusLine")->text().isEmpty());

    // A save of another tool holds this one too.
    batch(Tool::compress).add({photo("other.jpg")});
    settle();
    // One result asks for a file location, not for a folder. As long as this panel has no answer
    // the save counts as running, and that is what holds the Convert footer.
    model().save(Tool::compress);
    ASSERT_EQ(panels.locations.size(), 1u);
    EXPECT_EQ(panels.locations[0].start, temp / "in") << "the panel opens in the original's folder";
    nextTurn();
    EXPECT_EQ(handOverEnabled(), none);
    EXPECT_TRUE(namedChild<QPushButton>(footer(), "clear")->isEnabled());
    // Called directly, past the disabled button, to show that the footer's save refuses by itself.
    footer().save();  // nothing while another save runs
    EXPECT_TRUE(panels.folders.empty());
    // No location means the panel was cancelled. That ends the save as well, so the controls must
    // come back.
    panels.locations[0].answer(std::nullopt);
    nextTurn();
    EXPECT_EQ(handOverEnabled(), all);

    // One file left: "Save…".
    selectRows({1});
    list().removeSelection();
    settle();
    nextTurn();
    EXPECT_EQ(namedChild<QPushButton>(footer(), "save")->text(), "Save…");
    EXPECT_EQ(namedChild<QPushButton>(footer(), "save")->accessibleName(), "Save file");
    EXPECT_EQ(namedChild<QPushButton>(footer(), "copy")->accessibleName(), "Copy files");
    EXPECT_THAT(namedChild<QPushButton>(footer(), "copy")->accessibleDescription().toStdString(),
                ::testing::HasSubstr("your file manager"));
}

// A source of as many ready files as it is told, which counts how often it is asked to list them.
class CountedFiles final : public HandOverSource {
public:
    // takeFiles and takeFilesNow go through here as well, so whichever way the files are listed,
    // it is counted.
    std::vector<ReadyFile> readyFiles() const override {
        listed += 1;
        return std::vector<ReadyFile>(count, ReadyFile{.name = "a.jpg", .location = "/ready/a.jpg"});
    }
    // Answers from the number alone and leaves the counter untouched, which is what lets the test
    // tell counting from listing.
    std::size_t readyCount() const override { return count; }
    bool canHandOver() const override { return count > 0; }
    void takeFiles(FilesAnswer answer) override { answer(readyFiles()); }
    std::optional<std::vector<ReadyFile>> takeFilesNow() override { return readyFiles(); }
    void noteHandedOver() override {}
    void noteSaved(std::int64_t) override {}
    std::vector<Path> originals() const override { return {}; }
    void checkAgain(const std::vector<Path>&) override {}
    std::optional<Path> saveFolder() const override { return std::nullopt; }
    void holdChanges() override {}
    void releaseChanges() override {}

    std::size_t count = 0;
    // Mutable because readyFiles() is const and still has to count its calls.
    mutable int listed = 0;
};

// A tool page refreshes its drag handle and Save button after every result: they follow the count of
// files ready, and never list thousands of them to count them.
TEST(HandOverRowCount, FollowsTheFilesReadyWithoutListingThem) {
    RecordingClipboard clipboard;
    ManualExecutor executor;
    HandOver handOver(executor, FilePanelsPort{}, clipboard, HandOver::SavingSpan::wholeSave, "tools");
    CountedFiles source;
    HandOverRow row(handOver, source);
    struct Case {
        std::size_t count;
        QString save;
        bool enabled;
    };
    // The cases lie around the change from one file to several: nothing ready reads "Save…" but is
    // disabled, one file reads the same and is enabled, and 3000 read "Save All…". With that many,
    // listing them on each refresh would be costly.
    for (const Case& c : {Case{0, "Save…", false}, Case{1, "Save…", true}, Case{3000, "Save All…", true}}) {
        source.count = c.count;
        row.refresh();
        EXPECT_EQ(namedChild<DragHandle>(row, "dragHandle")->count(), static_cast<long long>(c.count));
        EXPECT_EQ(namedChild<QPushButton>(row, "save")->text(), c.save);
        EXPECT_EQ(namedChild<QPushButton>(row, "save")->isEnabled(), c.enabled);
        EXPECT_EQ(HandOver::saveTitle(source), c.save.toStdString());
    }
    // Covers refresh() and saveTitle() for the three cases together: not one of them may have
    // asked for the files.
    EXPECT_EQ(source.listed, 0);
}

TEST_P(ToolScreenTest, FooterButtonsCallTheModel) {
    ConvertSettings png;
    png.target = ConvertSettings::Target::png;
    batch(Tool::convert).setConvertSettings(png);
    batch(Tool::convert).add(photos(2));
    settle();
    show(Tool::convert);

    // The drag handle offers the results and marks them handed over when dropped.
    std::vector<std::filesystem::path> dragged;
    // Stands in for the system's drag, which would block a test. It records the files it is given,
    // and returning true reports that they were dropped somewhere.
    namedChild<DragHandle>(footer(), "dragHandle")->setStartDrag([&](const std::vector<std::filesystem::path>& files) {
        dragged = files;
        return true;
    });
    EXPECT_TRUE(model().hasResults());
    // Press, a move of ten pixels and release: the move with the button held is what turns the
    // press into a drag.
    QTest::mousePress(namedChild<DragHandle>(footer(), "dragHandle"), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseMove(namedChild<DragHandle>(footer(), "dragHandle"), QPoint(20, 10));
    QTest::mouseRelease(namedChild<DragHandle>(footer(), "dragHandle"), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    EXPECT_EQ(dragged.size(), 2u);
    // The results count as handed over now, but they are still there: the copy and the saves below
    // work on them.
    EXPECT_FALSE(model().hasResults());

    namedChild<QPushButton>(footer(), "copy")->click();
    ASSERT_NE(clipboard.files(), nullptr);
    EXPECT_EQ(clipboard.files()->size(), 2u);
    namedChild<QPushButton>(footer(), "save")->click();
    ASSERT_EQ(panels.folders.size(), 1u);
    EXPECT_EQ(panels.folders[0].start, temp / "in");
    // Cancelled so that the save ends. With a panel left open, the saves below would be refused
    // and their counts would not grow.
    panels.folders[0].answer(std::nullopt);

    // Return saves while no text field has the keyboard.
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Return);
    EXPECT_EQ(panels.folders.size(), 2u);
    panels.folders[1].answer(std::nullopt);
    // So does Ctrl+S, anywhere in the window.
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    // The key goes to the controls and not to the footer, which shows that the shortcut works from
    // elsewhere in the window.
    QTest::keyClick(namedChild<ToolControls>(*screen, "controls"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(panels.folders.size(), 3u);
    panels.folders.back().answer(std::nullopt);

    // The batch is empty at once, while the screen changes to its empty state only in the next
    // turn.
    namedChild<QPushButton>(footer(), "clear")->click();
    EXPECT_TRUE(batch(Tool::convert).rows().empty());
    nextTurn();
    EXPECT_TRUE(screen->showsEmptyState());
}

// Return presses the focused footer button rather than saving. Save goes grey while its panel is up,
// and the focus it passed on comes back to it when the panel closes, not to the page's next control.
TEST_P(ToolScreenTest, ReturnPressesTheFocusedButtonAndTheFocusComesBackFromTheSavePanel) {
    pressButtonsOnReturn();
    batch(Tool::compress).add(photos(2));
    settle();
    show(Tool::compress);
    settle();
    QApplication::processEvents();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    auto* copy = namedChild<QPushButton>(footer(), "copy");
    auto* save = namedChild<QPushButton>(footer(), "save");
    ASSERT_TRUE(save->isEnabled());

    copy->setFocus(Qt::TabFocusReason);
    QTest::keyClick(copy, Qt::Key_Return);
    ASSERT_NE(clipboard.files(), nullptr) << "Return on Copy copies";
    // The same key saves when the list has the focus, so the absence of a panel here shows that
    // the button took it.
    EXPECT_EQ(panels.total(), 0u);
    nextTurn();

    // Both keys press a focused button. The recorded panels are cleared at the end of each round,
    // so index 0 is the panel of the current one.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Space");
        save->setFocus(Qt::TabFocusReason);
        QTest::keyClick(save, key);
        ASSERT_EQ(panels.folders.size(), 1u);
        // The button turns grey in the next turn and not during the key press. Qt then moves the
        // focus on, because a disabled widget can't keep it.
        nextTurn();
        ASSERT_FALSE(save->isEnabled()) << "no second save while the panel is up";
        EXPECT_NE(screen->focusWidget(), save);
        // Answered before the list is cleared, since the answer is a callback held in that entry.
        panels.folders[0].answer(std::nullopt);
        panels.folders.clear();
        nextTurn();
        EXPECT_TRUE(save->isEnabled());
        EXPECT_EQ(screen->focusWidget(), save);
    }
}

TEST_P(ToolScreenTest, ReturnInATextFieldDoesNotSave) {
    batch(Tool::zip).add(photos(2));
    settle();
    show(Tool::zip);
    auto* name = namedChild<ToolControls>(*screen, "controls")->findChild<QLineEdit*>("zipName");
    ASSERT_NE(name, nullptr);
    screen->activateWindow();
    name->setFocus();
    QApplication::processEvents();
    // Without this check, a field that failed to get the focus would make the test say nothing
    // about Return in a text field.
    ASSERT_EQ(QApplication::focusWidget(), name);
    QTest::keyClick(name, Qt::Key_Return);
    // A zip is one file, so a save would have asked for a location; that is the list to look at,
    // not the folders.
    EXPECT_TRUE(panels.locations.empty());
}

// ---- Screen

TEST_P(ToolScreenTest, AFolderDroppedOnAnEmptyZipScreenIsAcceptedAndAddsNothing) {
    show(Tool::zip);
    ASSERT_TRUE(screen->showsEmptyState());
    std::filesystem::create_directories(temp / "folder");
    // Starts as false so that a drop that never arrived can't pass for an accepted one.
    bool accepted = false;
    drop(*screen, {QUrl::fromLocalFile(QString::fromStdString((temp / "folder").string()))}, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(screen->isTargeted());
    EXPECT_TRUE(batch(Tool::zip).rows().empty());
    EXPECT_TRUE(screen->showsEmptyState());
    // A drag without URLs is refused.
    QMimeData text;
    // Plain text carries no URLs, so the drag is already turned down when it enters and no drop
    // would follow.
    text.setText("hello");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_P(ToolScreenTest, DroppedPicturesReplaceTheEmptyStateByTheList) {
    show(Tool::convert);
    const auto files = photos(2);
    bool accepted = false;
    drop(*screen,
         {QUrl::fromLocalFile(QString::fromStdString(files[0].string())),
          QUrl::fromLocalFile(QString::fromStdString(files[1].string()))},
         &accepted);
    EXPECT_TRUE(accepted);
    // The batch has the files right after the drop, while the list replaces the empty state in the
    // next turn.
    EXPECT_EQ(batch(Tool::convert).rows().size(), 2u);
    nextTurn();
    EXPECT_FALSE(screen->showsEmptyState());
    EXPECT_TRUE(namedChild<ToolFileList>(*screen, "files")->isVisible());

    // Hovering over the list: the highlight lies 6 px inside the screen and takes no clicks.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/x.jpg")});
    QDragEnterEvent enter(QPoint(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &enter);
    EXPECT_TRUE(dropHighlight(*screen)->isVisible());
    // On the 720×560 screen that is a 708×548 rectangle at (6, 6).
    EXPECT_EQ(dropHighlight(*screen)->geometry(), screen->rect().adjusted(6, 6, -6, -6));
    // The highlight lies above the list, so it has to let the mouse through or it would take the
    // events meant for the rows.
    EXPECT_TRUE(dropHighlight(*screen)->testAttribute(Qt::WA_TransparentForMouseEvents));
    settle();
    screenshot("convert-drop-highlight");
    QDragLeaveEvent leave;
    QApplication::sendEvent(screen.get(), &leave);
    EXPECT_FALSE(dropHighlight(*screen)->isVisible());
}

TEST_P(ToolScreenTest, TheEmptyStateLightsUpWhileTargeted) {
    show(Tool::resize);
    // Set before the first hover, so that the colours can be compared straight after the event,
    // without waiting for an animation.
    screen->setDisplayPreferences({.reduceMotion = true});
    DropOutline& outline = *namedChild<ToolEmptyState>(*screen, "emptyState")
                                ->findChild<DropOutline*>(QStringLiteral("dropArea"));
    // Kept as the measure for later: the targeted colour must differ from it, and leaving must
    // bring it back exactly.
    const QColor rest = outline.strokeColor();
    EXPECT_EQ(outline.fillColor().alpha(), 0);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/x.jpg")});
    QDragEnterEvent enter(QPoint(50, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(screen.get(), &enter);
    // Reduced motion: the targeted look at once.
    EXPECT_FALSE(outline.isAnimating());
    EXPECT_EQ(outline.strokeColor(), DesignColor::accent().resolve(outline.palette()));
    EXPECT_NE(outline.strokeColor(), rest);
    EXPECT_NEAR(outline.fillColor().alphaF(), DropOutline::areaFillOpacity, 0.01);
    EXPECT_EQ(
        namedChild<ToolEmptyState>(*screen, "emptyState")->findChild<SymbolView*>(QStringLiteral("symbol"))->color(),
        DesignColor::accent().resolve(outline.palette()));
    EXPECT_FALSE(dropHighlight(*screen)->isVisible());  // the empty state shows the hover itself
    screenshot("resize-empty-targeted");

    // Without reduced motion the change eases over the hover time.
    QDragLeaveEvent leave;
    QApplication::sendEvent(screen.get(), &leave);
    EXPECT_EQ(outline.strokeColor(), rest);
    // The switch reaches beyond this screen, so it is turned off again at the end of the test.
    setAnimationsEnabled(true);
    screen->setDisplayPreferences({.reduceMotion = false});
    QApplication::sendEvent(screen.get(), &enter);
    EXPECT_TRUE(outline.isAnimating());
    // Checked right after the event and before any waiting, while the animation is still on its
    // way; after the wait, progress must have reached exactly 1.
    EXPECT_LT(outline.progress(), 1.0);
    QTest::qWait(250);
    EXPECT_FALSE(outline.isAnimating());
    EXPECT_EQ(outline.progress(), 1.0);
    setAnimationsEnabled(false);
}

TEST_P(ToolScreenTest, AddFilesAsksTheModelsPanelForTheTool) {
    show(Tool::pdfTools);
    EXPECT_EQ(namedChild<ToolEmptyState>(*screen, "emptyState")->accessibleName(), "Drop area. Drop PDFs or pictures");
    namedChild<ToolEmptyState>(*screen, "emptyState")->findChild<QPushButton*>(QStringLiteral("addFiles"))->click();
    ASSERT_EQ(panels.files.size(), 1u);
    EXPECT_EQ(panels.files[0].message, "Choose images or PDFs");
    // An empty answer is a cancelled panel: no rows come of it, and the empty state stays.
    panels.files[0].answer({});
    nextTurn();
    EXPECT_TRUE(screen->showsEmptyState());
}

TEST_P(ToolScreenTest, ACompletionIsAnnouncedOncePerRunAndNotOnAppearing) {
    batch(Tool::convert).add(photos(3));
    settle();
    // The batch finished before the screen existed. Without this check, the silence below could
    // simply mean that there was nothing to announce.
    ASSERT_TRUE(batch(Tool::convert).completion());
    show(Tool::convert);
    EXPECT_TRUE(announcer.spoken.empty());

    // A new run with the same words is still news.
    ConvertSettings settings = batch(Tool::convert).convertSettings();
    // Another quality makes the batch render again. The nextTurn() after each run keeps the two
    // apart: changes within one turn show only as the last of them, and one announcement would go
    // missing.
    settings.quality = 70;
    batch(Tool::convert).setConvertSettings(settings);
    settle();
    nextTurn();
    settings.quality = 85;
    batch(Tool::convert).setConvertSettings(settings);
    settle();
    nextTurn();
    EXPECT_EQ(announcer.spoken, (std::vector<std::string>{"3 files ready", "3 files ready"}));

    // Hidden, nothing is said; shown again, the run it finds is not said either.
    screen->hide();
    // This run ends while the screen is hidden. The count stays at 2 after the screen is shown
    // again, so it neither announces late nor takes the found result for a new one.
    settings.quality = 60;
    batch(Tool::convert).setConvertSettings(settings);
    settle();
    screen->show();
    nextTurn();
    EXPECT_EQ(announcer.spoken.size(), 2u);
}

TEST_P(ToolScreenTest, OkOnTheAlertClearsTheFailure) {
    show(Tool::compress);
    // Title and detail are set directly on the model, with markup and an ampersand in the detail
    // to show that the alert takes them literally.
    model().setFailure(Failure::make("Couldn't save the files", "<b>Check</b> & try again"));
    QApplication::processEvents();
    QMessageBox* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), "Couldn't save the files");
    EXPECT_EQ(alert->informativeText(), "<b>Check</b> & try again");
    // QMessageBox keeps its informative text in an inner label, which is found here by its
    // content. Its format has to be plain text, or "<b>" would be read as a tag.
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        if (label->text() == alert->informativeText()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    alert->button(QMessageBox::Ok)->click();
    QApplication::processEvents();
    EXPECT_FALSE(model().failure());
    EXPECT_EQ(openAlert(), nullptr);
    // One more round of events, in case something still pending would open the alert again.
    QApplication::processEvents();
    EXPECT_EQ(openAlert(), nullptr);
    // A new failure with the same words shows again.
    model().setFailure(Failure::make("Couldn't save the files", "<b>Check</b> & try again"));
    nextTurn();
    ASSERT_NE(openAlert(), nullptr);
    // The failure can also go away in the model, without the button; the alert then has to close
    // by itself.
    model().setFailure(std::nullopt);
    nextTurn();  // the alert closes
    QApplication::processEvents();
    EXPECT_EQ(openAlert(), nullptr);
}

TEST_P(ToolScreenTest, FixFilesHasNoToolScreen) {
    // The screen is built without controls, list or empty state, so the fixture's list() and
    // footer() are not used here.
    show(Tool::fixFiles);
    EXPECT_EQ(screen->findChild<ToolControls*>(), nullptr);
    EXPECT_EQ(screen->findChild<ToolFileList*>(), nullptr);
    EXPECT_FALSE(screen->showsEmptyState());
}

// Every text of a screen shows whole: a wrapped label has the height its lines need (up to the
// lines it may take), a one-line text the width of its text.
void expectNothingCut(QWidget& screen, const std::string& name) {
    for (QLabel* label : screen.findChildren<QLabel*>()) {
        // Visibility is asked relative to the screen: labels on its hidden parts don't count, and
        // empty ones have nothing to cut.
        if (!label->isVisibleTo(&screen) || label->text().isEmpty()) continue;
        const std::string text = name + ": " + label->text().toStdString();
        if (label->wordWrap()) {
            // The maximum height caps the demand: a label that needs 48 px but may take 32 has to
            // be 32 high, because its text is limited on purpose.
            const int needed = std::min(label->heightForWidth(label->width()), label->maximumHeight());
            EXPECT_GE(label->height(), needed) << text;
        } else {
            EXPECT_GE(label->width(), label->sizeHint().width()) << text;
        }
    }
    for (QWidget* widget : screen.findChildren<QWidget*>()) {
        // TextLine draws its own text and is no QLabel, so it is found by its type among the
        // widgets and asked itself whether it had to cut.
        const auto* line = dynamic_cast<const TextLine*>(widget);
        if (line == nullptr || !line->isVisibleTo(&screen)) continue;
        EXPECT_FALSE(line->isCut()) << name << ": " << line->text().toStdString();
    }
}

TEST_P(ToolScreenTest, ScreenshotsOfEveryToolEmptyAndWithRows) {
    // Settings that make something of the sample photos, and one file that fails.
    ConvertSettings png;
    png.target = ConvertSettings::Target::png;
    batch(Tool::convert).setConvertSettings(png);
    CompressSettings strength;
    strength.mode = CompressSettings::Mode::strength;
    batch(Tool::compress).setCompressSettings(strength);
    ResizeSettings smaller;
    smaller.longestSide = 400;
    batch(Tool::resize).setResizeSettings(smaller);
    PDFSettings images;
    images.job = PDFSettings::Job::imagesToPDF;
    batch(Tool::pdfTools).setPDFSettings(images);
    // By name this is the third photo. The tools that get three files show it, while Zip gets two
    // and never meets it.
    failing->insert("p3.jpg");
    for (const testing::Look& look : testing::allLooks) {
        const testing::LookScope scope(look);
        for (Tool tool : ToolsModel::batchTools) {
            const std::string name = std::string(rawValue(tool)) + "-" + look.name;
            // The batches are shared by the looks, so the rows of the look before have to go
            // before the empty state can be shown.
            batch(tool).removeAll();
            settle();
            show(tool);
            screenshot(name + "-empty");
            auto* add = namedChild<ToolEmptyState>(*screen, "emptyState")
                            ->findChild<QPushButton*>(QStringLiteral("addFiles"));
            ASSERT_NE(add, nullptr);
            EXPECT_GE(testing::drawnContrast(*add, testing::insideFrame(*add)), textContrast) << name;
            batch(tool).add(photos(tool == Tool::zip ? 2 : 3));
            // A fresh screen is built over the rows just added, so the working picture does not
            // depend on an update of the empty screen.
            show(tool);
            executor.advance(std::chrono::milliseconds(350));  // past the quiet period, renders under way
            screenshot(name + "-working");
            settle();
            screenshot(name + "-rows");
            EXPECT_FALSE(screen->showsEmptyState());
            // Checked on the finished rows, where names, notes, sizes and the footer's status all
            // have their final texts.
            expectNothingCut(*screen, name);
        }
    }
}

// The locale becomes the suffix of the test's name. GoogleTest accepts only letters, digits and
// underscores there, which "en_US" and "de_DE" keep to; "en-US" would not.
INSTANTIATE_TEST_SUITE_P(Locales, ToolScreenTest, ::testing::Values("en_US", "de_DE"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace vandrel
