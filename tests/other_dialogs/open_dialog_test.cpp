#include "other_dialogs/open_dialog.h"

#include "tests/other_dialogs/zenity_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vandrel {
namespace {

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

// What the attached bar must leave clear: the shown buttons and fields, not the hidden ones (the
// folder name prompt, the sidebar's eject buttons) and nothing inside the file table.
TEST(OpenDialog, ControlFramesAreTheShownButtonsAndFields) {
    ZenityOpenTmp tmp;
    const Rect frame{91, 88, 1098, 847};
    const std::vector<Rect> controls = OpenDialog::controlFrames(tmp.dialog(), frame);
    const std::vector<Rect> expected = {
        {1006, 890, 86, 34},  // Cancel
        {1096, 890, 86, 34},  // OK
        {365, 114, 148, 34},  // the path bar: the folder,
        {314, 114, 51, 34},   // tmp,
        {281, 114, 33, 34},   // the root,
        {255, 114, 26, 34},   // and its scroll buttons
        {513, 114, 26, 34},
    };
    EXPECT_THAT(controls, ::testing::UnorderedElementsAreArray(expected));
    // Controls outside the dialog's frame are no part of it.
    EXPECT_THAT(OpenDialog::controlFrames(tmp.dialog(), {0, 0, 600, 600}),
                ::testing::UnorderedElementsAreArray(std::vector<Rect>{{365, 114, 148, 34},
                                                                       {314, 114, 51, 34},
                                                                       {281, 114, 33, 34},
                                                                       {255, 114, 26, 34},
                                                                       {513, 114, 26, 34}}));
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
    FakeAccessibility::Node& tableNode = tmp.desktop.node(*tmp.desktop.find(tmp.window, "table"));

    tableNode.selectedRows = {2, 0};
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()),
              DialogSelection::withFiles({tmp.folder.path() / "c.jpg", tmp.folder.path() / "a.jpg"}));
    tableNode.selectedRows = {3};
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::none());
    tableNode.selectedRows = {};
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::none());
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {}, tmp.places()), DialogSelection::none());

    // A file removed since the dialog listed it, or one that only shares the name elsewhere.
    tableNode.selectedRows = {1};
    std::filesystem::remove(tmp.folder.path() / "b.png");
    EXPECT_EQ(OpenDialog::dialogSelection(tmp.dialog(), {table}, tmp.places()), DialogSelection::unreadable());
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
