/*
 * Checks how a ToolJob decides what to do with one input file, and what Recipe its settings turn
 * into. The first test hands hand-made FileFacts to plan() and expects one of three results: skip
 * with a text, keep with a text, or Render carrying the job's recipe. The recipe tests then call
 * recipeOf on the settings alone, without a file. The last two tests cover what follows the work:
 * keepOriginalReason compares the input with the finished outputs, and archiveName picks the name
 * of the zip.
 */
#include "tools/tool_job.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using Plan = ToolJob::Plan;

// The dimensions stay unset unless a width above zero is given, which is how the cases express a
// picture of unknown size. The height is not checked, so a caller that passes a width has to pass
// the height too.
FileFacts facts(std::optional<FileFormat> format, std::int64_t bytes = 1000, std::int64_t width = 0,
                std::int64_t height = 0) {
    FileFacts result = FileFacts::sizeOnly(bytes);
    result.format = format;
    if (width > 0) result.dimensions = PixelSize{width, height};
    return result;
}

// Sets only the blocked flag on top of the size. A convert job skips a file whose format is
// nullopt, but it has to go on to Render for this one.
FileFacts readBlocked() {
    FileFacts result = FileFacts::sizeOnly(1000);
    result.isReadBlocked = true;
    return result;
}

// Settings can't be deduced from the argument, so callers name it, while Change is deduced from
// the lambda. The change edits default-built settings by reference, so each case spells out only
// what differs from the defaults.
template <class Settings, class Change>
ToolJob job(Change change) {
    Settings settings;
    change(settings);
    return ToolJob{settings};
}

TEST(ToolJob, PlansWithTheirTexts) {
    // Changes nothing, so the job runs with the default convert settings, whose target is JPG.
    const auto anyConvert = [](ConvertSettings&) {};
    // A case with a skip text expects a skip, one with only a keep text expects a keep, and one
    // with neither expects Render. If both were filled in, the loop below would check skip alone.
    struct Case {
        const char* what;
        ToolJob job;
        FileFacts facts;
        std::optional<std::string> skip;
        std::optional<std::string> keep;
    };
    // Several rows sit on a boundary. The default resize limits the longest side to 1600, so 1600
    // × 900 is kept while 900 × 1601 is rendered for one pixel too many. Fitting 1200 × 1600 into
    // 1600 × 1200 renders because the height of 1600 exceeds 1200; the box is not turned to suit
    // an upright picture. Exact mode renders even a 10 × 10 picture, and an unknown size renders
    // too. A JPEG converted to JPG is kept only while no clean-up is asked for.
    const Case cases[] = {
        {"convert a PDF",
         job<ConvertSettings>([](auto& s) { s.target = ConvertSettings::Target::pdf; }),
         facts(FileFormat::pdf),
         "PDF to images comes in a later version.",
         {}},
        {"convert a JPEG to JPG", ToolJob::convert(), facts(FileFormat::jpeg), {}, "Already JPG, kept as it is"},
        {"convert a PNG to PNG",
         job<ConvertSettings>([](auto& s) { s.target = ConvertSettings::Target::png; }),
         facts(FileFormat::png),
         {},
         "Already PNG, kept as it is"},
        {"convert a WebP to WebP",
         job<ConvertSettings>([](auto& s) { s.target = ConvertSettings::Target::webp; }),
         facts(FileFormat::webp),
         {},
         "Already WebP, kept as it is"},
        {"convert a JPEG with clean-up",
         job<ConvertSettings>([](auto& s) { s.cleanUp.removeLocation = true; }),
         facts(FileFormat::jpeg),
         {},
         {}},
        {"convert a file of unknown format (a text)",
         job<ConvertSettings>(anyConvert),
         facts(std::nullopt),
         "Not a file Vandrel can convert.",
         {}},
        {"convert a file the system kept from being read", job<ConvertSettings>(anyConvert), readBlocked(), {}, {}},
        {"compress a PNG by strength",
         job<CompressSettings>([](auto& s) { s.mode = CompressSettings::Mode::strength; }),
         facts(FileFormat::png),
         {},
         "PNG has no quality setting. Use Fit under or Convert to JPG."},
        {"compress a TIFF by strength",
         job<CompressSettings>([](auto& s) { s.mode = CompressSettings::Mode::strength; }),
         facts(FileFormat::tiff),
         {},
         "TIFF has no quality setting. Use Fit under or Convert to JPG."},
        {"compress a PNG under a limit", ToolJob::compress(), facts(FileFormat::png), {}, {}},
        {"resize a PDF",
         ToolJob::resize(),
         facts(FileFormat::pdf),
         "Resize works on pictures. Use Compress for PDFs.",
         {}},
        {"resize a 1600 × 900 picture",
         ToolJob::resize(),
         facts(FileFormat::jpeg, 1, 1600, 900),
         {},
         "Already smaller, kept as it is"},
        {"resize a 900 × 1601 picture", ToolJob::resize(), facts(FileFormat::jpeg, 1, 900, 1601), {}, {}},
        {"fit a 1200 × 1600 picture in 1600 × 1200",
         job<ResizeSettings>([](auto& s) { s.mode = ResizeSettings::Mode::fitWithin; }),
         facts(FileFormat::jpeg, 1, 1200, 1600),
         {},
         {}},
        {"resize a picture of unknown size", ToolJob::resize(), facts(FileFormat::jpeg), {}, {}},
        {"resize exactly a small picture",
         job<ResizeSettings>([](auto& s) { s.mode = ResizeSettings::Mode::exact; }),
         facts(FileFormat::jpeg, 1, 10, 10),
         {},
         {}},
        {"extract pages of a picture",
         job<PDFSettings>([](auto& s) { s.job = PDFSettings::Job::extract; }),
         facts(FileFormat::png),
         "Extract pages works on PDFs. Use Images to PDF for pictures.",
         {}},
        {"split a picture",
         job<PDFSettings>([](auto& s) { s.job = PDFSettings::Job::split; }),
         facts(FileFormat::heic),
         "Split works on PDFs. Use Images to PDF for pictures.",
         {}},
        {"images to PDF of a PDF",
         job<PDFSettings>([](auto& s) { s.job = PDFSettings::Job::imagesToPDF; }),
         facts(FileFormat::pdf),
         "Images to PDF works on pictures.",
         {}},
        {"merge a picture", ToolJob::pdf(), facts(FileFormat::png), {}, {}},
        {"extract from a ZIP file",
         job<PDFSettings>([](auto& s) { s.job = PDFSettings::Job::extract; }),
         facts(FileFormat::zip),
         {},
         {}},
        {"zip anything", ToolJob::zip(), facts(FileFormat::pdf), {}, {}},
    };
    for (const Case& c : cases) {
        const Plan plan = c.job.plan(c.facts);
        if (c.skip) {
            EXPECT_EQ(plan, Plan::skip(*c.skip)) << c.what;
        } else if (c.keep) {
            EXPECT_EQ(plan, Plan::keep(*c.keep)) << c.what;
        } else {
            // This has to be an ASSERT, because the next line dereferences the result of
            // as<Plan::Render>(). A failure here ends the whole test, so the rows after it are not
            // checked.
            ASSERT_TRUE(plan.is<Plan::Render>()) << c.what;
            // A zip job has no recipe, so its Render plan is expected to carry a default Recipe
            // instead.
            EXPECT_EQ(plan.as<Plan::Render>()->recipe, c.job.recipe().value_or(Recipe{})) << c.what;
        }
    }
}

// One settings object is changed step by step, so each check also depends on the assignments
// before it.
TEST(ToolJob, ConvertRecipes) {
    ConvertSettings settings;
    settings.quality = 150;
    // The whole-number percentage becomes a fraction held between 0.1 and 1.0: 150 gives 1.0, 5
    // gives 0.1 and 85 gives 0.85.
    EXPECT_EQ(recipeOf(settings).quality, 1.0);
    settings.quality = 5;
    EXPECT_EQ(recipeOf(settings).quality, 0.1);
    settings.quality = 85;
    EXPECT_EQ(recipeOf(settings).quality, 0.85);
    EXPECT_EQ(recipeOf(settings).format, FileFormat::jpeg);
    settings.target = ConvertSettings::Target::png;
    // The settings still hold 85 here, but a PNG recipe must not carry a quality.
    EXPECT_EQ(recipeOf(settings).quality, std::nullopt);
    settings.target = ConvertSettings::Target::pdf;
    settings.background = BackgroundChoice::black;
    const Recipe pdf = recipeOf(settings);
    EXPECT_EQ(pdf.format, FileFormat::pdf);
    EXPECT_EQ(pdf.background, RGBColor::black);
    EXPECT_EQ(pdf.pdf, Recipe::PDFOptions{});
}

TEST(ToolJob, CompressRecipesByStrength) {
    using Compression = Recipe::PDFOptions::Compression;
    struct Case {
        CompressSettings::Strength strength;
        double quality;
        Compression compression;
    };
    // A stronger setting lowers the picture quality and raises the PDF compression together, so
    // one choice serves both kinds of file.
    const Case cases[] = {{CompressSettings::Strength::light, 0.8, Compression::small},
                          {CompressSettings::Strength::medium, 0.6, Compression::medium},
                          {CompressSettings::Strength::strong, 0.4, Compression::strong}};
    for (const Case& c : cases) {
        CompressSettings settings;
        settings.mode = CompressSettings::Mode::strength;
        settings.strength = c.strength;
        const Recipe recipe = recipeOf(settings);
        EXPECT_EQ(recipe.quality, c.quality);
        EXPECT_EQ(recipe.pdf.compression, c.compression);
        // The settings still hold their default limit of 1000000 bytes. In strength mode it must
        // not reach the recipe.
        EXPECT_EQ(recipe.sizeTarget, std::nullopt);
    }
    CompressSettings fit;
    fit.limitBytes = 1;
    // A limit of one byte still has to give a valid range, here with both ends at 1.
    EXPECT_EQ(recipeOf(fit).sizeTarget, ClosedRange::make(1, 1));
    EXPECT_EQ(recipeOf(fit).quality, std::nullopt);
    EXPECT_FALSE(recipeOf(fit).pdf.allowBelowReadable);
}

TEST(ToolJob, ResizeAndPDFRecipes) {
    ResizeSettings resize;
    resize.mode = ResizeSettings::Mode::fitWithin;
    resize.background = BackgroundChoice::black;
    // Black was chosen, yet the recipe stays white in this mode. The choice takes effect further
    // down, where exact size is combined with padding.
    EXPECT_EQ(recipeOf(resize).background, RGBColor::white);
    EXPECT_EQ(recipeOf(resize).resize, Recipe::Resize::fitWithin(PixelSize{1600, 1200}));
    resize.mode = ResizeSettings::Mode::exact;
    resize.fit = ResizeSettings::Fit::pad;
    EXPECT_EQ(recipeOf(resize).background, RGBColor::black);
    EXPECT_EQ(recipeOf(resize).resize, Recipe::Resize::exact(PixelSize{1600, 1200}, Recipe::ExactFit::pad));
    resize.mode = ResizeSettings::Mode::printed;
    resize.fit = ResizeSettings::Fit::stretch;
    // The stretch chosen above is not carried into a printed size; the recipe uses ExactFit::fit.
    // The 3.5 by 4.5 centimeters at 300 dpi are the defaults.
    EXPECT_EQ(recipeOf(resize).resize,
              Recipe::Resize::physical(3.5, 4.5, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::fit));

    using PageJob = Recipe::PDFOptions::PageJob;
    using Split = Recipe::PDFOptions::Split;
    PDFSettings pdf;
    // The flags are removeLocation, removeMetadata and safeFilenames, in that order. Removing all
    // metadata covers the location, so the set checked in the loop holds removeMetadata alone.
    pdf.cleanUp = {true, true, false};
    pdf.pageSize = PDFSettings::PageSize::letter;
    // Runs through every PDF job, so a newly added kind is checked for clean-up and page size as
    // well.
    for (const PDFSettings::Job kind : allCases<PDFSettings::Job>()) {
        pdf.job = kind;
        const Recipe recipe = recipeOf(pdf);
        EXPECT_EQ(recipe.cleanUp, std::set<Recipe::CleanUp>{Recipe::CleanUp::removeMetadata}) << rawValue(kind);
        EXPECT_EQ(recipe.pdf.pageSize, Recipe::PDFOptions::PageSize::letter);
    }
    pdf.job = PDFSettings::Job::extract;
    pdf.pagesText = "5, 1-3";
    // The ranges keep the order in which they were typed, with page 5 ahead of 1-3, and a single
    // page becomes the range 5 to 5.
    EXPECT_EQ(recipeOf(pdf).pdf.pages, PageJob::extract({*ClosedRange::make(5, 5), *ClosedRange::make(1, 3)}));
    pdf.job = PDFSettings::Job::split;
    pdf.splitMode = PDFSettings::SplitMode::ranges;
    pdf.splitText = "bad";
    // Text that can't be read as ranges yields an empty list here rather than an error. Telling
    // the user about it is the work of problem() on the settings.
    EXPECT_EQ(recipeOf(pdf).pdf.pages, PageJob::split(Split::ranges({})));
    pdf.job = PDFSettings::Job::imagesToPDF;
    pdf.oneForAll = false;
    EXPECT_EQ(recipeOf(pdf).format, FileFormat::pdf);
    // With oneForAll off, each picture becomes its own PDF, so there is no page job and the shape
    // is perFile. Turning it on gives a merge and the shape onePDF.
    EXPECT_EQ(recipeOf(pdf).pdf.pages, std::nullopt);
    EXPECT_EQ(ToolJob::pdf(pdf).shape(), ToolJob::Shape::perFile);
    pdf.oneForAll = true;
    EXPECT_EQ(recipeOf(pdf).pdf.pages, PageJob::merge());
    EXPECT_EQ(ToolJob::pdf(pdf).shape(), ToolJob::Shape::onePDF);
    EXPECT_EQ(ToolJob::zip().shape(), ToolJob::Shape::oneZip);
    EXPECT_EQ(ToolJob::zip().recipe(), std::nullopt);
}

TEST(ToolJob, KeepsTheOriginalWhenCompressingDidNotHelp) {
    const auto output = [](std::int64_t bytes, std::vector<OutputNote> notes = {}) {
        return OutputFile{
            .name = "a.jpg", .type = FileFormat::jpeg, .location = "/r/a.jpg", .bytes = bytes, .notes = notes};
    };
    // Every check below compares its outputs with this input of 2000000 bytes.
    const FileFacts input = facts(FileFormat::jpeg, 2000000);
    const auto limited = [](std::int64_t limit) {
        CompressSettings settings;
        settings.limitBytes = limit;
        return ToolJob::compress(settings);
    };
    using Reason = ToolJob::KeepReason;
    // The output grew and the input is over the limit of 500000, so the goal was missed and the
    // flag is true. With a limit of 3000000 the input already fits, so the text changes and the
    // flag is false.
    EXPECT_EQ(limited(500000).keepOriginalReason(input, {output(2100000)}),
              (Reason{"Couldn't make this smaller, kept as it is", true}));
    EXPECT_EQ(limited(3000000).keepOriginalReason(input, {output(2100000)}),
              (Reason{"Already small, kept as it is", false}));
    // An output of exactly the input's size counts as no gain.
    EXPECT_EQ(limited(3000000).keepOriginalReason(input, {output(2000000)}),
              (Reason{"Already small, kept as it is", false}));
    // The note on the output selects the PDF wording in place of the general one.
    EXPECT_EQ(limited(500000).keepOriginalReason(input, {output(2000000, {OutputNote::couldNotCompress()})}),
              (Reason{"Couldn't make this PDF smaller", true}));
    // One byte less is enough for the output to be used, even though it is still far above the
    // limit.
    EXPECT_EQ(limited(500000).keepOriginalReason(input, {output(1999999)}), std::nullopt);
    // With two outputs there is no single file to weigh against the input, so the original is not
    // kept although both are larger.
    EXPECT_EQ(limited(500000).keepOriginalReason(input, {output(2100000), output(2100000)}), std::nullopt);
    // Safe filenames were asked for, and keeping the original would drop that change, so the
    // larger output stands.
    CompressSettings safe;
    safe.cleanUp.safeFilenames = true;
    EXPECT_EQ(ToolJob::compress(safe).keepOriginalReason(input, {output(2100000)}), std::nullopt);
    CompressSettings strength;
    strength.mode = CompressSettings::Mode::strength;
    // A limit of 1 would put the input over it. The expected text and the false flag show that
    // strength mode ignores the limit.
    strength.limitBytes = 1;
    EXPECT_EQ(ToolJob::compress(strength).keepOriginalReason(input, {output(2100000)}),
              (Reason{"Already small, kept as it is", false}));
    EXPECT_EQ(ToolJob::convert().keepOriginalReason(input, {output(2100000)}), std::nullopt);
}

TEST(ToolJob, ArchiveNames) {
    struct Case {
        std::string name;
        bool safe;
        std::optional<std::filesystem::path> first;
        std::string archive;
    };
    // A typed name loses its outer white space, including the no-break space, and a .zip ending in
    // any case before .zip is added. If nothing is left, the name comes from the first file
    // without its extension, so "/in/Scan 1.pdf" gives "Scan 1-bundle.zip". With no first file
    // either, it is "files-bundle.zip". Safe names also turn to lower case with hyphens for
    // spaces.
    const Case cases[] = {
        {"  Holiday.ZIP \n", false, std::nullopt, "Holiday.zip"},
        {"Summer Photos", true, std::nullopt, "summer-photos.zip"},
        {"", false, "/in/Scan 1.pdf", "Scan 1-bundle.zip"},
        {"", true, "/in/Scan 1.pdf", "scan-1-bundle.zip"},
        {"", false, std::nullopt, "files-bundle.zip"},
        {" \t\u00a0", false, std::nullopt, "files-bundle.zip"},
        {"", false, "/in/Holiday.jpeg", "Holiday-bundle.zip"},
    };
    for (const Case& c : cases) {
        // Only the third clean-up flag, safeFilenames, varies here; the first two stay false.
        EXPECT_EQ(archiveName(ZipSettings{c.name, {false, false, c.safe}}, c.first), c.archive) << c.name;
    }
}

}  // namespace
}  // namespace vandrel
