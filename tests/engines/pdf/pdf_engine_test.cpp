/*
 * Runs the PDF engine on real files in a temporary folder and checks the outputs, failures and
 * folders it leaves behind. A helper struct holds the folder, the output root and an engine, and
 * its two checked calls, one for success and one for failure, also confirm that no work folder
 * remains. The tests cover page jobs, merging, pictures turned into PDFs, locked files, impossible
 * recipes, compression, metadata removal, cancellation and naming. A result is a list of outputs,
 * a failure that may carry finished outputs, or a cancellation, and the tests tell these apart by
 * the variant's type.
 */
#include "engines/pdf/pdf_engine.h"

#include "engines/pdf/pdf_cleanup.h"
#include "engines/pdf/pdf_document.h"
#include "engines/picture/image_engine.h"
#include "tests/engines/pdf/pdf_engine_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/unusable_roots.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <limits>

namespace vandrel {
namespace {

using PageJob = Recipe::PDFOptions::PageJob;
using Split = Recipe::PDFOptions::Split;
using testing::PDFFixture;

// Shortens the tables below. The result is dereferenced unchecked, so pass only bounds that
// ClosedRange::make accepts; a lower bound of 0 is among them, which the invalid recipe tests
// need.
ClosedRange range(std::int64_t first, std::int64_t last) { return *ClosedRange::make(first, last); }

// The order of the members matters: `root` is made from `folder` and `engine` from `root`, and
// members are initialised in the order they are declared. `root` is only a path at first, so tests
// can check whether the engine created it. The engine gets a fixed list of picture extensions,
// which keeps names independent of the system's content types.
struct Rendering {
    testing::TempFolder folder;
    std::filesystem::path root = folder.file("Ready");
    PDFEngine engine{root, [](std::string_view extension) {
                         return extension == "jpg" || extension == "png" || extension == "gif";
                     }};

    // Each page says its own number, so a test can tell which pages ended up in an output and not
    // just how many.
    std::filesystem::path textPDF(const std::string& name, int pages,
                                  PDFFixture::Encryption encryption = PDFFixture::Encryption::none) {
        PDFFixture fixture;
        for (int page = 1; page <= pages; ++page)
            fixture.addTextPage({"Page " + std::to_string(page) + " of the report"});
        const auto file = folder.file(name);
        fixture.write(file, encryption);
        return file;
    }

    std::filesystem::path jpeg(const std::string& name) {
        const auto file = folder.file(name);
        testing::writeFile(file, testing::saveAs(testing::gradient(90, 60), "jpegsave"));
        return file;
    }

    // Returns the raw result without any checks, for tests that expect a cancellation or need the
    // outputs that come with a failure.
    RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files, const Recipe& recipe,
                                                 std::stop_token stop = {}) {
        return engine.render(files, recipe, nullptr, stop);
    }

    // For renders that must succeed. Each failure is reported with its message and an empty list
    // returned, so callers should check the size before indexing. All outputs go through the qpdf
    // check, so this suits only recipes that produce PDFs.
    std::vector<OutputFile> outputs(const std::vector<std::filesystem::path>& files, const Recipe& recipe) {
        auto result = render(files, recipe);
        if (auto* failure = std::get_if<RenderFailure>(&result)) {
            for (const auto& each : failure->failures) ADD_FAILURE() << each.message();
            return {};
        }
        EXPECT_TRUE(std::holds_alternative<std::vector<OutputFile>>(result));
        auto made = std::get<std::vector<OutputFile>>(result);
        for (const OutputFile& output : made) {
            EXPECT_TRUE(testing::passesQPDFCheck(output.location)) << output.name;
            EXPECT_EQ(output.location.filename(), output.name);
            // An output sits exactly one folder below the root, so each render has a folder of its
            // own there and equal names from different renders do not collide.
            EXPECT_EQ(output.location.parent_path().parent_path(), root);
            EXPECT_EQ(output.bytes, static_cast<std::int64_t>(std::filesystem::file_size(output.location)));
        }
        EXPECT_FALSE(hasWorkFolder());
        return made;
    }

    // For renders that must fail. Outputs that were finished before the failure are not looked at;
    // a test that cares about them uses `render` instead.
    std::vector<FileFailure> failures(const std::vector<std::filesystem::path>& files, const Recipe& recipe) {
        auto result = render(files, recipe);
        EXPECT_TRUE(std::holds_alternative<RenderFailure>(result));
        EXPECT_FALSE(hasWorkFolder());
        if (auto* failure = std::get_if<RenderFailure>(&result)) return failure->failures;
        return {};
    }

    // Work in progress lives in folders directly under the root whose names start with ".work-".
    // None may be left after a render, whether it succeeded, failed or was cancelled. A root that
    // was never created has none.
    bool hasWorkFolder() const {
        if (!std::filesystem::exists(root)) return false;
        for (const auto& item : std::filesystem::directory_iterator(root)) {
            if (item.path().filename().string().starts_with(".work-")) return true;
        }
        return false;
    }

    // Counts every entry directly in the root, including hidden ones, so a leftover work folder
    // would show up here as well. A missing root counts as zero.
    std::size_t foldersInRoot() const {
        if (!std::filesystem::exists(root)) return 0;
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(root)) ++count;
        return count;
    }
};

Recipe withPages(PageJob job) {
    Recipe recipe;
    recipe.pdf.pages = std::move(job);
    return recipe;
}

// Gives -1 for a file that cannot be opened, which no expected page count can match.
int pagesOf(const std::filesystem::path& file) {
    PDFOpenResult opened = openPDF(file);
    return opened.document ? pdfPageCount(*opened.document) : -1;
}

std::vector<std::string> namesOf(const std::vector<OutputFile>& outputs) {
    std::vector<std::string> names;
    for (const OutputFile& output : outputs) names.push_back(output.name);
    return names;
}

TEST(PDFEngine, ExtractingAndSplittingNameTheirOutputsByPages) {
    Rendering test;
    const auto report = test.textPDF("Report.pdf", 5);

    // Pages 1 to 3 and page 5 make four pages. The name joins the ranges with hyphens, and a range
    // of one page is written as a single number. One page alone, as below, gives "page" instead of
    // "pages".
    auto extracted = test.outputs({report}, withPages(PageJob::extract({range(1, 3), range(5, 5)})));
    ASSERT_EQ(namesOf(extracted), std::vector<std::string>{"Report-pages-1-3-5.pdf"});
    EXPECT_EQ(pagesOf(extracted[0].location), 4);
    EXPECT_EQ(extracted[0].dimensions, (PixelSize{612, 792}));

    auto single = test.outputs({report}, withPages(PageJob::extract({range(4, 4)})));
    EXPECT_EQ(namesOf(single), std::vector<std::string>{"Report-page-4.pdf"});
    // The name says page 4, but only the extracted text proves that the right page was taken.
    const auto text = testing::runTool("pdftotext '" + single.at(0).location.string() + "' -");
    EXPECT_NE(text.find("Page 4 of"), std::string::npos);

    auto split = test.outputs({test.textPDF("three.pdf", 3)}, withPages(PageJob::split(Split::everyPage())));
    EXPECT_EQ(namesOf(split), (std::vector<std::string>{"three-page-1.pdf", "three-page-2.pdf", "three-page-3.pdf"}));
}

TEST(PDFEngine, MergingAPDFAndAPictureMakesOneOutputNamedAfterTheFirst) {
    Rendering test;
    const auto a = test.textPDF("a.pdf", 2);
    const auto b = test.jpeg("b.jpg");

    auto merged = test.outputs({a, b}, withPages(PageJob::merge()));
    ASSERT_EQ(namesOf(merged), std::vector<std::string>{"a-merged.pdf"});
    // Two pages of the PDF and one for the picture.
    EXPECT_EQ(pagesOf(merged[0].location), 3);

    // The second input is now broken while the first is still fine. A merge has a single output,
    // so one bad file fails the whole job, and only that file is named in the failure.
    testing::writeFile(b, {'n', 'o', 'p', 'e'});
    const auto failed = test.failures({a, b}, withPages(PageJob::merge()));
    EXPECT_EQ(failed, (std::vector<FileFailure>{{b, FileFailureReason::unreadable()}}));
    EXPECT_EQ(test.foldersInRoot(), 1u);  // only the first merge's output
}

TEST(PDFEngine, SafeNamesCutTheBaseSoTheMergedNameStaysShort) {
    Rendering test;
    const auto file = test.textPDF(std::string(80, 'r') + ".pdf", 1);
    Recipe recipe = withPages(PageJob::merge());
    recipe.cleanUp.insert(Recipe::CleanUp::safeFilename);
    // The suffix "-merged" takes 7 characters, so the base is cut from 80 to 73 and the name
    // without its extension is again 80 long. Cutting before adding the suffix keeps the suffix
    // whole.
    EXPECT_EQ(namesOf(test.outputs({file}, recipe)), std::vector<std::string>{std::string(73, 'r') + "-merged.pdf"});
}

TEST(PDFEngine, PictureBecomesAOnePagePDFAndAnAnimationSaysOnlyItsFirstFrameWasUsed) {
    Rendering test;
    // A strip 120 pixels high with a page height of 40 is saved as three frames of 40 x 40, hence
    // the 3 in the expected note. The metadata is set on a copy because libvips images may be
    // shared.
    auto frames = testing::gradient(40, 120).copy();
    frames.set("page-height", 40);
    const auto gif = test.folder.file("moving.gif");
    testing::writeFile(gif, testing::saveAs(frames, "gifsave"));

    Recipe recipe;
    recipe.format = FileFormat::pdf;
    recipe.pdf.pageSize = Recipe::PDFOptions::PageSize::a4;
    auto made = test.outputs({gif}, recipe);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].name, "moving.pdf");
    // A4 measures about 595.28 x 841.89 points, and the dimensions are rounded to whole points.
    EXPECT_EQ(made[0].dimensions, (PixelSize{595, 842}));
    EXPECT_EQ(made[0].notes, std::vector{OutputNote::firstFrameOnly(3)});
}

TEST(PDFEngine, LockedAndRestrictedDocuments) {
    Rendering test;
    const auto locked = test.textPDF("locked.pdf", 2, PDFFixture::Encryption::userPassword);
    const auto restricted = test.textPDF("restricted.pdf", 2, PDFFixture::Encryption::ownerRestricted);

    // A file that needs a password fails even with an empty recipe, since it cannot be opened at
    // all.
    EXPECT_EQ(test.failures({locked}, Recipe{}),
              (std::vector<FileFailure>{{locked, FileFailureReason::passwordRequired()}}));
    // Extracting, splitting and merging all build a new document out of the pages, which the
    // owner's restrictions forbid. Each job is tried because each must make this check.
    const PageJob jobs[] = {PageJob::extract({range(1, 1)}), PageJob::split(Split::everyPage()), PageJob::merge()};
    for (const PageJob& job : jobs) {
        EXPECT_EQ(test.failures({restricted}, withPages(job)),
                  (std::vector<FileFailure>{{restricted, FileFailureReason::restricted()}}));
    }
    auto copied = test.outputs({restricted}, Recipe{});
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied[0].name, "restricted.pdf");
    // With nothing asked of it, the restricted file is passed on byte for byte, so its
    // restrictions stay in place.
    EXPECT_EQ(testing::readFile(copied[0].location), testing::readFile(restricted));
}

TEST(PDFEngine, ImpossiblePagesAndSizesFailEveryFileTheSameWay) {
    Rendering test;
    const auto five = test.textPDF("five.pdf", 5);
    const auto other = test.textPDF("other.pdf", 1);

    EXPECT_EQ(test.failures({five}, withPages(PageJob::extract({range(2, 9)}))),
              (std::vector<FileFailure>{{five, FileFailureReason::pageOutOfRange()}}));
    // A range that ends at the largest 64-bit number must be refused by comparing it with the page
    // count. Listing its pages first would exhaust time and memory.
    EXPECT_EQ(test.failures({five}, withPages(PageJob::extract({range(1, std::numeric_limits<std::int64_t>::max())}))),
              (std::vector<FileFailure>{{five, FileFailureReason::pageOutOfRange()}}));

    Recipe zero;
    zero.sizeTarget = range(0, 0);
    // A recipe that is impossible in itself is reported once for each file, in input order,
    // although neither file has anything wrong with it.
    EXPECT_EQ(test.failures({five, other}, zero),
              (std::vector<FileFailure>{{five, FileFailureReason::invalidRecipe()},
                                        {other, FileFailureReason::invalidRecipe()}}));
    // Pages count from 1, so a range starting at 0 is a faulty recipe and not a page out of range,
    // as 2 to 9 of five pages is.
    EXPECT_EQ(test.failures({five}, withPages(PageJob::split(Split::ranges({range(0, 1)})))),
              (std::vector<FileFailure>{{five, FileFailureReason::invalidRecipe()}}));
    EXPECT_EQ(test.failures({test.jpeg("p.jpg")}, withPages(PageJob::extract({range(1, 1)}))),
              (std::vector<FileFailure>{{test.folder.file("p.jpg"), FileFailureReason::invalidRecipe()}}));
    const auto missing = test.folder.file("missing.pdf");
    EXPECT_EQ(test.failures({missing}, Recipe{}),
              (std::vector<FileFailure>{{missing, FileFailureReason::fileNotFound()}}));
    // None of the failures above may leave a folder, not even an empty one, in the root.
    EXPECT_EQ(test.foldersInRoot(), 0u);
}

TEST(PDFEngine, AnUnusableRootFailsEveryFileWithoutBlamingTheDisk) {
    Rendering test;
    const auto report = test.textPDF("report.pdf", 1);
    const auto roots = test.folder.file("roots");
    for (const auto& [what, root] : testing::makeUnusableRoots(roots)) {
        SCOPED_TRACE(what);
        // The input is a PDF, so the picture test is not needed and simply says no.
        const PDFEngine engine{root, [](std::string_view) { return false; }};
        auto result = engine.render({report}, Recipe{}, nullptr, {});
        ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
        EXPECT_EQ(std::get<RenderFailure>(result).failures,
                  (std::vector<FileFailure>{{report, FileFailureReason::encodeFailed()}}));
    }
    // makeUnusableRoots puts this folder beside the roots. It must still be empty, which shows
    // that nothing was written outside the given root.
    EXPECT_TRUE(std::filesystem::is_empty(roots / "elsewhere"));
}

TEST(PDFEngine, OtherFilesGoOnAfterAFailureAndTheirOutputsComeBackWithIt) {
    Rendering test;
    const auto good = test.textPDF("good.pdf", 1);
    const auto missing = test.folder.file("gone.pdf");
    // Without a merge the files are independent, so the missing one does not cost the good one its
    // output. The result is still a failure, and callers have to look inside it for what was
    // finished.
    auto result = test.render({good, missing}, Recipe{});
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    const auto& failure = std::get<RenderFailure>(result);
    EXPECT_EQ(namesOf(failure.outputs), std::vector<std::string>{"good.pdf"});
    EXPECT_EQ(failure.failures, (std::vector<FileFailure>{{missing, FileFailureReason::fileNotFound()}}));
}

TEST(PDFEngine, CompressionKeepsAnUpperCaseExtensionAndMissedTargetsAreStillDelivered) {
    Rendering test;
    const auto scan = test.folder.file("Scan.PDF");
    testing::writeScannedPDF(scan, 2);
    Recipe compress;
    compress.pdf.compression = Recipe::PDFOptions::Compression::medium;
    auto made = test.outputs({scan}, compress);
    // The extension is kept as it was written, "PDF" and not "pdf", because the format does not
    // change.
    ASSERT_EQ(namesOf(made), std::vector<std::string>{"Scan.PDF"});
    EXPECT_LT(made[0].bytes, static_cast<std::int64_t>(std::filesystem::file_size(scan)));

    const auto text = test.textPDF("words.pdf", 1);
    Recipe tiny;
    // No PDF fits in 10 bytes, so this target cannot be met. The file must come back all the same,
    // with one note that it could not be made smaller and a second one that carries the size
    // actually delivered.
    tiny.sizeTarget = range(1, 10);
    auto missed = test.outputs({text}, tiny);
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].notes,
              (std::vector{OutputNote::couldNotCompress(), OutputNote::targetNotReached(missed[0].bytes)}));
}

TEST(PDFEngine, RemovingMetadataLeavesNoPersonalEntries) {
    Rendering test;
    PDFFixture fixture;
    fixture.addTextPage({"Private"});
    fixture.setInfoText("Title", "A very private title");
    const auto file = test.folder.file("private.pdf");
    fixture.write(file);

    Recipe recipe;
    recipe.cleanUp.insert(Recipe::CleanUp::removeMetadata);
    auto made = test.outputs({file}, recipe);
    ASSERT_EQ(made.size(), 1u);
    PDFOpenResult opened = openPDF(made[0].location);
    ASSERT_TRUE(opened.document);
    EXPECT_FALSE(PDFCleanUp::hasMetadata(*opened.document));
    // The structured check above could miss a title left in an unused object, so the raw bytes are
    // searched too. The page text "Private" does not match because the search is for "very
    // private".
    EXPECT_EQ(testing::readFile(made[0].location).find("very private"), std::string::npos);
}

TEST(PDFEngine, CancellationLeavesNoWorkFolderAndNoOutputs) {
    Rendering test;
    const auto a = test.textPDF("a.pdf", 1);
    std::stop_source stop;
    // The stop is requested before the render begins, so the result does not depend on timing. An
    // empty recipe and a merge are both tried, as they take separate and joined outputs, and
    // neither may leave a folder.
    stop.request_stop();
    for (const Recipe& recipe : {Recipe{}, withPages(PageJob::merge())}) {
        auto result = test.render({a, a}, recipe, stop.get_token());
        EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
        EXPECT_EQ(test.foldersInRoot(), 0u);
    }

    // The second way to cancel: through the progress object, with no stop token passed. It must
    // give the same result as the token.
    Progress progress;
    progress.cancel();
    EXPECT_TRUE(std::holds_alternative<Cancelled>(test.engine.render({a}, Recipe{}, &progress)));
    EXPECT_EQ(test.foldersInRoot(), 0u);
}

TEST(PDFEngine, FactsOfPDFsAndPictures) {
    Rendering test;
    auto pdf = std::get<FileFacts>(test.engine.facts(test.textPDF("r.pdf", 3)));
    EXPECT_EQ(pdf.format, FileFormat::pdf);
    EXPECT_EQ(pdf.pages, 3);
    auto picture = std::get<FileFacts>(test.engine.facts(test.jpeg("p.jpg")));
    // The format is read as JPEG and the size in pixels, matching the 90 x 60 gradient that the
    // helper saves.
    EXPECT_EQ(picture.format, FileFormat::jpeg);
    EXPECT_EQ(picture.dimensions, (PixelSize{90, 60}));
    const auto missing = test.folder.file("none.pdf");
    EXPECT_EQ(std::get<FileFailure>(test.engine.facts(missing)),
              (FileFailure{missing, FileFailureReason::fileNotFound()}));
}

TEST(PDFEngine, PictureExtensionsAreToldByTheSystemsContentTypes) {
    Rendering test;
    // Built without an extension test of its own, this engine asks the system. The fixture's
    // engine would not do here, since its fixed list has "jpg" but not "jpeg".
    const PDFEngine engine(test.root);
    const auto picture = test.jpeg("holiday.jpeg");
    auto result = engine.render({picture}, Recipe{}, nullptr);
    ASSERT_TRUE(std::holds_alternative<std::vector<OutputFile>>(result));
    EXPECT_EQ(std::get<std::vector<OutputFile>>(result).at(0).name, "holiday.pdf");
}

// Both engines ask the system's content types whether an extension names a
// picture type, so a picture keeps or loses its extension the same way in a
// converted picture and in a PDF made of it.
TEST(PDFEngine, BothEnginesAgreeOnWhichExtensionsNamePictures) {
    Rendering test;
    const PDFEngine pdfEngine(test.root);
    const ImageEngine imageEngine(test.root);
    Recipe toJpeg;
    toJpeg.format = FileFormat::jpeg;
    const struct {
        const char* extension;
        bool namesPicture;
    } cases[] = {
        {"avifs", true}, {"j2c", true},  {"jpc", true},  {"jpg2", true},
        {"PNG", true},   {"heif", true}, {"txt", false}, {"final", false},
    };
    // Every file holds JPEG data and only the extension varies, so the names depend on the
    // extension alone. A picture extension is replaced ("clip.avifs" gives "clip.pdf"), any other
    // is kept as part of the name ("clip.txt" gives "clip.txt.pdf"). The row "PNG" shows that
    // letter case does not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const auto picture = test.jpeg(std::string("clip.") + c.extension);
        const auto pdf = pdfEngine.render({picture}, Recipe{}, nullptr);
        const auto converted = imageEngine.render({picture}, toJpeg, nullptr, {});
        ASSERT_TRUE(std::holds_alternative<std::vector<OutputFile>>(pdf));
        ASSERT_TRUE(std::holds_alternative<std::vector<OutputFile>>(converted));
        const std::string kept = c.namesPicture ? "clip" : std::string("clip.") + c.extension;
        EXPECT_EQ(std::get<std::vector<OutputFile>>(pdf).at(0).name, kept + ".pdf");
        EXPECT_EQ(std::get<std::vector<OutputFile>>(converted).at(0).name, kept + ".jpg");
    }
}

TEST(PDFEngine, NothingToRenderCreatesNothing) {
    Rendering test;
    auto result = test.render({}, Recipe{});
    EXPECT_TRUE(std::get<std::vector<OutputFile>>(result).empty());
    // The root is created only when there is something to put in it, so an empty request succeeds
    // and leaves the disk untouched.
    EXPECT_FALSE(std::filesystem::exists(test.root));
}

}  // namespace
}  // namespace vandrel
