/*
 * Checks the helpers that take file names apart, judge them, change their letter case and map
 * extensions to formats. The rules are purely textual and work on bytes: nothing here touches a
 * disk. The extension lookup knows lowercase spellings only, so a name such as "Photo.JPEG" needs
 * its extension lowered before the lookup can match it.
 */
#include "core/file_name.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

TEST(FileName, ExtensionIsWhatFollowsALastDotThatNeitherStartsNorEndsTheName) {
    const struct {
        std::string_view name;
        std::string_view extension;
        // When there is an extension, stem, dot and extension add up to the name: "a..b" splits at
        // its last dot into "a." and "b". When there is none, the stem is the whole name, dot
        // included, as for "notes.".
        std::string_view stem;
    } cases[] = {
        {"photo.jpg", "jpg", "photo"},
        {"archive.tar.gz", "gz", "archive.tar"},
        {"Photo.JPEG", "JPEG", "Photo"},
        {"notes.", "", "notes."},
        {".profile", "", ".profile"},
        {"..", "", ".."},
        {"a..b", "b", "a."},
        {"README", "", "README"},
        {"", "", ""},
        {"résumé.pdf", "pdf", "résumé"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pathExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(deletingPathExtension(c.name), c.stem) << c.name;
    }
}

TEST(FileName, ASingleNameHasNoPathAndFitsTheLimit) {
    using namespace std::string_literals;
    // The limit counts bytes and includes the limit itself. The s suffix on the last name matters:
    // a string made from the plain literal would end at the null character and become "photo".
    const struct {
        std::string name;
        bool single;
    } cases[] = {
        {"photo.jpg", true},
        {".profile", true},
        {"...", true},
        {std::string(maxFileNameBytes, 'a'), true},
        {std::string(maxFileNameBytes + 1, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"Pictures/photo.jpg", false},
        {"/", false},
        {"photo\0.jpg"s, false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSingleFileName(c.name), c.single) << c.name;
}

TEST(FileName, CaseFoldingTouchesOnlyASCIILetters) {
    EXPECT_EQ(lowercasedASCII("JPG"), "jpg");
    // É is the two bytes C3 89 in UTF-8. Only the T between the two changes, and the accented
    // letters keep their bytes.
    EXPECT_EQ(lowercasedASCII("ÉTÉ.Tiff"), "\xC3\x89t\xC3\x89.tiff");
    EXPECT_EQ(uppercasedASCII("heic"), "HEIC");
    EXPECT_EQ(uppercasedASCII("été"), "\xC3\xA9T\xC3\xA9");
}

TEST(FileName, ExtensionsNameTheirFormats) {
    using F = FileFormat;
    const struct {
        std::string_view extension;
        std::optional<FileFormat> format;
    } cases[] = {
        {"jpg", F::jpeg},      {"jpeg", F::jpeg},  {"jpe", F::jpeg},        {"jfif", F::jpeg}, {"png", F::png},
        {"heic", F::heic},     {"heif", F::heic},  {"tif", F::tiff},        {"tiff", F::tiff}, {"webp", F::webp},
        {"pdf", F::pdf},       {"gif", F::gif},    {"avif", F::avif},       {"bmp", F::bmp},   {"zip", std::nullopt},
        {"JPG", std::nullopt}, {"", std::nullopt}, {"avifs", std::nullopt},
    };
    // zip gives no format although FileFormat has a case for it, so this lookup is not the reverse
    // of fileExtension.
    for (const auto& c : cases) EXPECT_EQ(formatForExtension(c.extension), c.format) << c.extension;
}

// Each extension the engines read by name belongs to exactly one format, which lists it back.
TEST(FileName, ExtensionsOfAFormatAreTheOnesThatNameIt) {
    // Compared as vectors, so the order counts too, with "jpg" first.
    EXPECT_EQ(extensionsOf(FileFormat::jpeg), (std::vector<std::string_view>{"jpg", "jpeg", "jpe", "jfif"}));
    EXPECT_EQ(extensionsOf(FileFormat::pdf), (std::vector<std::string_view>{"pdf"}));
    EXPECT_TRUE(extensionsOf(FileFormat::zip).empty());
    EXPECT_TRUE(extensionsOf(FileFormat::otherImage).empty());
    // Going through all formats catches an extension listed under one format but looked up as
    // another.
    for (FileFormat format : CaseList<FileFormat>::cases) {
        for (std::string_view extension : extensionsOf(format)) EXPECT_EQ(formatForExtension(extension), format);
    }
}

}  // namespace
}  // namespace vandrel
