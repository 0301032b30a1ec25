#include "other_dialogs/open_dialog.h"

#include "tests/other_dialogs/zenity_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace vandrel {
namespace {

using BarPlacement::Control;
using testing::ZenityHome;
using testing::ZenityOpenTmp;

TEST(OpenDialog, TheOpenChooserIsOneTheSaveChooserNot) {
    ZenityOpenTmp tmp;
    EXPECT_TRUE(OpenDialog::isOpenDialog(tmp.dialog()));
    ZenityHome open("zenity_open_home");
    EXPECT_TRUE(OpenDialog::isOpenDialog(open.dialog()));
    ZenityHome save("zenity_save_home");
    EXPECT_FALSE(OpenDialog::isOpenDialog(save.dialog()));

    // Any other window is no Open dialog, whatever it holds.
    tmp.desktop.node(tmp.window).role = "dialog";
    EXPECT_FALSE(OpenDialog::isOpenDialog(tmp.dialog()));
}

TEST(OpenDialog, TheFileTableIsTheOnlyList) {
    ZenityOpenTmp tmp;
    std::vector<AXElement> lists = OpenDialog::fileLists(tmp.dialog());
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].role(), "table");
    EXPECT_EQ(lists[0].name(), "Files");
}

TEST(OpenDialog, TheDefaultButtonIsOK) {
    ZenityOpenTmp tmp;
    std::optional<AXElement> button = OpenDialog::defaultButton(tmp.dialog());
    ASSERT_TRUE(button);
    EXPECT_EQ(button->name(), "OK");
    tmp.desktop.node(*tmp.desktop.find(tmp.window, "push button", "OK")).states = {};
    EXPECT_EQ(OpenDialog::defaultButton(tmp.dialog()), std::nullopt);
}

// What the attached bar should leave clear: every shown part the person can focus or act on, the
// file table as one, not the hidden ones (the folder name prompt, the sidebar's eject buttons) nor
// what holds them (the split pane takes the focus for its handle). Push buttons and the location
// field answer the dialog.
TEST(OpenDialog, ControlsAreTheShownPartsThePersonCanUse) {
    ZenityOpenTmp tmp;
    const Rect frame{91, 88, 1098, 847};
    const std::vector<Control> expected = {
        {{1006, 890, 86, 34}, true},    // Cancel
        {{1096, 890, 86, 34}, true},    // OK
        {{365, 114, 148, 34}, false},   // the path bar: the folder,
        {{314, 114, 51, 34}, false},    // tmp,
        {{281, 114, 33, 34}, false},    // the root,
        {{255, 114, 26, 34}, true},     // and its scroll buttons
        {{513, 114, 26, 34}, true},     //
        {{249, 155, 939, 729}, false},  // the file table
    };
    const OpenDialog::Controls read = OpenDialog::controls(tmp.dialog(), frame);
    EXPECT_TRUE(read.showsDefaultButton);
    std::vector<Control> controls = read.controls;
    std::vector<Control> places;
    std::erase_if(controls, [&](const Control& control) {
        const bool isPlace = control.frame.x == 92 && control.frame.width == 156;
        if (isPlace) places.push_back(control);
        return isPlace;
    });
    EXPECT_THAT(controls, ::testing::UnorderedElementsAreArray(expected));
    EXPECT_GE(places.size(), 4u) << "the places in the sidebar";
    for (const Control& place : places) EXPECT_FALSE(place.answers);

    // Controls outside the dialog's frame are no part of it.
    for (const Control& control : OpenDialog::controls(tmp.dialog(), {0, 0, 600, 600}).controls) {
        EXPECT_TRUE(control.frame.intersects({0, 0, 600, 600}));
    }
    // The location field, once shown, answers the dialog.
    FakeAccessibility::Node& field = tmp.desktop.node(*tmp.desktop.find(tmp.window, "text", ""));
    field.states.add(ElementState::showing);
    field.extents = Rect{340, 150, 600, 34};
    EXPECT_THAT(OpenDialog::controls(tmp.dialog(), frame).controls,
                ::testing::Contains(Control{{340, 150, 600, 34}, true}));
}

TEST(OpenDialog, TheFolderIsReadFromThePathBarAndTheSelectionResolves) {
    ZenityOpenTmp tmp;
    AXElement table = OpenDialog::fileLists(tmp.dialog()).at(0);
    EXPECT_EQ(OpenDialog::listFolder(tmp.dialog(), table, "/nonexistent/home"), tmp.folder.path());
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles({tmp.folder.path() / "a.jpg"}));

    ZenityHome home("zenity_open_home");
    AXElement homeTable = OpenDialog::fileLists(home.dialog()).at(0);
    EXPECT_EQ(OpenDialog::listFolder(home.dialog(), homeTable, home.home), home.trip);
    EXPECT_EQ(OpenDialog::dialogSelection(home.dialog(), {homeTable}, home.places()),
              DialogSelection::withFiles({home.trip / "x.jpg"}));
}

TEST(OpenDialog, SelectionFollowsTheRowsAndTheFolder) {
    ZenityOpenTmp tmp;
    AXElement table = OpenDialog::fileLists(tmp.dialog()).at(0);
    const std::string tableId = *tmp.desktop.find(tmp.window, "table");

    tmp.desktop.selectRows(tableId, {2, 0});
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles({tmp.folder.path() / "c.jpg", tmp.folder.path() / "a.jpg"}));
    tmp.desktop.selectRows(tableId, {3});
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::none());
    tmp.desktop.selectRows(tableId, {});
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::none());
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {}, tmp.places()), DialogSelection::none());

    // A file removed since the dialog listed it, or one that only shares the name elsewhere.
    tmp.desktop.selectRows(tableId, {1});
    std::filesystem::remove(tmp.folder.path() / "b.png");
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::unreadable());
}

// The table reports a selected row twice: as the row, and as each of its cells (name, size, type,
// date) among the selected children. Each cell counts as its row's file; a row selected only
// through its cells still counts.
TEST(OpenDialog, SelectedCellsAreReadAsTheirRowsFile) {
    ZenityOpenTmp tmp;
    AXElement table = OpenDialog::fileLists(tmp.dialog()).at(0);
    FakeAccessibility::Node& tableNode = tmp.desktop.node(*tmp.desktop.find(tmp.window, "table"));
    ASSERT_EQ(tableNode.selectedChildren.size(), 4u) << "the recording: every cell of the selected first row";
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles({tmp.folder.path() / "a.jpg"}));

    tableNode.selectedRows = {};
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles({tmp.folder.path() / "a.jpg"}))
        << "the cells alone";
    tableNode.selectedChildren = {tableNode.selectedChildren[1]};
    ASSERT_EQ(table.selectedChildren().at(0).name(), "0 bytes");
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles({tmp.folder.path() / "a.jpg"}))
        << "the size cell alone";

    tableNode.selectedRows = {2};
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles({tmp.folder.path() / "c.jpg", tmp.folder.path() / "a.jpg"}))
        << "the rows first, then the rows of the children";
}

// Every cell of many selected rows costs no read over the rows alone when the table gives its
// rows; when it gives only the cells, one read tells each cell's row, and each row is read once.
TEST(OpenDialog, ManySelectedCellsAreNotReadOneByOne) {
    ZenityOpenTmp tmp;
    AXElement table = OpenDialog::fileLists(tmp.dialog()).at(0);
    const std::string tableId = *tmp.desktop.find(tmp.window, "table");
    FakeAccessibility::Node& tableNode = tmp.desktop.node(tableId);
    using Reads = std::map<std::pair<std::string, std::string>, std::size_t>;
    Reads reads;
    tmp.desktop.onRead = [&](const std::string& id, std::string_view reader) { ++reads[{id, std::string(reader)}]; };
    const DialogSelection threeFiles = DialogSelection::withFiles(
        {tmp.folder.path() / "a.jpg", tmp.folder.path() / "b.png", tmp.folder.path() / "c.jpg"});
    auto check = [&] {
        reads.clear();
        EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), threeFiles);
        return reads;
    };

    tmp.desktop.selectRows(tableId, {0, 1, 2});
    ASSERT_EQ(tableNode.selectedChildren.size(), 12u);
    const Reads withCells = check();
    tableNode.selectedChildren.clear();
    const Reads rowsAlone = check();
    EXPECT_EQ(withCells, rowsAlone);

    tmp.desktop.selectRows(tableId, {0, 1, 2});
    tableNode.selectedRows.clear();
    Reads cellsAlone = check();
    EXPECT_EQ((cellsAlone[{tableId, "rowIndexOf"}]), 12u);
    EXPECT_EQ((cellsAlone[{tableId, "selectedChildren"}]), 1u);
    cellsAlone.erase({tableId, "rowIndexOf"});
    cellsAlone.erase({tableId, "selectedChildren"});
    EXPECT_EQ(cellsAlone, rowsAlone) << "each row's first cell and name read as often as with the rows alone";
}

TEST(OpenDialog, WithoutAReadableFolderOnlyThePicturesFolderIsTried) {
    ZenityOpenTmp tmp;
    AXElement table = OpenDialog::fileLists(tmp.dialog()).at(0);
    // The path bar no longer shows a folder holding the rows (a search, recent files).
    std::filesystem::remove(tmp.folder.path() / "a.jpg");
    std::filesystem::remove(tmp.folder.path() / "b.png");
    std::filesystem::remove(tmp.folder.path() / "c.jpg");
    std::filesystem::remove(tmp.folder.path() / "sub");
    EXPECT_EQ(OpenDialog::listFolder(tmp.dialog(), table, "/nonexistent/home"), std::nullopt);
    testing::TmpFolder pictures;
    testing::touch(pictures.path() / "a.jpg");
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, {"/nonexistent/home", pictures.path()}),
              DialogSelection::withFiles({pictures.path() / "a.jpg"}));
}

// A selection is read whole or not at all: a row whose first cell the table does not give, or more
// rows than are ever read, make it unreadable, never a shorter list.
TEST(OpenDialog, ASelectionNotReadWholeIsUnreadable) {
    ZenityOpenTmp tmp;
    AXElement table = OpenDialog::fileLists(tmp.dialog()).at(0);
    FakeAccessibility::Node& tableNode = tmp.desktop.node(*tmp.desktop.find(tmp.window, "table"));
    tableNode.selectedChildren.clear();
    tableNode.selectedRows = {0, 2};
    const std::string cellC = tableNode.rows->at(2);
    tableNode.rows->at(2) = "";
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::unreadable())
        << "a row the table gives no cell for";
    tableNode.rows->at(2) = cellC;

    std::vector<std::size_t> rows(OpenDialog::selectionRowLimit);
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i % 3;
    tableNode.selectedRows = rows;
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles(
                  {tmp.folder.path() / "a.jpg", tmp.folder.path() / "b.png", tmp.folder.path() / "c.jpg"}))
        << "as many rows as are read";
    tableNode.selectedRows.push_back(0);
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::unreadable())
        << "one row more";
}

// Read again and again, as the watcher reads it: the same rows of the same table are not read
// again, only which rows they are; of rows added, only those are read; a table that made its cells
// anew (another folder) is read again.
TEST(OpenDialog, TheReaderReadsOnlyWhatChanged) {
    ZenityOpenTmp tmp;
    AXElement table = OpenDialog::fileLists(tmp.dialog()).at(0);
    const std::string tableId = *tmp.desktop.find(tmp.window, "table");
    std::map<std::string, std::size_t> namesRead;
    tmp.desktop.onRead = [&](const std::string& id, std::string_view reader) {
        if (reader == "name") ++namesRead[id];
    };
    const auto readsBelow = [&](const std::string& cell) {
        std::size_t count = namesRead[cell];
        for (const std::string& child : tmp.desktop.node(cell).children) count += namesRead[child];
        return count;
    };
    const std::string cellA = tmp.desktop.node(tableId).rows->at(0);
    const std::string cellC = tmp.desktop.node(tableId).rows->at(2);
    const auto file = [&](const char* name) { return tmp.folder.path() / name; };
    OpenDialog::SelectionReader reader;

    tmp.desktop.resetReadCounts();
    OpenDialog::SelectionReader::Reading first = reader.read(tmp.dialog(), {table}, tmp.places());
    EXPECT_TRUE(first.whole);
    EXPECT_EQ(first.selection, DialogSelection::withFiles({file("a.jpg")}));
    const std::size_t firstReads = tmp.desktop.readCount(testing::zenityPID);
    EXPECT_GT(readsBelow(cellA), 0u);

    tmp.desktop.resetReadCounts();
    namesRead.clear();
    const OpenDialog::SelectionReader::Reading again = reader.read(tmp.dialog(), {table}, tmp.places());
    EXPECT_TRUE(again.whole);
    EXPECT_TRUE(again.again);
    EXPECT_EQ(reader.last(), first.selection);
    EXPECT_TRUE(namesRead.empty());
    EXPECT_LE(tmp.desktop.readCount(testing::zenityPID), 5u) << "the rows, columns and the first and last row's cells";
    EXPECT_LT(tmp.desktop.readCount(testing::zenityPID), firstReads);

    tmp.desktop.selectRows(tableId, {0, 2});
    namesRead.clear();
    EXPECT_EQ(reader.read(tmp.dialog(), {table}, tmp.places()).selection,
              DialogSelection::withFiles({file("a.jpg"), file("c.jpg")}));
    EXPECT_EQ(readsBelow(cellA), 0u) << "read before";
    EXPECT_GT(readsBelow(cellC), 0u);

    // Another folder, as the table makes it: new cells, here naming b.png where a.jpg was.
    FakeAccessibility::Node cell = tmp.desktop.node(cellA);
    cell.children.clear();
    cell.name = "b.png";
    const std::string newCell = tmp.desktop.add(cell, tableId);
    (*tmp.desktop.node(tableId).rows)[0] = newCell;
    tmp.desktop.selectRows(tableId, {0, 2});
    EXPECT_EQ(reader.read(tmp.dialog(), {table}, tmp.places()).selection,
              DialogSelection::withFiles({file("b.png"), file("c.jpg")}));
}

TEST(OpenDialog, OddTreesGiveNothing) {
    FakeAccessibility desktop;
    FakeAccessibility::Node window;
    window.role = "file chooser";
    std::string id = desktop.add(window);
    FakeAccessibility::Node row;
    row.role = "table cell";
    row.name = std::string(300, 'n');
    FakeAccessibility::Node table;
    table.role = "table";
    std::string tableId = desktop.add(table, id);
    std::string rowId = desktop.add(row, tableId);
    desktop.node(tableId).rows = std::vector<std::string>{rowId};
    desktop.node(tableId).selectedRows = {0, 7};
    AXElement dialog = desktop.element(id);
    EXPECT_TRUE(OpenDialog::isOpenDialog(dialog));
    EXPECT_EQ(OpenDialog::defaultButton(dialog), std::nullopt);
    EXPECT_EQ(OpenDialog::dialogSelection(dialog, OpenDialog::fileLists(dialog), {"/h", "/h/Pictures"}),
              DialogSelection::unreadable());
    desktop.node(id).gone = true;
    EXPECT_FALSE(OpenDialog::isOpenDialog(dialog));
    EXPECT_TRUE(OpenDialog::fileLists(dialog).empty());
}

}  // namespace
}  // namespace vandrel
