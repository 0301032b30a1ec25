/*
 * Checks the small value types of the bar: which options exist, how a recipe maps to the options
 * it sets, and when notices and chips count as equal. The recipe tests start from an untouched
 * recipe, change a field and ask for two answers, the set of options now in force and the
 * suggestion action that would bring one of them about. An option can be in force and still have
 * no such action, as quality and rotation do. The clean-up steps are options of their own, told
 * apart by the step they carry.
 */
#include "bar/model/bar_values.h"

#include <gtest/gtest.h>

#include <unordered_map>
#include <unordered_set>

namespace vandrel {
namespace {

using CleanUp = Recipe::CleanUp;
using PageJob = Recipe::PDFOptions::PageJob;

// The ten options that carry no clean-up step. everyOption adds one for each CleanUp case, and a
// new option has to be added here to be covered by the loops below.
const BarOption plainOptions[] = {
    BarOption::format(),        BarOption::quality(), BarOption::size(),     BarOption::resize(),
    BarOption::rotation(),      BarOption::pages(),   BarOption::pageSize(), BarOption::compression(),
    BarOption::belowReadable(), BarOption::zip(),
};

std::vector<BarOption> everyOption() {
    std::vector<BarOption> options(std::begin(plainOptions), std::end(plainOptions));
    for (CleanUp step : allCases<CleanUp>()) options.push_back(BarOption::cleanUp(step));
    return options;
}

// Ten plain options and five clean-up steps make 15. Two options that compared equal would merge
// in the set and lower the count.
TEST(BarOptionTest, FifteenDistinctOptionsThatHashApart) {
    const auto options = everyOption();
    std::unordered_set<BarOption> set(options.begin(), options.end());
    EXPECT_EQ(set.size(), 15u);
    EXPECT_NE(BarOption::cleanUp(CleanUp::removeLocation), BarOption::cleanUp(CleanUp::removeMetadata));
    EXPECT_EQ(BarOption::format(), BarOption::format());

    // The step has to take part in equality: if both clean-up options were one key, the second
    // write would replace the first and leave a single entry.
    std::unordered_map<BarOption, int> keys;
    keys[BarOption::cleanUp(CleanUp::removeLocation)] = 1;
    keys[BarOption::cleanUp(CleanUp::removeMetadata)] = 2;
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(BarOption::cleanUp(CleanUp::flatten).step(), CleanUp::flatten);
    EXPECT_EQ(BarOption::zip().step(), std::nullopt);
}

// Compared as a vector, so the order counts as well as the content. Quality, rotation, page size,
// compression and below-readable are missing because they are not suggested.
TEST(BarOptionTest, SuggestibleListsTheFixedOptionsThenEveryCleanUpStep) {
    const std::vector<BarOption> expected{
        BarOption::format(),
        BarOption::size(),
        BarOption::resize(),
        BarOption::pages(),
        BarOption::zip(),
        BarOption::cleanUp(CleanUp::removeLocation),
        BarOption::cleanUp(CleanUp::removeMetadata),
        BarOption::cleanUp(CleanUp::safeFilename),
        BarOption::cleanUp(CleanUp::flatten),
        BarOption::cleanUp(CleanUp::convertToSRGB),
    };
    EXPECT_EQ(BarOption::suggestible(), expected);
}

// The empty case: no option is in force, and asking for the action of an option gives nothing
// instead of a default one.
TEST(BarOptionTest, AnUntouchedRecipeSetsNothing) {
    Recipe recipe;
    EXPECT_TRUE(BarOption::options(recipe).empty());
    for (const BarOption& option : everyOption()) EXPECT_FALSE(BarOption::action(recipe, option));

    // The page size of pictures made into PDFs and the background have no option.
    recipe.pdf.pageSize = Recipe::PDFOptions::PageSize::a4;
    recipe.background = RGBColor::black;
    EXPECT_TRUE(BarOption::options(recipe).empty());
}

// Each row changes a fresh recipe and names the options that must then be in force, no more and no
// fewer. The quality row uses 0.0, so a quality counts as set by being present and not by being
// above zero.
TEST(BarOptionTest, EachRecipeFieldSetsItsOption) {
    struct Case {
        const char* what;
        void (*change)(Recipe&);
        std::set<BarOption> options;
        // Empty where the recipe can hold the setting but no suggestion action stands for it, as
        // with rotation, or with page jobs other than merge.
        std::optional<Suggestion::Action> actionOfFirst;
    };
    const Case cases[] = {
        {"format",
         [](Recipe& r) { r.format = FileFormat::webp; },
         {BarOption::format()},
         Suggestion::Action::convert(FileFormat::webp)},
        {"quality", [](Recipe& r) { r.quality = 0.0; }, {BarOption::quality()}, std::nullopt},
        {"size",
         [](Recipe& r) { r.sizeTarget = ClosedRange::literal(1, 500000); },
         {BarOption::size()},
         Suggestion::Action::fitSize(ClosedRange::literal(1, 500000))},
        {"resize",
         [](Recipe& r) { r.resize = Recipe::Resize::longestSide(1600); },
         {BarOption::resize()},
         Suggestion::Action::resize(Recipe::Resize::longestSide(1600))},
        {"rotation", [](Recipe& r) { r.rotation = Recipe::Rotation::half; }, {BarOption::rotation()}, std::nullopt},
        {"extract",
         [](Recipe& r) { r.pdf.pages = PageJob::extract({ClosedRange::literal(1, 2)}); },
         {BarOption::pages()},
         std::nullopt},
        {"split",
         [](Recipe& r) { r.pdf.pages = PageJob::split(Recipe::PDFOptions::Split::everyPage()); },
         {BarOption::pages()},
         std::nullopt},
        {"merge",
         [](Recipe& r) { r.pdf.pages = PageJob::merge(); },
         {BarOption::pages()},
         Suggestion::Action::mergeToPDF()},
        {"compression",
         [](Recipe& r) { r.pdf.compression = Recipe::PDFOptions::Compression::small; },
         {BarOption::compression()},
         std::nullopt},
        {"below readable",
         [](Recipe& r) { r.pdf.allowBelowReadable = true; },
         {BarOption::belowReadable()},
         std::nullopt},
        {"zip", [](Recipe& r) { r.bundleAsZip = true; }, {BarOption::zip()}, Suggestion::Action::makeZip()},
        {"clean-up",
         [](Recipe& r) {
             // Two steps in one recipe give two options. The set sorts removeLocation before
             // flatten, so the expected action is the one for removeLocation.
             r.cleanUp = {CleanUp::removeLocation, CleanUp::flatten};
         },
         {BarOption::cleanUp(CleanUp::removeLocation), BarOption::cleanUp(CleanUp::flatten)},
         Suggestion::Action::cleanUp(CleanUp::removeLocation)},
    };
    for (const Case& c : cases) {
        Recipe recipe;
        c.change(recipe);
        EXPECT_EQ(BarOption::options(recipe), c.options) << c.what;
        EXPECT_EQ(BarOption::action(recipe, *c.options.begin()), c.actionOfFirst) << c.what;
        // An option outside the expected set must give no action, so a field cannot leak into an
        // option it does not belong to.
        for (const BarOption& option : everyOption()) {
            if (!c.options.contains(option)) {
                EXPECT_FALSE(BarOption::action(recipe, option)) << c.what;
            }
        }
    }
}

// With two steps in the recipe, each clean-up option answers for the step it carries. A step that
// is absent gives nothing, even though other clean-up is in force.
TEST(BarOptionTest, CleanUpActionNeedsItsOwnStep) {
    Recipe recipe;
    recipe.cleanUp = {CleanUp::removeLocation, CleanUp::flatten};
    EXPECT_EQ(BarOption::action(recipe, BarOption::cleanUp(CleanUp::flatten)),
              Suggestion::Action::cleanUp(CleanUp::flatten));
    EXPECT_FALSE(BarOption::action(recipe, BarOption::cleanUp(CleanUp::safeFilename)));
}

// Each variant is a copy with one thing changed, so a comparison that skipped that field would be
// caught. The action takes part down to its URL, and having an action differs from having none.
TEST(BarNoticeTest, EqualOverTextsAndTheWholeAction) {
    const BarNotice notice{"Title", "Detail", "hand.raised.slash", BarNotice::Action{"Allow", "settings://a"}};
    auto otherURL = notice;
    otherURL.action->url = "settings://b";
    auto noAction = notice;
    noAction.action.reset();
    auto otherSymbol = notice;
    otherSymbol.symbol = "x";

    EXPECT_EQ(notice, (BarNotice{"Title", "Detail", "hand.raised.slash", BarNotice::Action{"Allow", "settings://a"}}));
    EXPECT_NE(notice, otherURL);
    EXPECT_NE(notice, noAction);
    EXPECT_NE(notice, otherSymbol);
}

// The two variants change the first and the last field, the option and the on state; a chip that
// was only switched must not pass for the same chip.
TEST(BarChipTest, EqualOverAllFields) {
    const BarChip chip{BarOption::zip(), "Make ZIP", "doc.zipper", "Takes one file", true};
    auto off = chip;
    off.isOn = false;
    auto otherId = chip;
    otherId.id = BarOption::pages();
    EXPECT_EQ(chip, (BarChip{BarOption::zip(), "Make ZIP", "doc.zipper", "Takes one file", true}));
    EXPECT_NE(chip, off);
    EXPECT_NE(chip, otherId);
}

}  // namespace
}  // namespace vandrel
