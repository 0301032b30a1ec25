/*
 * Checks how file extensions are turned into MIME types and into a yes or no on whether they name
 * a picture. Several tests write a small shared MIME database into a temporary folder, build
 * SharedMimeTypes from it and query it; extensions the database doesn't list fall back to a fixed
 * table. The rest cover a missing database, the standard folder list, the machine's own types and
 * FixedContentTypes, which answers from the rows it is given.
 */
#include "platform/content_types/fixed_content_types.h"
#include "platform/content_types/shared_mime_types.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vandrel {
namespace {

namespace fs = std::filesystem;

// A shared MIME folder (globs2 and subclasses files) made inside a test folder.
fs::path mimeFolder(const testing::TempFolder& temp, const std::string& name, const std::string& globs2,
                    const std::string& subclasses = "") {
    fs::path folder = temp / name / "mime";
    fs::create_directories(folder);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // SharedMimeTypes reads it.
    std::ofstream(folder / "globs2") << globs2;
    if (!subclasses.empty()) std::ofstream(folder / "subclasses") << subclasses;
    return folder;
}

TEST(SharedMimeTypes, ReadsPlainGlobsWithTheHighestWeight) {
    testing::TempFolder temp;
    auto folder = mimeFolder(temp, "share",
                             "# generated\n"
                             "50:text/x-lowweight:*.abc\n"
                             "80:text/x-highweight:*.abc\n"
                             "50:image/jxl:*.JXL\n"
                             "50:text/x-csrc:*.c\n"
                             "50:text/x-c++src:*.C:cs\n"
                             "50:application/x-archive:*.tar.gz\n"
                             "50:application/x-core:core:cs\n"
                             "nonsense line\n"
                             "x:text/broken:*.brk\n");
    // *.abc is listed twice and weight 80 beats 50. *.JXL has no cs flag and so matches in either
    // case, while the line without fields and the one whose weight is x are skipped without
    // spoiling the others.
    SharedMimeTypes types({folder});

    struct Case {
        const char* extension;
        std::optional<std::string> mimeType;
    };
    const Case cases[] = {
        {"abc", "text/x-highweight"},
        {"jxl", "image/jxl"},
        {"JxL", "image/jxl"},
        {"c", "text/x-csrc"},    // the case-sensitive "*.C" names only upper-case names
        {"gz", std::nullopt},    // compound globs are not plain extensions
        {"core", std::nullopt},  // a whole-name glob is not an extension
        {"brk", std::nullopt},
        {"", std::nullopt},
        {"png", "image/png"},  // not in this database: the fixed table answers
        {"nothing-like-it", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(types.mimeType(c.extension), c.mimeType) << c.extension;
    }
}

TEST(SharedMimeTypes, EarlierFolderComesFirstAmongEqualWeights) {
    testing::TempFolder temp;
    auto user = mimeFolder(temp, "user", "50:image/jpx:*.jpx\n");
    auto system = mimeFolder(temp, "system", "50:application/x-jbuilder-project:*.jpx\n");
    SharedMimeTypes types({user, system});
    // Both globs weigh 50, so the order of the folders decides.
    EXPECT_EQ(types.mimeType("jpx"), "image/jpx");

    // Either reading of an ambiguous extension may be the picture.
    SharedMimeTypes reversed({system, user});
    EXPECT_EQ(reversed.mimeType("jpx"), "application/x-jbuilder-project");
    // mimeType gives the first reading, but namesImage also looks at the other and finds
    // image/jpx.
    EXPECT_TRUE(reversed.namesImage("jpx"));
}

TEST(SharedMimeTypes, OnlyDecodablePictureTypesNameImages) {
    testing::TempFolder temp;
    auto folder = mimeFolder(temp, "share",
                             "50:image/x-canon-cr3:*.cr3\n"
                             "50:image/x-newcam-raw:*.ncr\n"
                             "50:image/vnd.adobe.photoshop:*.psd\n"
                             "50:image/vnd.microsoft.icon:*.ico\n"
                             "50:video/x-mjpeg:*.mjpg\n"
                             "50:image/svg+xml:*.svg\n"
                             "50:application/pdf:*.pdf\n",
                             "image/x-newcam-raw image/x-dcraw\n"
                             "video/x-mjpeg image/jpeg\n"
                             "image/x-loop-a image/x-loop-b\n"
                             "image/x-loop-b image/x-loop-a\n");
    // ncr counts as a picture through its parent image/x-dcraw, but mjpg doesn't, although its
    // parent is image/jpeg. psd and ico show that an image/ type alone isn't enough. hdr, exr, ppm
    // and jxl aren't in this folder, so the fixed table answers for them.
    SharedMimeTypes types({folder});

    struct Case {
        const char* extension;
        bool isImage;
    };
    const Case cases[] = {
        {"cr3", true},  {"ncr", true}, {"NCR", true}, {"svg", true}, {"psd", false}, {"ico", false}, {"mjpg", false},
        {"pdf", false}, {"", false},   {"hdr", true}, {"exr", true}, {"ppm", true},  {"jxl", true},  {"docx", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(types.namesImage(c.extension), c.isImage) << c.extension;
    }
    // The two loop types name each other as parent, so a walk up the parents has to end despite
    // the circle.
    EXPECT_FALSE(types.isDecodableImageType("image/x-loop-a"));
}

TEST(SharedMimeTypes, WithoutADatabaseTheFixedTableAnswers) {
    testing::TempFolder temp;
    // The folder doesn't exist, which must read as an empty database and not as an error.
    SharedMimeTypes types({temp.path() / "missing" / "mime"});
    EXPECT_EQ(types.mimeType("pdf"), "application/pdf");
    EXPECT_EQ(types.mimeType("ZIP"), "application/zip");
    EXPECT_TRUE(types.namesImage("dng"));
    EXPECT_TRUE(types.namesImage("jxl"));
    EXPECT_FALSE(types.namesImage("psd"));
    EXPECT_FALSE(types.namesImage("txt"));
}

TEST(SharedMimeTypes, StandardFoldersFollowXdgDataDirs) {
    testing::ScopedVariable dataDirs("XDG_DATA_DIRS", "/opt/share:relative:/usr/share");
    auto folders = SharedMimeTypes::standardMimeFolders();

    // Of the variable's three entries the relative one is skipped; the other two get mime appended
    // and follow one folder that comes first: 1 + 2 = 3.
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[1], fs::path("/opt/share/mime"));
    EXPECT_EQ(folders[2], fs::path("/usr/share/mime"));
}

TEST(SystemContentTypes, KnowsCommonTypesOnThisMachine) {
    const ContentTypes& types = systemContentTypes();
    EXPECT_EQ(types.mimeType("jpg"), "image/jpeg");
    EXPECT_EQ(types.mimeType("PDF"), "application/pdf");
    EXPECT_TRUE(types.namesImage("jxl"));
    EXPECT_TRUE(types.namesImage("DNG"));
    EXPECT_FALSE(types.namesImage("docx"));
    EXPECT_FALSE(types.namesImage("psd"));
}

TEST(FixedContentTypes, AnswersFromItsTable) {
    // Each row holds an extension, its MIME type and whether it names a picture. Lookup ignores
    // case, and png, which has no row, gives nullopt here, where SharedMimeTypes would fall back
    // to image/png.
    FixedContentTypes types({{"jxl", "image/jxl", true}, {"docx", "application/x-doc", false}});
    EXPECT_EQ(types.mimeType("JXL"), "image/jxl");
    EXPECT_TRUE(types.namesImage("jxl"));
    EXPECT_FALSE(types.namesImage("docx"));
    EXPECT_FALSE(types.namesImage("png"));
    EXPECT_EQ(types.mimeType("png"), std::nullopt);
}

}  // namespace
}  // namespace vandrel
