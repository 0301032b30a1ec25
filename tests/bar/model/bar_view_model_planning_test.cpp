// Planning the recipe and the user's edits.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rules/core_texts.h"
#include "tests/bar/model/bar_view_model_fixture.h"

namespace vandrel {
namespace {

using testing::BarTest;
using testing::FakeRenderer;
using ::testing::IsEmpty;
using Stage = BarViewModel::Stage;
namespace fs = std::filesystem;

// ---- Planning and recipe editing

TEST_F(BarTest, PlanningFollowsTheSuggestions) {
    // The photo is a HEIC of 3000000 bytes with a location, for a site that takes JPG or PNG up to
    // 500000 bytes. Format, size and location each need a change, which gives three chips that are
    // already on.
    selectHeicForSite();
    EXPECT_EQ(bar->recipe().format, FileFormat::jpeg);
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(1, 500000));
    EXPECT_TRUE(bar->recipe().cleanUp.contains(Recipe::CleanUp::removeLocation));
    const auto chips = bar->chips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(chips[0].id, BarOption::format());
    EXPECT_EQ(chips[0].title, "Convert to JPG");
    EXPECT_TRUE(chips[0].isOn);
    EXPECT_EQ(chips[1].id, BarOption::size());
    EXPECT_EQ(chips[2].id, BarOption::cleanUp(Recipe::CleanUp::removeLocation));
}

// Switching a chip off clears the recipe field but stores the action it had, so switching it on
// again brings back the edited 300000 and not the suggested 500000. The chip that is off goes on
// naming the stored target.
TEST_F(BarTest, ChipSwitchedBackOnRestoresTheEditedAction) {
    selectHeicForSite();
    bar->setSizeTarget(ClosedRange::make(1, 300000));
    bar->toggle(BarOption::size());
    EXPECT_FALSE(bar->recipe().sizeTarget);
    EXPECT_EQ(bar->remembered().at(BarOption::size()), Suggestion::Action::fitSize(*ClosedRange::make(1, 300000)));
    EXPECT_FALSE(bar->chips()[1].isOn);
    EXPECT_EQ(bar->chips()[1].title, title(Suggestion::Action::fitSize(*ClosedRange::make(1, 300000))));
    bar->toggle(BarOption::size());
    EXPECT_EQ(bar->recipe().sizeTarget, ClosedRange::make(1, 300000));
}

// What switching the size option on applies, and so what More actions proposes for it: the offered
// chip's target, then the one the person switched off; none where nothing offers a size.
TEST_F(BarTest, TheOfferedSizeTargetIsTheOneTheChipNames) {
    // A PDF of 2400000 bytes with no rules is offered a target of 2000000 without having it
    // applied, so the recipe stays empty while the offer exists.
    const fs::path document = "/docs/scan.pdf";
    renderer->factsOf[document] = testing::pdfFacts(2400000, 12);
    bar->begin(Destination::workbench(), UploadRules{});
    bar->select({document});
    finish();
    EXPECT_FALSE(bar->recipe().sizeTarget);
    EXPECT_EQ(bar->offeredSizeTarget(), ClosedRange::make(1, 2000000));
    EXPECT_EQ(bar->offeredAction(BarOption::size()), Suggestion::Action::fitSize(*ClosedRange::make(1, 2000000)));

    // Set and then switched off, the person's 500000 is remembered and takes the place of the
    // 2000000 offered before.
    bar->setSizeTarget(ClosedRange::make(1, 500000));
    bar->toggle(BarOption::size());
    EXPECT_FALSE(bar->recipe().sizeTarget);
    EXPECT_EQ(bar->offeredSizeTarget(), ClosedRange::make(1, 500000));

    const fs::path small = "/docs/small.pdf";
    renderer->factsOf[small] = testing::pdfFacts(400000, 2);
    // A new bar starts with nothing remembered, so the 500000 from above cannot answer for the
    // small file. At 400000 bytes no size is offered.
    makeBar();
    bar->begin(Destination::workbench(), UploadRules{});
    bar->select({small});
    finish();
    EXPECT_EQ(bar->offeredSizeTarget(), std::nullopt);
}

// The format chip of a JPEG with no rules proposes PNG; once the user picks WebP in its place, the
// chip shows WebP and no longer says why PNG would help, on or off.
TEST_F(BarTest, ChipReasonFollowsTheActionItShows) {
    const fs::path jpeg = "/pics/small.jpg";
    renderer->factsOf[jpeg] = testing::pictureFacts(FileFormat::jpeg, 200000, 800, 600, false);
    bar->begin(Destination::workbench(), UploadRules::noRules());
    bar->select({jpeg});
    finish();
    // Asks the bar for its chips on each call, so the checks before and after an edit cannot
    // compare an outdated copy.
    auto formatChip = [&] {
        for (const BarChip& chip : bar->chips()) {
            if (chip.id == BarOption::format()) return chip;
        }
        ADD_FAILURE() << "no format chip";
        return BarChip{.id = BarOption::format()};
    };
    EXPECT_EQ(formatChip().title, "Convert to PNG");
    EXPECT_EQ(formatChip().reason, "Saves this as PNG");

    bar->setFormat(FileFormat::webp);
    EXPECT_EQ(formatChip().title, "Convert to WebP");
    EXPECT_TRUE(formatChip().isOn);
    EXPECT_EQ(formatChip().reason, "");
    bar->toggle(BarOption::format());
    EXPECT_EQ(formatChip().title, "Convert to WebP");
    EXPECT_FALSE(formatChip().isOn);
    EXPECT_EQ(formatChip().reason, "");
}

TEST_F(BarTest, TouchedOptionsSurviveANewSelection) {
    // Choosing PNG marks the format as touched, and planning for the next file leaves touched
    // options alone. Location removal was not touched, so it is planned anew and goes away with a
    // photo that has no location.
    selectHeicForSite();
    bar->setFormat(FileFormat::png);
    const fs::path plain = "/pics/plain.heic";  // no location: the clean-up chip goes
    renderer->factsOf[plain] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000, false);
    bar->select({plain});
    finish();
    EXPECT_EQ(bar->recipe().format, FileFormat::png);
    EXPECT_FALSE(bar->recipe().cleanUp.contains(Recipe::CleanUp::removeLocation));
}

// The ZIP and the page job are settled together: toggling one marks both as touched, so later
// planning suggests neither over the person's choice.
TEST_F(BarTest, ToggleOfZipTouchesPagesToo) {
    selectHeicForSite();
    bar->toggle(BarOption::zip());
    EXPECT_TRUE(bar->touched().contains(BarOption::zip()));
    EXPECT_TRUE(bar->touched().contains(BarOption::pages()));
    EXPECT_FALSE(bar->recipe().bundleAsZip);  // nothing suggested a ZIP
}

// The recipe already says JPEG. Setting it again still records the choice as the person's own, but
// the recipe has not changed, so the result stays valid and no new pass starts.
TEST_F(BarTest, EqualEditCostsNoRevisionAndNoRender) {
    selectHeicForSite();
    const int renders = renderer->renders;
    const std::int64_t revision = bar->revision();
    bar->setFormat(FileFormat::jpeg);
    EXPECT_TRUE(bar->touched().contains(BarOption::format()));
    EXPECT_EQ(bar->revision(), revision);
    finish();
    EXPECT_EQ(renderer->renders, renders);
}

// A preset brings its format and the like, while its merge and ZIP are left out and the bar's own
// values, unset here, stay. What was remembered is dropped, and the suggestible options count as
// touched so that planning does not undo the preset.
TEST_F(BarTest, ApplyRecipeKeepsThePageJobAndZipFlag) {
    selectHeicForSite();
    Recipe preset;
    preset.format = FileFormat::webp;
    preset.pdf.pages = Recipe::PDFOptions::PageJob::merge();
    preset.bundleAsZip = true;
    bar->applyRecipe(preset);
    EXPECT_EQ(bar->recipe().format, FileFormat::webp);
    EXPECT_FALSE(bar->recipe().pdf.pages);
    EXPECT_FALSE(bar->recipe().bundleAsZip);
    EXPECT_THAT(bar->remembered(), IsEmpty());
    for (BarOption option : BarOption::suggestible()) EXPECT_TRUE(bar->touched().contains(option));

    // Taken before the toggle, so the comparison at the end covers the toggle and the preset
    // together.
    const std::int64_t revision = bar->revision();
    bar->toggle(BarOption::format());  // something to remember
    finish();
    // A copy of the recipe in force. Applying it again changes nothing to render, yet it still
    // forgets the format that the toggle had just stored.
    const Recipe current = bar->recipe();
    const int renders = renderer->renders;
    bar->applyRecipe(current);
    EXPECT_THAT(bar->remembered(), IsEmpty());
    finish();
    EXPECT_EQ(renderer->renders, renders);
    EXPECT_GT(bar->revision(), revision);
}

// The two ways back differ in memory. Switching all off empties the recipe but keeps stored
// actions for switching on again; the reset clears both stored and touched options and plans from
// the suggestions.
TEST_F(BarTest, SwitchAllOffKeepsRememberedAndResetForgetsIt) {
    selectHeicForSite();
    bar->toggle(BarOption::format());
    bar->switchAllOff();
    EXPECT_EQ(bar->recipe(), Recipe::untouched());
    EXPECT_TRUE(bar->remembered().contains(BarOption::format()));
    EXPECT_EQ(bar->stage(), Stage::ready());  // nothing to change

    bar->resetToSuggested();
    EXPECT_THAT(bar->remembered(), IsEmpty());
    EXPECT_THAT(bar->touched(), IsEmpty());
    EXPECT_EQ(bar->recipe().format, FileFormat::jpeg);
}

TEST_F(BarTest, MoreCountsOptionsWithoutAChip) {
    selectHeicForSite();
    // Five options are in force after these two edits. Three of them have chips, so the count of
    // the rest is 2.
    bar->setQuality(0.5);
    bar->setRotation(Recipe::Rotation::half);
    // format, size and location have chips; quality and rotation do not.
    EXPECT_EQ(bar->moreCount(), 2);
}

TEST_F(BarTest, BelowReadableOfferedOnlyForTheCurrentResult) {
    const fs::path document = "/docs/report.pdf";
    renderer->factsOf[document] = testing::pdfFacts(3000000, 3);
    // Ignores the recipe and misses the target each time: 900000 bytes against a limit of 500000,
    // with the note that says so. The offer depends on that note.
    renderer->onRender = [](const FakeRenderer::Files&, const Recipe&,
                            int run) -> RenderResult<std::vector<OutputFile>> {
        OutputFile output = FakeRenderer::output(run, "report.pdf", FileFormat::pdf, 900000);
        output.notes.push_back(OutputNote::targetNotReached(900000));
        return std::vector<OutputFile>{output};
    };
    bar->select({document});
    finish();
    bar->setSizeTarget(ClosedRange::make(1, 500000));
    finish();
    EXPECT_TRUE(bar->offersBelowReadable());
    bar->setCompression(Recipe::PDFOptions::Compression::strong);
    EXPECT_FALSE(bar->offersBelowReadable());  // latest belongs to the older recipe
    finish();
    EXPECT_TRUE(bar->offersBelowReadable());
    // Accepting ends the offer at once, before another render has run.
    bar->acceptBelowReadable();
    EXPECT_FALSE(bar->offersBelowReadable());
}

}  // namespace
}  // namespace vandrel
