/*
 * Checks which suggestion chips SuggestionEngine::suggest offers for a set of files, a
 * destination, its upload rules and the user's defaults. Most tests build files with fileOf and
 * rules with only, then compare the whole list, so the order of the chips, their wording and their
 * on or off state all count. Chips that meet a need of the destination are mostly on, while
 * alternatives and optional extras are off. The SuggestionPlanner tests at the end check the
 * pieces behind those lists: duplicate handling, conversion targets, texts and file names.
 */
#include "rules/suggestion_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/closed_range.h"
#include "rules/core_texts.h"
#include "rules/letter_case.h"

namespace vandrel {
namespace {

using Action = Suggestion::Action;
using Chips = std::vector<Suggestion>;

// A readable still picture or document of the given format and size.
SuggestedFile fileOf(std::string name, std::optional<FileFormat> format, std::int64_t bytes) {
    FileFacts facts = FileFacts::sizeOnly(bytes);
    facts.format = format;
    // Only a PDF gets a page count here; other formats keep what sizeOnly set.
    if (format == FileFormat::pdf) facts.pages = 1;
    return {std::move(name), facts};
}

// Runs the given change on the facts after the basic ones are set, so a test can add to them or
// override them.
template <class Change>
SuggestedFile fileOf(std::string name, std::optional<FileFormat> format, std::int64_t bytes, Change change) {
    SuggestedFile file = fileOf(std::move(name), format, bytes);
    change(file.facts);
    return file;
}

// Builds rules that accept just the given formats and extensions, credited to markup. Size,
// dimensions and file count keep their defaults, so a test adds only the limit it is about. An
// empty set accepts no format, which is not the same as accepting any.
UploadRules only(std::set<FileFormat> formats, std::set<std::string> otherExtensions = {}) {
    UploadRules rules;
    rules.formats = FormatRule::only(std::move(formats));
    rules.otherExtensions = std::move(otherExtensions);
    rules.source = RuleSource::markup;
    return rules;
}

// The name given here appears word for word in the expected reasons.
const Destination site = Destination::website("example.com");
const SuggestionDefaults noDefaults{};
// The user's standing choice to strip locations. It does not force a location chip: the tests also
// need a photo whose facts record one.
const SuggestionDefaults removeLocation{.removeLocation = true, .safeFilename = false};

// Puts each chip on its own line with its state and reason, which makes a failed comparison of two
// lists readable.
std::string describe(const Chips& chips) {
    std::string text;
    for (const auto& chip : chips)
        text += title(chip.action) + (chip.isOn ? " (on): " : " (off): ") + chip.reason + "\n";
    return text;
}

// The first argument is expanded twice, so on a failure the call in it runs again and must give
// the same result. The expected list needs parentheses around it, because the preprocessor would
// split it at the commas inside its braces.
#define EXPECT_CHIPS(actual, expected) EXPECT_EQ(actual, expected) << describe(actual)

// One file that needs five steps, which fixes their order: convert, fit the size, remove the
// location, flatten, rename. Flattening follows from the conversion, as JPEG has no transparency.
// The rename is on although safeFilename is off in the defaults, because the name contains a
// space.
TEST(SuggestionEngine, TransparentPNGForAJPEGOnlySite) {
    UploadRules rules = only({FileFormat::jpeg});
    rules.sizeRange = ClosedRange::literal(1, 2000000);
    auto png = fileOf("my photo.png", FileFormat::png, 3000000, [](FileFacts& f) {
        f.hasTransparency = true;
        f.hasLocation = true;
        f.dimensions = PixelSize{1000, 800};
    });

    EXPECT_CHIPS(SuggestionEngine::suggest({png}, site, rules, removeLocation),
                 (Chips{
                     {Action::convert(FileFormat::jpeg), "example.com takes JPG", true},
                     {Action::fitSize(ClosedRange::literal(1, 2000000)),
                      "This file is 3 MB, and example.com takes files up to 2 MB", true},
                     {Action::cleanUp(Recipe::CleanUp::removeLocation), "This photo records where it was taken", true},
                     {Action::cleanUp(Recipe::CleanUp::flatten),
                      "JPG can't keep see-through areas, so they will be filled in white", true},
                     {Action::cleanUp(Recipe::CleanUp::safeFilename),
                      "The name has spaces or symbols that some sites reject", true},
                 }));
}

// The rules and the defaults would both give chips for a file, but with no files there is nothing
// to act on.
TEST(SuggestionEngine, NoFilesNoChips) {
    EXPECT_TRUE(SuggestionEngine::suggest({}, site, only({FileFormat::jpeg}, {"zip"}), removeLocation).empty());
}

// A file of unknown format and a locked PDF cannot be converted or edited, which leaves bundling
// as the one possible step.
TEST(SuggestionEngine, UnusableFilesGetOnlyTheZipStep) {
    auto document = fileOf("notes.txt", std::nullopt, 500);
    auto locked = fileOf("locked.pdf", FileFormat::pdf, 500, [](FileFacts& f) { f.isLocked = true; });

    EXPECT_CHIPS(SuggestionEngine::suggest({document, locked}, site, UploadRules{}, noDefaults),
                 (Chips{{Action::makeZip(), "Bundles these into one ZIP file", false}}));
    // This site takes no ZIP, so even that step disappears.
    EXPECT_TRUE(SuggestionEngine::suggest({document, locked}, site, only({FileFormat::jpeg}), noDefaults).empty());

    // A single file can be offered a ZIP too, when the site refuses its type but accepts archives.
    auto report = fileOf("report.docx", std::nullopt, 500);
    EXPECT_CHIPS(SuggestionEngine::suggest({report}, site, only({FileFormat::jpeg}, {"zip"}), noDefaults),
                 (Chips{{Action::makeZip(), "example.com doesn't take this type of file, but takes ZIP", false}}));
    // A document the site names by its extension needs no ZIP.
    EXPECT_TRUE(
        SuggestionEngine::suggest({report}, site, only({FileFormat::jpeg}, {"zip", "docx"}), noDefaults).empty());
}

// The file's own format is looked up against the accepted extensions here, so "zip" in that list
// is enough to leave the archive alone.
TEST(SuggestionEngine, AZipTheSiteTakesIsNotZippedAgain) {
    auto archive = fileOf("photos.zip", FileFormat::zip, 500);
    EXPECT_TRUE(SuggestionEngine::suggest({archive}, site, only({FileFormat::jpeg}, {"zip"}), noDefaults).empty());
}

// Transparency decides between the accepted formats. With both on offer, PNG wins because it keeps
// the see-through areas; with JPEG alone, the conversion goes ahead and brings a flatten chip with
// it. The name is already fine, so the rename chip is only an extra and is off.
TEST(SuggestionEngine, ConvertTargetFollowsTransparency) {
    auto heic = fileOf("photo.heic", FileFormat::heic, 500000, [](FileFacts& f) { f.hasTransparency = true; });

    EXPECT_CHIPS(SuggestionEngine::suggest({heic}, site, only({FileFormat::jpeg, FileFormat::png}), noDefaults),
                 (Chips{
                     {Action::convert(FileFormat::png), "example.com takes JPG and PNG", true},
                     {Action::cleanUp(Recipe::CleanUp::safeFilename), "Replaces spaces and symbols in the name", false},
                 }));
    EXPECT_CHIPS(SuggestionEngine::suggest({heic}, site, only({FileFormat::jpeg}), noDefaults),
                 (Chips{
                     {Action::convert(FileFormat::jpeg), "example.com takes JPG", true},
                     {Action::cleanUp(Recipe::CleanUp::flatten),
                      "JPG can't keep see-through areas, so they will be filled in white", true},
                     {Action::cleanUp(Recipe::CleanUp::safeFilename), "Replaces spaces and symbols in the name", false},
                 }));
}

// Later steps are judged by the PDF that results, not by the picture. The 4000 x 3000 photo breaks
// the 100 x 100 maximum and records a location, yet neither a resize nor a location chip appears,
// and the metadata chip uses the wording for PDFs.
TEST(SuggestionEngine, APictureForAPDFOnlySiteBecomesAPDF) {
    UploadRules rules = only({FileFormat::pdf});
    rules.dimensions = DimensionRule{.max = PixelSize{100, 100}};
    auto jpeg = fileOf("scan.jpg", FileFormat::jpeg, 500000, [](FileFacts& f) {
        f.dimensions = PixelSize{4000, 3000};
        f.hasLocation = true;
        f.hasMetadata = true;
    });

    EXPECT_CHIPS(SuggestionEngine::suggest({jpeg}, site, rules, removeLocation),
                 (Chips{
                     {Action::convert(FileFormat::pdf), "example.com takes PDF", true},
                     {Action::cleanUp(Recipe::CleanUp::removeMetadata), "Takes out title, author and other details",
                      false},
                     {Action::cleanUp(Recipe::CleanUp::safeFilename), "Replaces spaces and symbols in the name", false},
                 }));
}

// Three files for a site that takes one: merging is on and the ZIP is the alternative, off. Each
// photo of 400,000 bytes is below the limit, but together they come to 1,200,000, so the size chip
// speaks of the merged PDF. With the merge on, there is no chip for the location in the first
// photo or the space in the second name.
TEST(SuggestionEngine, OneFileSiteMergesIntoOnePDF) {
    UploadRules rules = only({FileFormat::jpeg, FileFormat::pdf}, {"zip"});
    rules.maxFileCount = 1;
    rules.sizeRange = ClosedRange::literal(1, 1000000);
    std::vector<SuggestedFile> photos{
        fileOf("a.jpg", FileFormat::jpeg, 400000, [](FileFacts& f) { f.hasLocation = true; }),
        fileOf("b c.jpg", FileFormat::jpeg, 400000),
        fileOf("d.jpg", FileFormat::jpeg, 400000),
    };

    EXPECT_CHIPS(SuggestionEngine::suggest(photos, site, rules, removeLocation),
                 (Chips{
                     {Action::mergeToPDF(), "example.com takes one file, so these go into one PDF", true},
                     {Action::makeZip(), "example.com takes one file, so these can go into one ZIP", false},
                     {Action::fitSize(ClosedRange::literal(1, 1000000)),
                      "A merged PDF can come out larger, and example.com takes files up to 1 MB", true},
                 }));

    // A restricted PDF cannot be merged.
    photos[2] = fileOf("d.pdf", FileFormat::pdf, 400000, [](FileFacts& f) { f.isRestricted = true; });
    auto chips = SuggestionEngine::suggest(photos, site, rules, removeLocation);
    // Stops the test here if the list is empty, since reading chips[0] would then be undefined.
    ASSERT_FALSE(chips.empty());
    // With the merge gone, the ZIP moves up to first place.
    EXPECT_EQ(chips[0].action, Action::makeZip());
}

// The merge is off for an app, so the photos may still go out as they are and the location chip
// stays. This differs from the one-file site, where the merge is on and that chip is absent.
TEST(SuggestionEngine, AnAppIsOfferedMergeAndZipSwitchedOff) {
    std::vector<SuggestedFile> photos{
        fileOf("a.jpg", FileFormat::jpeg, 400000, [](FileFacts& f) { f.hasLocation = true; }),
        fileOf("b c.jpg", FileFormat::jpeg, 400000),
        fileOf("d.jpg", FileFormat::jpeg, 400000),
    };
    // The app's own rules are replaced: an Open dialog takes one file of any kind.
    UploadRules ignored = only({FileFormat::png});
    // Every photo breaks this 10-byte maximum and the PNG-only rule, so a convert or size chip in
    // the results would show that these rules were used.
    ignored.sizeRange = ClosedRange::literal(1, 10);

    EXPECT_CHIPS(SuggestionEngine::suggest(photos, Destination::app("Preview"), ignored, removeLocation),
                 (Chips{
                     {Action::mergeToPDF(), "Vandrel can hand one file to Preview, so these can go into one PDF",
                      false},
                     {Action::makeZip(), "Preview takes one file, so these can go into one ZIP", false},
                     {Action::cleanUp(Recipe::CleanUp::removeLocation), "This photo records where it was taken", true},
                 }));

    // An empty name becomes "This app" in the texts. The same files now get a rename chip that the
    // call above did not give: for an app it depends on the safeFilename default, while a website
    // gets it without.
    auto named = SuggestionEngine::suggest(photos, Destination::app(""), ignored,
                                           SuggestionDefaults{.removeLocation = false, .safeFilename = true});
    EXPECT_CHIPS(named, (Chips{
                            {Action::mergeToPDF(),
                             "Vandrel can hand one file to This app, so these can go into one PDF", false},
                            {Action::makeZip(), "This app takes one file, so these can go into one ZIP", false},
                            {Action::cleanUp(Recipe::CleanUp::safeFilename),
                             "The name has spaces or symbols that some sites reject", true},
                        }));

    // A dialog that lets several files be chosen would take them all: Vandrel hands it one.
    EXPECT_CHIPS(SuggestionEngine::suggest(photos, Destination::app("zenity", true), ignored, removeLocation),
                 (Chips{
                     {Action::mergeToPDF(), "Vandrel can hand one file to zenity, so these can go into one PDF", false},
                     {Action::makeZip(), "Vandrel can hand one file to zenity, so these can go into one ZIP", false},
                     {Action::cleanUp(Recipe::CleanUp::removeLocation), "This photo records where it was taken", true},
                 }));
}

// The limit is exclusive: 10,000,001 bytes gives a chip and 10,000,000 gives none. The chip aims
// for 5,000,000 bytes, well below the limit, and is off because nothing is known about what the
// app really accepts.
TEST(SuggestionEngine, AppsAreWarnedOnlyAboveTenMillionBytes) {
    auto big = fileOf("big.png", FileFormat::png, 10000001);
    EXPECT_CHIPS(SuggestionEngine::suggest({big}, Destination::app("Mail"), UploadRules{}, noDefaults),
                 (Chips{{Action::fitSize(ClosedRange::literal(1, 5000000)),
                         "This picture is 10 MB, which some apps refuse", false}}));
    auto limit = fileOf("limit.png", FileFormat::png, 10000000);
    EXPECT_TRUE(SuggestionEngine::suggest({limit}, Destination::app("Mail"), UploadRules{}, noDefaults).empty());
}

// Checks when a resize is offered for physical, exact, maximum and minimum sizes. The helpers wrap
// each case in a one-file call to the engine and pick out the resize chip, so other chips do not
// matter.
TEST(SuggestionEngine, PixelSizeRules) {
    auto picture = [](PixelSize size) {
        return fileOf("p.jpg", FileFormat::jpeg, 1000, [size](FileFacts& f) { f.dimensions = size; });
    };
    auto resizeChip = [&](const DimensionRule& rule, PixelSize size) -> std::optional<Suggestion> {
        UploadRules rules;
        rules.dimensions = rule;
        for (const auto& chip : SuggestionEngine::suggest({picture(size)}, site, rules, noDefaults)) {
            if (chip.action.is<Recipe::Resize>()) return chip;
        }
        return std::nullopt;
    };
    // At 300 pixels per inch, 10 cm is 10 / 2.54 x 300 = 1181 pixels and 15 cm is 1772.
    const PhysicalSize tenByFifteen{10, 15, Recipe::LengthUnit::centimeters};

    EXPECT_EQ(resizeChip({.physical = tenByFifteen}, {1181, 1772}), std::nullopt);
    // One pixel off on each side still counts as a match, which leaves room for rounding.
    EXPECT_EQ(resizeChip({.physical = tenByFifteen}, {1182, 1771}), std::nullopt);
    // 1179 is two pixels short of 1181, which is too far, so the resize is offered.
    EXPECT_EQ(resizeChip({.physical = tenByFifteen}, {1179, 1772}),
              (Suggestion{Action::resize(Recipe::Resize::physical(10, 15, Recipe::LengthUnit::centimeters, 300,
                                                                  Recipe::ExactFit::crop)),
                          "example.com needs 10\u00d715 cm", true}));
    // A size given in pixels has no such tolerance: one extra row is enough.
    EXPECT_EQ(resizeChip({.exact = PixelSize{600, 600}}, {600, 601}),
              (Suggestion{Action::resize(Recipe::Resize::exact({600, 600}, Recipe::ExactFit::crop)),
                          "example.com needs 600\u00d7600 pixels", true}));
    // An exact size that is met ends the step, even when a maximum is broken.
    EXPECT_EQ(resizeChip({.max = PixelSize{100, 100}, .exact = PixelSize{600, 600}}, {600, 600}), std::nullopt);
    // Breaking the maximum on one side is enough. The picture is scaled to fit within the limits
    // and is not cropped.
    EXPECT_EQ(resizeChip({.max = PixelSize{4000, 3000}}, {4000, 3001}),
              (Suggestion{Action::resize(Recipe::Resize::fitWithin({4000, 3000})),
                          "example.com takes pictures up to 4000\u00d73000 pixels", true}));
    // A picture below the minimum gets no chip, so enlarging is not suggested.
    EXPECT_EQ(resizeChip({.min = PixelSize{4000, 3000}}, {10, 10}), std::nullopt);
}

// Covers when the size chip is on, which range it aims for and how its reason is worded. A file
// can need it because it is outside the range now, or because a conversion may push it out.
TEST(SuggestionEngine, FitSizeCases) {
    auto fitChip = [](const UploadRules& rules, const std::vector<SuggestedFile>& files) -> std::optional<Suggestion> {
        for (const auto& chip : SuggestionEngine::suggest(files, site, rules, noDefaults)) {
            // Skips chips that are off, so the optional offer to make a large file smaller is not
            // mistaken for a rule being broken.
            if (chip.action.is<Action::FitSize>() && chip.isOn) return chip;
        }
        return std::nullopt;
    };
    // Without formats the rules accept any, so no conversion comes into play. Passing formats is
    // how a case forces one.
    auto sized = [](std::int64_t lower, std::int64_t upper, std::set<FileFormat> formats = {}) {
        UploadRules rules;
        if (!formats.empty()) rules.formats = FormatRule::only(formats);
        rules.sizeRange = ClosedRange::make(lower, upper);
        return rules;
    };
    auto png = [](std::int64_t bytes) { return fileOf("a.png", FileFormat::png, bytes); };
    auto pdf = [](std::int64_t bytes) { return fileOf("a.pdf", FileFormat::pdf, bytes); };
    auto fit = [](std::int64_t lower, std::int64_t upper, std::string reason) {
        // The range is dereferenced at once, so a case must pass a lower bound that is not above
        // the upper one.
        return Suggestion{Action::fitSize(*ClosedRange::make(lower, upper)), std::move(reason), true};
    };

    EXPECT_EQ(fitChip(sized(1, 5000000), {png(12000000)}),
              fit(1, 5000000, "This file is 12 MB, and example.com takes files up to 5 MB"));
    // With more than one file, the reason leaves out the size of the file and states just the
    // limit.
    EXPECT_EQ(fitChip(sized(1, 5000000), {png(12000000), png(1)}),
              fit(1, 5000000, "example.com takes files up to 5 MB"));
    // An upper bound of 10,000,000,000 stands for no maximum, and a lower bound of 1 for no
    // minimum, so there is nothing to fit.
    EXPECT_EQ(fitChip(sized(1, 10'000'000'000), {png(5)}), std::nullopt);
    // A lower bound of 0 is raised to 1 in the range that the chip carries.
    EXPECT_EQ(fitChip(sized(0, 5000000), {png(6000000)}),
              fit(1, 5000000, "This file is 6 MB, and example.com takes files up to 5 MB"));
    EXPECT_EQ(fitChip(sized(100000, 5000000), {png(50000)}),
              fit(100000, 5000000, "example.com needs files of 100 KB\u20135 MB"));
    EXPECT_EQ(fitChip(sized(100000, 5000000), {png(500000)}), std::nullopt);
    // The PNG is within the range, as in the case before, but it has to become a JPEG and its size
    // after that is unknown, so the chip is offered as a precaution.
    EXPECT_EQ(fitChip(sized(100000, 5000000, {FileFormat::jpeg}), {png(500000)}),
              fit(100000, 5000000,
                  "Converting can make a file bigger, and example.com takes files of 100 KB\u20135 MB"));
    // With a minimum and no maximum, the target still needs an upper end, and twice the minimum is
    // used: 1,000,000 gives 2,000,000.
    EXPECT_EQ(fitChip(sized(1000000, 10'000'000'000), {png(500000)}),
              fit(1000000, 2000000, "example.com needs files of at least 1 MB"));
    // 1,500,000 bytes meets the minimum but lies below its double, close enough for a conversion
    // to bring it under.
    EXPECT_EQ(fitChip(sized(1000000, 10'000'000'000, {FileFormat::jpeg}), {png(1500000)}),
              fit(1000000, 2000000,
                  "Converting can make a file smaller, and example.com needs files of at least 1 MB"));
    // 2,500,000 bytes is above twice the minimum, so shrinking below it is not considered a risk.
    EXPECT_EQ(fitChip(sized(1000000, 10'000'000'000, {FileFormat::jpeg}), {png(2500000)}), std::nullopt);
    // The doubled minimum stops at the no-maximum bound.
    EXPECT_EQ(fitChip(sized(6'000'000'000, 10'000'000'000), {png(5)}),
              fit(6'000'000'000, 10'000'000'000, "example.com needs files of at least 6 GB"));
    // PDFs: too large, or made by converting; never below a minimum.
    EXPECT_EQ(fitChip(sized(1, 2000000), {pdf(3000000)}),
              fit(1, 2000000, "This file is 3 MB, and example.com takes files up to 2 MB"));
    EXPECT_EQ(fitChip(sized(1000000, 2000000), {pdf(10)}), std::nullopt);
    EXPECT_EQ(fitChip(sized(1000000, 10'000'000'000), {pdf(10)}), std::nullopt);
    // Even a 10-byte picture gets the chip here, because the size of the PDF made from it cannot
    // be told from the size of the picture.
    EXPECT_EQ(fitChip(sized(1, 2000000, {FileFormat::pdf}), {png(10)}),
              fit(1, 2000000, "Converting can make a file bigger, and example.com takes files up to 2 MB"));
}

// The limit of three applies to the optional extras alone. Chips that the files or the site call
// for may go beyond it, as the transparent PNG at the top does with five.
TEST(SuggestionEngine, ExtrasNeverPassThreeChips) {
    auto photo = fileOf("a b.jpg", FileFormat::jpeg, 3000000, [](FileFacts& f) {
        f.hasLocation = true;
        f.hasMetadata = true;
    });
    // The photo is already in an accepted format, so changing it to PNG can only appear as an
    // extra. It also takes the single free place ahead of the metadata chip.
    UploadRules rules = only({FileFormat::jpeg, FileFormat::png});

    // Two chips before the extras: one extra still fits.
    EXPECT_CHIPS(SuggestionEngine::suggest({photo}, site, rules, removeLocation),
                 (Chips{
                     {Action::cleanUp(Recipe::CleanUp::removeLocation), "This photo records where it was taken", true},
                     {Action::cleanUp(Recipe::CleanUp::safeFilename),
                      "The name has spaces or symbols that some sites reject", true},
                     {Action::convert(FileFormat::png), "Saves this as PNG", false},
                 }));

    // Three chips before the extras: none is added.
    rules.sizeRange = ClosedRange::literal(1, 2000000);
    auto chips = SuggestionEngine::suggest({photo}, site, rules, removeLocation);
    ASSERT_EQ(chips.size(), 3u) << describe(chips);
    // Extras are added switched off, so three chips that are all on show that none of them is an
    // extra.
    for (const auto& chip : chips) EXPECT_TRUE(chip.isOn) << describe(chips);
}

// With no rules to meet, what remains is a list of extras, all off. A picture above the size of
// interest is aimed at 1,000,000 bytes and a PDF at 2,000,000, and the metadata text names what
// each kind of file usually holds.
TEST(SuggestionEngine, WorkbenchExtrasForAPlainPhoto) {
    auto photo = fileOf("IMG 1.png", FileFormat::png, 3000000, [](FileFacts& f) { f.hasMetadata = true; });
    EXPECT_CHIPS(SuggestionEngine::suggest({photo}, Destination::workbench(), UploadRules{}, noDefaults),
                 (Chips{
                     {Action::convert(FileFormat::jpeg), "Saves this as JPG", false},
                     {Action::fitSize(ClosedRange::literal(1, 1000000)),
                      "This picture is 3 MB. Smaller files upload faster", false},
                     {Action::cleanUp(Recipe::CleanUp::removeMetadata), "Takes out camera and editing details", false},
                 }));

    // A website with an empty name and no rules gives the same kind of list. A PDF gets no offer
    // to convert, which leaves a place for the rename chip.
    auto report = fileOf("report.pdf", FileFormat::pdf, 2500000, [](FileFacts& f) { f.hasMetadata = true; });
    EXPECT_CHIPS(SuggestionEngine::suggest({report}, Destination::website(""), UploadRules{}, noDefaults),
                 (Chips{
                     {Action::fitSize(ClosedRange::literal(1, 2000000)),
                      "This PDF is 2.5 MB. Smaller files upload faster", false},
                     {Action::cleanUp(Recipe::CleanUp::removeMetadata), "Takes out title, author and other details",
                      false},
                     {Action::cleanUp(Recipe::CleanUp::safeFilename), "Replaces spaces and symbols in the name", false},
                 }));
}

// A clean-up applies to the whole set of files, so two located photos give one chip, worded in the
// plural.
TEST(SuggestionEngine, SeveralLocatedPhotosShareOneChip) {
    auto located = [](std::string name) {
        return fileOf(std::move(name), FileFormat::jpeg, 100, [](FileFacts& f) { f.hasLocation = true; });
    };
    auto chips = SuggestionEngine::suggest({located("a.jpg"), located("b.jpg")}, site, UploadRules{}, removeLocation);
    ASSERT_FALSE(chips.empty());
    EXPECT_EQ(chips[0], (Suggestion{Action::cleanUp(Recipe::CleanUp::removeLocation),
                                    "These photos record where they were taken", true}));
    // Without the standing choice the chip is never offered.
    for (const auto& chip : SuggestionEngine::suggest({located("a.jpg")}, site, UploadRules{}, noDefaults)) {
        EXPECT_NE(chip.action, Action::cleanUp(Recipe::CleanUp::removeLocation));
    }
}

// Steps that reach the same action share one chip, and the earliest call decides both its reason
// and its state. The second call asks for the chip to be on, and this too is ignored, so the order
// of the calls matters.
TEST(SuggestionPlanner, AddKeepsTheFirstChipOfAnAction) {
    SuggestionPlanner planner;
    planner.add(Action::makeZip(), "first", false);
    planner.add(Action::makeZip(), "second", true);
    EXPECT_EQ(planner.chips, (Chips{{Action::makeZip(), "first", false}}));
}

// The target depends on the accepted formats and on transparency. A transparent PNG passes over
// JPEG for WebP, while an opaque one takes JPEG. GIF is not picked for a HEIC photo, but PDF is
// used as a fallback when accepted.
TEST(SuggestionPlanner, BestTargets) {
    auto facts = [](FileFormat format, bool transparent) {
        FileFacts f = FileFacts::sizeOnly(1);
        f.format = format;
        f.hasTransparency = transparent;
        return f;
    };
    struct Case {
        FileFacts facts;
        UploadRules rules;
        // Empty when no conversion should be offered: the format is already accepted, it is
        // unknown, the file is a PDF, or no accepted format is suitable.
        std::optional<FileFormat> target;
    };
    const Case cases[] = {
        {facts(FileFormat::png, true), only({FileFormat::jpeg, FileFormat::webp}), FileFormat::webp},
        {facts(FileFormat::png, false), only({FileFormat::jpeg, FileFormat::webp}), FileFormat::jpeg},
        {facts(FileFormat::gif, false), only({FileFormat::webp, FileFormat::heic}), FileFormat::webp},
        {facts(FileFormat::heic, false), only({FileFormat::png, FileFormat::webp}), FileFormat::png},
        {facts(FileFormat::otherImage, false), only({FileFormat::tiff}), FileFormat::tiff},
        {facts(FileFormat::heic, false), only({FileFormat::gif}), std::nullopt},
        {facts(FileFormat::heic, false), only({FileFormat::gif, FileFormat::pdf}), FileFormat::pdf},
        {facts(FileFormat::heic, false), only({FileFormat::heic}), std::nullopt},
        {facts(FileFormat::pdf, false), only({FileFormat::jpeg}), std::nullopt},
        {FileFacts::sizeOnly(1), only({FileFormat::jpeg}), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestionPlanner::bestTarget(c.facts, c.rules), c.target);
    }
}

// Up to four formats are all named; with five, the first three are named and the rest counted, so
// the text never has to say "and 1 more".
TEST(SuggestionPlanner, AcceptedListsAndSizeTexts) {
    EXPECT_EQ(SuggestionPlanner::acceptedList(
                  only({FileFormat::jpeg, FileFormat::png, FileFormat::webp, FileFormat::heic, FileFormat::tiff})),
              "JPG, PNG, WebP and 2 more");
    EXPECT_EQ(SuggestionPlanner::acceptedList(
                  only({FileFormat::jpeg, FileFormat::png, FileFormat::webp, FileFormat::heic})),
              "JPG, PNG, WebP and HEIC");
    // The bounds that stand for no limit are left out of the text, which turns a range into "at
    // least" or "up to".
    EXPECT_EQ(SuggestionPlanner::sizeText(1000000, 10'000'000'000), "files of at least 1 MB");
    // Both ends are in MB, so the unit is written once. Ends with different units keep both, as in
    // "100 KB–5 MB" above.
    EXPECT_EQ(SuggestionPlanner::sizeText(1000000, 5000000), "files of 1\u20135 MB");
    EXPECT_EQ(SuggestionPlanner::sizeText(1, 5000000), "files up to 5 MB");
}

// Only the stem is checked, so the space in "name.with space" does not count: it belongs to the
// extension. A name that begins with a dot keeps its text as the stem, which is why ".hidden file"
// is caught. Plain letters, digits, dots, hyphens and underscores pass; spaces, plus signs and
// accented letters do not, and an empty stem needs no change.
TEST(SuggestionPlanner, SafeNames) {
    struct Case {
        const char* name;
        bool needsSafeName;
    };
    const Case cases[] = {
        {"my photo.jpg", true},
        {"Photo_01-final.jpg", false},
        {"caf\u00e9.jpg", true},
        {".hidden", false},
        {".hidden file", true},
        {"a+b.png", true},
        {"archive.tar.gz", false},
        {"no-extension", false},
        {"trailing dot.", true},
        {"name.with space", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestionPlanner::needsSafeName(letter_case::fileStem(c.name)), c.needsSafeName) << c.name;
    }
}

// Each kind of rule has to count by itself. Rules from only({}) count although they name no
// format, because accepting nothing is still a restriction.
TEST(SuggestionPlanner, HasAnyRule) {
    EXPECT_FALSE(hasAnyRule(UploadRules{}));
    UploadRules rules;
    rules.otherExtensions = {"zip"};
    EXPECT_TRUE(hasAnyRule(rules));
    EXPECT_TRUE(hasAnyRule(only({})));
    // Clears the extension from before, which would otherwise make the last check pass whatever
    // the file count did.
    rules = UploadRules{};
    rules.maxFileCount = 5;
    EXPECT_TRUE(hasAnyRule(rules));
}

}  // namespace
}  // namespace vandrel
