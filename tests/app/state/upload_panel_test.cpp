/*
 * Runs panelShows on real entries in a temporary folder, with a JPEG-only filter and with none, to
 * fix what a file panel lists.
 */
#include "app/state/upload_panel.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

TEST(PanelShows, FoldersAlwaysAndFilesByTheirNamesExtension) {
    testing::TempFolder temp;
    // Must be a directory on disk: as a plain file, this name would fail the JPEG-only filter.
    std::filesystem::create_directory(temp.path() / "photos.png");
    for (const char* name : {"photo.JPG", "photo.jpg", "notes.txt", ".jpg", "photo.", "photo", "archive.tar.jpg"}) {
        std::ofstream(temp.path() / name) << "x";
    }
    UploadRules rules;
    rules.formats = FormatRule::only({FileFormat::jpeg});
    const std::optional<FileViewFilter> jpegOnly = FileViewFilter{rules};

    struct Case {
        const char* name;
        bool shown;
    };
    // Case is ignored and only the last dot counts; ".jpg" has no extension and "photo." an empty
    // one, so both stay hidden.
    const Case cases[] = {
        {"photo.JPG", true},       {"photo.jpg", true},
        {"archive.tar.jpg", true}, {"photos.png", true},  // a folder, whatever its name says
        {"notes.txt", false},      {".jpg", false},
        {"photo.", false},         {"photo", false},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(panelShows(jpegOnly, FileView::accepted, temp.path() / item.name), item.shown) << item.name;
        // Either the all view or a missing filter is enough to show every entry.
        EXPECT_TRUE(panelShows(jpegOnly, FileView::all, temp.path() / item.name)) << item.name;
        EXPECT_TRUE(panelShows(std::nullopt, FileView::accepted, temp.path() / item.name)) << item.name;
    }
}

}  // namespace
}  // namespace vandrel
