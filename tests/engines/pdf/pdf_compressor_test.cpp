// The compressor on real documents, with the real re-writer, page-picture
// writer and re-open check.

#include "engines/pdf/pdf_compressor.h"

#include "engines/pdf/pdf_facts.h"
#include "tests/engines/pdf/pdf_engine_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vandrel {
namespace {

using testing::TempFolder;

// The source lies beside the work folder, not in it, so filesInWork() counts only what the
// compressor left behind.
struct Compressing {
    TempFolder folder;
    std::filesystem::path source = folder.file("source.pdf");
    std::filesystem::path work = folder.file("work");

    Compressing() { std::filesystem::create_directories(work); }

    // Expects a Result even for input that cannot be compressed, because the compressor then
    // returns the source path with a note. Without a target the strength alone guides the walk.
    PDFCompressor::Result compress(std::optional<Recipe::PDFOptions::Compression> compression,
                                   std::optional<ClosedRange> target = std::nullopt) {
        Recipe::PDFOptions options;
        options.compression = compression;
        auto result = PDFCompressor::compress(source, options, target, work);
        EXPECT_TRUE(std::holds_alternative<PDFCompressor::Result>(result));
        return std::get<PDFCompressor::Result>(result);
    }

    std::size_t filesInWork() const {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(work)) ++count;
        return count;
    }
};

TEST(PDFCompressor, ScannedDocumentAtMediumBecomesSmallerKeepsItsTextAndPicturesNearTheLevel) {
    Compressing run;
    testing::writeScannedPDF(run.source, 10);
    const std::int64_t before = PDFCompressor::fileSize(run.source);

    const auto result = run.compress(Recipe::PDFOptions::Compression::medium);

    // An unchanged path would mean that nothing was gained, and the size and picture checks below
    // would then be run on the source itself.
    ASSERT_NE(result.file, run.source);
    EXPECT_TRUE(result.notes.empty());
    EXPECT_LE(static_cast<double>(PDFCompressor::fileSize(result.file)), 0.95 * static_cast<double>(before));
    // The expectation is taken from the source and then tested against the output, so the two
    // documents are compared without fixed values in the test.
    const auto expectation = PDFExpectation::of(run.source, true);
    ASSERT_TRUE(expectation);
    EXPECT_TRUE(PDFExpectation::holds(result.file, *expectation));
    EXPECT_TRUE(testing::passesQPDFCheck(result.file));
    // Medium is 110 dpi: 3 inches across make 330 pixels.
    const auto pictures = testing::picturesOf(result.file);
    ASSERT_EQ(pictures.size(), 10u);
    for (const auto& picture : pictures) {
        EXPECT_NEAR(static_cast<double>(picture.width), 330, 2);
        // 220 pixels at 110 dpi are 2 inches. The tolerance of 2 leaves room for rounding when
        // pictures are scaled.
        EXPECT_NEAR(static_cast<double>(picture.height), 220, 2);
    }
    // Only the chosen file may remain; any other attempt must have been deleted.
    EXPECT_EQ(run.filesInWork(), 1u);
}

TEST(PDFCompressor, VectorHeavyDocumentFallsBackToPagePictures) {
    Compressing run;
    testing::writeVectorPDF(run.source, 2, 6000);

    const auto result = run.compress(Recipe::PDFOptions::Compression::medium);

    EXPECT_EQ(result.notes, std::vector{OutputNote::pagesBecameImages()});
    ASSERT_NE(result.file, run.source);
    // One picture for each of the two pages.
    EXPECT_EQ(testing::picturesOf(result.file).size(), 2u);
    EXPECT_TRUE(testing::passesQPDFCheck(result.file));
    const auto text = testing::runTool("pdftotext '" + result.file.string() + "' -");
    // The words can still be extracted after the pages became pictures, so the output has to carry
    // text besides the images.
    EXPECT_NE(text.find("Drawing 2"), std::string::npos);
}

// The upper end of the range is exactly the source's size, which shows that the bound is
// inclusive. The target is tested before the strength matters: even strong makes no attempt, and
// no note is added.
TEST(PDFCompressor, TargetTheSourceAlreadyMeetsReturnsItUntouched) {
    Compressing run;
    testing::writeScannedPDF(run.source, 1);
    const std::int64_t size = PDFCompressor::fileSize(run.source);

    const auto result = run.compress(Recipe::PDFOptions::Compression::strong, ClosedRange::make(1, size));

    EXPECT_EQ(result, (PDFCompressor::Result{run.source, {}}));
    EXPECT_EQ(run.filesInWork(), 0u);
}

// There are no pictures to shrink and too little drawing to justify page pictures, so the source
// comes back with a note and the work folder stays empty.
TEST(PDFCompressor, TextOnlyDocumentCannotBeCompressed) {
    Compressing run;
    testing::PDFFixture fixture;
    fixture.addTextPage({"Quarterly report", "Nothing but words on this page."});
    fixture.write(run.source);

    const auto result = run.compress(Recipe::PDFOptions::Compression::small);

    EXPECT_EQ(result, (PDFCompressor::Result{run.source, {OutputNote::couldNotCompress()}}));
    EXPECT_EQ(run.filesInWork(), 0u);
}

// A source that cannot be read is not an error here. Both a file that needs a password and one cut
// off after its header return a Result with a note, which lets a caller carry on with the
// original.
TEST(PDFCompressor, LockedOrBrokenSourceComesBackWithCouldNotCompress) {
    Compressing run;
    testing::PDFFixture fixture;
    fixture.addTextPage({"Secret"});
    fixture.write(run.source, testing::PDFFixture::Encryption::userPassword);
    EXPECT_EQ(run.compress(std::nullopt).notes, std::vector{OutputNote::couldNotCompress()});

    // Replaces the locked file at the same path, so the second call meets the broken one.
    std::ofstream(run.source, std::ios::trunc) << "%PDF-1.7 broken";
    EXPECT_EQ(run.compress(std::nullopt).notes, std::vector{OutputNote::couldNotCompress()});
}

TEST(PDFCompressor, SizeTargetSearchPicksAFileWithinIt) {
    Compressing run;
    testing::writeScannedPDF(run.source, 2);
    const std::int64_t before = PDFCompressor::fileSize(run.source);
    // A third of the source's size is well beyond the five percent rule, so the limit is what
    // steers the choice.
    const std::int64_t limit = before / 3;

    const auto result = run.compress(std::nullopt, ClosedRange::make(1, limit));

    ASSERT_NE(result.file, run.source);
    EXPECT_LE(PDFCompressor::fileSize(result.file), limit);
    EXPECT_EQ(run.filesInWork(), 1u);
}

}  // namespace
}  // namespace vandrel
