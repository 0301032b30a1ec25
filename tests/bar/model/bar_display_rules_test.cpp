/*
 * Pins down how the bar orders and words what it shows: the rank of each output note and the sort
 * built on it, the line of facts about a file, and the name given to a ZIP. The last test fixes
 * where a file name's extension begins, the same split that shows in the ZIP names.
 */
#include "bar/model/bar_display_rules.h"

#include <gtest/gtest.h>

#include "core/file_name.h"
#include "engines/safe_filename.h"

namespace vandrel {
namespace {

// The two targetNotReached rows differ only in payload and share rank 0, so a rank must depend on
// the kind of note alone.
TEST(DisplayRankTest, OneRankPerCaseWhateverThePayload) {
    const std::pair<OutputNote, int> table[] = {
        {OutputNote::targetNotReached(600), 0},        {OutputNote::targetNotReached(1), 0},
        {OutputNote::couldNotCompress(), 1},           {OutputNote::belowReadableQuality(), 2},
        {OutputNote::pagesBecameImages(), 3},          {OutputNote::reducedDimensions({4000, 3000}, {2000, 1500}), 4},
        {OutputNote::scaledUp({10, 10}, {20, 20}), 5}, {OutputNote::firstFrameOnly(12), 6},
        {OutputNote::transparencyFlattened(), 7},      {OutputNote::bookmarksNotCarried(), 8},
        {OutputNote::colorsConvertedToSRGB(), 9},      {OutputNote::metadataNotCarried(), 10},
    };
    for (const auto& [note, rank] : table) EXPECT_EQ(displayRank(note), rank) << note.value.index();
}

TEST(DisplayRankTest, NotesSortByRankAndKeepTheOrderOfEqualRanks) {
    // Ranks 9, 4, 0 go in and come out as 0, 4, 9.
    EXPECT_EQ(inDisplayOrder({OutputNote::colorsConvertedToSRGB(), OutputNote::reducedDimensions({4, 4}, {2, 2}),
                              OutputNote::targetNotReached(600)}),
              (std::vector<OutputNote>{OutputNote::targetNotReached(600), OutputNote::reducedDimensions({4, 4}, {2, 2}),
                                       OutputNote::colorsConvertedToSRGB()}));
    // Both notes have rank 4, so only a stable sort keeps them in the order given.
    const auto first = OutputNote::reducedDimensions({4000, 3000}, {2000, 1500});
    const auto second = OutputNote::reducedDimensions({800, 600}, {400, 300});
    EXPECT_EQ(inDisplayOrder({OutputNote::metadataNotCarried(), first, second}),
              (std::vector<OutputNote>{first, second, OutputNote::metadataNotCarried()}));
    // The reversed input stays reversed, which rules out a hidden tie-break by size that the check
    // above would let through.
    EXPECT_EQ(inDisplayOrder({second, first}), (std::vector<OutputNote>{second, first}));
}

// Starts from the size alone; a case that wants pages or dimensions adds them itself.
FileFacts factsOf(std::optional<FileFormat> format, std::int64_t bytes) {
    FileFacts facts = FileFacts::sizeOnly(bytes);
    facts.format = format;
    return facts;
}

TEST(FactsMetaTest, TypeSizeAndPagesOrPixelSize) {
    struct Case {
        const char* what;
        FileFacts facts;
        const char* file;
        const char* meta;
    };
    // Sizes use decimal units and three significant digits: 1234567 bytes read 1.23 MB, and 2048
    // bytes below read 2.05 KB, not 2 KB.
    FileFacts heic = factsOf(FileFormat::heic, 1234567);
    heic.dimensions = PixelSize{4032, 3024};
    // Has both pages and dimensions, to show that the page count wins; 612×792 appears only once
    // pages is unset.
    FileFacts pdf = factsOf(FileFormat::pdf, 2400000);
    pdf.pages = 12;
    pdf.dimensions = PixelSize{612, 792};
    FileFacts onePage = pdf;
    onePage.pages = 1;
    // Zero is a known count, unlike an unset one, so it reads "0 pages" and does not fall back to
    // the dimensions.
    FileFacts noPages = pdf;
    noPages.pages = 0;
    FileFacts pagesUnknown = pdf;
    pagesUnknown.pages.reset();
    FileFacts pdfBare = pagesUnknown;
    pdfBare.dimensions.reset();
    FileFacts jpeg = factsOf(FileFormat::jpeg, 800000);
    jpeg.dimensions = PixelSize{1600, 1200};
    // The label comes from the format, so a.jpeg reads JPG. Without a format it is the extension
    // in capitals, and without either the label and its separator are left out.
    const Case cases[] = {
        {"picture", heic, "/x/IMG_1.HEIC", "HEIC \u00B7 1.23 MB \u00B7 4032\u00D73024"},
        {"jpeg label", jpeg, "/x/a.jpeg", "JPG \u00B7 800 KB \u00B7 1600\u00D71200"},
        {"webp label", factsOf(FileFormat::webp, 10), "/x/a.webp", "WebP \u00B7 10 B"},
        {"other picture", factsOf(FileFormat::otherImage, 10), "/x/a.dng", "Image \u00B7 10 B"},
        {"pages", pdf, "/x/a.pdf", "PDF \u00B7 2.4 MB \u00B7 12 pages"},
        {"one page", onePage, "/x/a.pdf", "PDF \u00B7 2.4 MB \u00B7 1 page"},
        {"no pages", noPages, "/x/a.pdf", "PDF \u00B7 2.4 MB \u00B7 0 pages"},
        {"pages unknown", pagesUnknown, "/x/a.pdf", "PDF \u00B7 2.4 MB \u00B7 612\u00D7792"},
        {"pdf, nothing more", pdfBare, "/x/a.pdf", "PDF \u00B7 2.4 MB"},
        {"unknown format", factsOf(std::nullopt, 2048), "/x/scan.xyz", "XYZ \u00B7 2.05 KB"},
        {"no format, no extension", factsOf(std::nullopt, 5), "/x/README", "5 B"},
    };
    for (const Case& c : cases) EXPECT_EQ(factsMeta(c.facts, c.file), c.meta) << c.what;
}

TEST(BundleNameTest, FirstFileStemOrFilesThenBundleZip) {
    const std::vector<std::filesystem::path> holiday{"/x/Holiday Photo.HEIC", "/x/b.jpg", "/x/c.png"};
    EXPECT_EQ(bundleName(holiday, false), "Holiday Photo-bundle.zip");
    EXPECT_EQ(bundleName(holiday, true), SafeFilename::make("Holiday Photo") + "-bundle.zip");
    // The line above only ties the name to SafeFilename; this literal also catches a change in
    // what SafeFilename itself returns.
    EXPECT_EQ(bundleName(holiday, true), "holiday-photo-bundle.zip");
    EXPECT_EQ(bundleName({"/x/Holiday.HEIC"}, false), "Holiday-bundle.zip");
    // Only the last extension is dropped, so ".tar" stays in the stem.
    EXPECT_EQ(bundleName({"/x/archive.tar.gz"}, false), "archive.tar-bundle.zip");
    // With no first file to take a stem from, the name falls back to "files", whichever way the
    // flag is set.
    EXPECT_EQ(bundleName({}, false), "files-bundle.zip");
    EXPECT_EQ(bundleName({}, true), "files-bundle.zip");
}

// A leading dot belongs to the name, so ".profile" has no extension. A trailing dot starts an
// empty one and is not removed, so "notes." comes back whole.
TEST(FileNameTest, ExtensionFollowsTheLastDotInsideTheName) {
    EXPECT_EQ(pathExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(deletingPathExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(pathExtension("notes"), "");
    EXPECT_EQ(deletingPathExtension("notes"), "notes");
    EXPECT_EQ(pathExtension(".profile"), "");
    EXPECT_EQ(pathExtension("notes."), "");
    EXPECT_EQ(deletingPathExtension("notes."), "notes.");
}

}  // namespace
}  // namespace vandrel
