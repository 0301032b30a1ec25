#include "other_dialogs/dialog_selection.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>

namespace vandrel {
namespace {

using Path = std::filesystem::path;

// A file system made of a table: true a folder, false a file.
SelectionResolver::Lookup table(std::map<std::string, bool> items) {
    return [items = std::move(items)](const Path& path) -> std::optional<bool> {
        auto found = items.find(path.string());
        if (found == items.end()) return std::nullopt;
        return found->second;
    };
}

SelectedRow url(std::string text) { return {std::move(text), std::nullopt}; }
SelectedRow name(std::string text) { return {std::nullopt, std::move(text)}; }

TEST(SelectionResolver, RowsBecomeFilesFoldersOrUnreadable) {
    const auto lookup = table({
        {"/shown", true},
        {"/shown/a.jpg", false},
        {"/shown/b.png", false},
        {"/shown/sub", true},
        {"/shown/caf\xC3\xA9.jpg", false},
        {"/home/u/Pictures/p.jpg", false},
        {"/home/u/Pictures/dir", true},
        {"/elsewhere/c.jpg", false},
        {"/elsewhere/d", true},
    });
    const std::optional<Path> shown = Path("/shown");
    const std::optional<Path> pictures = Path("/home/u/Pictures");
    struct Case {
        const char* what;
        std::vector<SelectedRow> rows;
        std::optional<Path> folder;
        DialogSelection expected;
    };
    const std::string longName(256, 'x');
    const std::vector<Case> cases = {
        {"a name in the shown folder", {name("a.jpg")}, shown, DialogSelection::withFiles({"/shown/a.jpg"})},
        {"names keep row order",
         {name("b.png"), name("a.jpg")},
         shown,
         DialogSelection::withFiles({"/shown/b.png", "/shown/a.jpg"})},
        {"a folder is skipped", {name("sub"), name("a.jpg")}, shown, DialogSelection::withFiles({"/shown/a.jpg"})},
        {"folders only", {name("sub"), url("file:///elsewhere/d")}, shown, DialogSelection::none()},
        {"no rows", {}, shown, DialogSelection::none()},
        {"a name missing from the shown folder", {name("p.jpg")}, shown, DialogSelection::unreadable()},
        {"the pictures fallback without a folder",
         {name("p.jpg")},
         std::nullopt,
         DialogSelection::withFiles({"/home/u/Pictures/p.jpg"})},
        {"a folder in the fallback counts as missing", {name("dir")}, std::nullopt, DialogSelection::unreadable()},
        {"missing everywhere", {name("zz.jpg")}, std::nullopt, DialogSelection::unreadable()},
        {"no name", {SelectedRow{}}, shown, DialogSelection::unreadable()},
        {"empty name", {name("")}, shown, DialogSelection::unreadable()},
        {"dot", {name(".")}, shown, DialogSelection::unreadable()},
        {"dot dot", {name("..")}, shown, DialogSelection::unreadable()},
        {"a slash", {name("x/a.jpg")}, shown, DialogSelection::unreadable()},
        {"a NUL", {name(std::string("a.jpg\0x", 7))}, shown, DialogSelection::unreadable()},
        {"over 255 bytes", {name(longName)}, shown, DialogSelection::unreadable()},
        {"one bad row spoils all", {name("a.jpg"), name("..")}, shown, DialogSelection::unreadable()},
        {"a file URL",
         {url("file:///elsewhere/c.jpg")},
         std::nullopt,
         DialogSelection::withFiles({"/elsewhere/c.jpg"})},
        {"a localhost URL, percent-encoded",
         {url("file://localhost/shown/caf%C3%A9.jpg")},
         std::nullopt,
         DialogSelection::withFiles({"/shown/caf\xC3\xA9.jpg"})},
        {"a URL of a gone file", {url("file:///elsewhere/gone.jpg")}, shown, DialogSelection::unreadable()},
        {"a URL naming a folder",
         {url("file:///elsewhere/d/"), url("file:///elsewhere/c.jpg")},
         std::nullopt,
         DialogSelection::withFiles({"/elsewhere/c.jpg"})},
        {"a web URL is resolved by name",
         {SelectedRow{"https://x.org/a.jpg", "a.jpg"}},
         shown,
         DialogSelection::withFiles({"/shown/a.jpg"})},
        {"the same file twice",
         {url("file:///shown/a.jpg"), name("a.jpg")},
         shown,
         DialogSelection::withFiles({"/shown/a.jpg"})},
        {"the same name composed and decomposed",
         {name("caf\xC3\xA9.jpg"), url("file:///shown/cafe%CC%81.jpg")},
         shown,
         DialogSelection::unreadable()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectionResolver::resolve(c.rows, c.folder, pictures, lookup), c.expected)
            << c.what << ": " << describe(SelectionResolver::resolve(c.rows, c.folder, pictures, lookup));
    }
}

TEST(SelectionResolver, DuplicatesUnderDifferentNormalisationAreOne) {
    const auto lookup = [](const Path&) -> std::optional<bool> { return false; };
    DialogSelection selection = SelectionResolver::resolve({name("caf\xC3\xA9.jpg"), name("cafe\xCC\x81.jpg")},
                                                           Path("/f"), std::nullopt, lookup);
    EXPECT_EQ(selection, DialogSelection::withFiles({"/f/caf\xC3\xA9.jpg"}));
}

// Whatever is there and is not a folder is a file the person chose, also one that can't be read:
// the bar takes it, never opens what is not a regular file, and says why it can't read it.
TEST(FileSystemLookup, WhatIsThereAndNoFolderIsAFile) {
    testing::TempFolder folder;
    std::ofstream(folder / "a.jpg") << "x";
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(folder / "a.jpg", folder / "link.jpg");
    std::filesystem::create_symlink(folder / "sub", folder / "folder-link.jpg");
    std::filesystem::create_symlink("/dev/null", folder / "device.jpg");
    std::filesystem::create_symlink(folder / "nothing.jpg", folder / "dangling.jpg");
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(fileSystemLookup(folder / "a.jpg"), false);
    EXPECT_EQ(fileSystemLookup(folder / "link.jpg"), false);
    EXPECT_EQ(fileSystemLookup(folder / "sub"), true);
    EXPECT_EQ(fileSystemLookup(folder / "folder-link.jpg"), true);
    EXPECT_EQ(fileSystemLookup(folder / "pipe.jpg"), false);
    EXPECT_EQ(fileSystemLookup(folder / "device.jpg"), false);
    EXPECT_EQ(fileSystemLookup(folder / "dangling.jpg"), false);
    EXPECT_EQ(fileSystemLookup(folder / "gone.jpg"), std::nullopt);
    EXPECT_EQ(SelectionResolver::resolve({name("pipe.jpg"), name("device.jpg")}, folder.path(), std::nullopt,
                                         fileSystemLookup),
              DialogSelection::withFiles({folder / "pipe.jpg", folder / "device.jpg"}));
}

TEST(PicturesFolder, FromUserDirsElseInTheHomeFolder) {
    testing::TempFolder config;
    EXPECT_EQ(picturesFolder("/home/u", config.path()), Path("/home/u/Pictures"));
    std::ofstream(config / "user-dirs.dirs")
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(picturesFolder("/home/u", config.path()), Path("/home/u/Bilder"));
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"/data/pics/\"\n";
    EXPECT_EQ(picturesFolder("/home/u", config.path()), Path("/data/pics"));
}

TEST(FilePathOfURL, OnlyFileURLs) {
    EXPECT_EQ(filePathOfURL("file:///a/b%20c.jpg"), Path("/a/b c.jpg"));
    EXPECT_EQ(filePathOfURL("file:///a/./b/../c.jpg"), Path("/a/c.jpg"));
    EXPECT_EQ(filePathOfURL("file:///a/dir/"), Path("/a/dir"));
    EXPECT_EQ(filePathOfURL("file://otherhost/a.jpg"), std::nullopt);
    EXPECT_EQ(filePathOfURL("file:///a%00b"), std::nullopt);
    EXPECT_EQ(filePathOfURL("http://x/a.jpg"), std::nullopt);
    EXPECT_EQ(filePathOfURL("relative.jpg"), std::nullopt);
}

}  // namespace
}  // namespace vandrel
