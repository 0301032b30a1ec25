/*
 * Checks how a suggested action is put into a recipe, taken out again and recognised there, and
 * when a recipe counts as untouched. Applying and removing return a new recipe, which the tables
 * compare as a whole, so an unwanted change to another field also fails. Most actions concern one
 * field, but merging to a PDF and bundling as a ZIP exclude each other and therefore touch two.
 */
#include "core/recipe_actions.h"

#include <gtest/gtest.h>

#include "core/closed_range.h"
#include "rules/core_texts.h"

namespace vandrel {
namespace {

using Action = Suggestion::Action;
using PageJob = Recipe::PDFOptions::PageJob;

// Builds a recipe from the defaults plus one change, so a row names just what matters to it. The
// parameter is a plain function pointer, which a lambda converts to only if it captures nothing.
Recipe with(void (*change)(Recipe&)) {
    Recipe recipe;
    change(recipe);
    return recipe;
}

TEST(RecipeActions, ApplyingSetsOrReplacesTheField) {
    struct Case {
        Recipe start;
        Action action;
        Recipe expected;
    };
    // Setting a value replaces the old one: a size target of 1 to 9 becomes 1 to 500000, not a mix
    // of both. Cleaning up adds to a set, so a step already present is not doubled. Merging clears
    // the ZIP flag, and a ZIP clears a merge job, but an extract job stays alongside the ZIP.
    const Case cases[] = {
        {Recipe{}, Action::convert(FileFormat::png), with([](Recipe& r) { r.format = FileFormat::png; })},
        {with([](Recipe& r) { r.format = FileFormat::jpeg; }), Action::convert(FileFormat::png),
         with([](Recipe& r) { r.format = FileFormat::png; })},
        {with([](Recipe& r) { r.sizeTarget = ClosedRange::literal(1, 9); }),
         Action::fitSize(ClosedRange::literal(1, 500000)),
         with([](Recipe& r) { r.sizeTarget = ClosedRange::literal(1, 500000); })},
        {Recipe{}, Action::resize(Recipe::Resize::longestSide(1600)),
         with([](Recipe& r) { r.resize = Recipe::Resize::longestSide(1600); })},
        {with([](Recipe& r) { r.cleanUp = {Recipe::CleanUp::flatten}; }), Action::cleanUp(Recipe::CleanUp::flatten),
         with([](Recipe& r) { r.cleanUp = {Recipe::CleanUp::flatten}; })},
        // Merging and zipping exclude each other.
        {with([](Recipe& r) { r.bundleAsZip = true; }), Action::mergeToPDF(),
         with([](Recipe& r) { r.pdf.pages = PageJob::merge(); })},
        {with([](Recipe& r) { r.pdf.pages = PageJob::merge(); }), Action::makeZip(),
         with([](Recipe& r) { r.bundleAsZip = true; })},
        // Only a merge job gives way to a ZIP.
        {with([](Recipe& r) { r.pdf.pages = PageJob::extract({ClosedRange::literal(1, 3)}); }), Action::makeZip(),
         with([](Recipe& r) {
             r.pdf.pages = PageJob::extract({ClosedRange::literal(1, 3)});
             r.bundleAsZip = true;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(title(c.action));
        // A separate copy, so that the comparison with the table's own recipe after the call can
        // reveal a change to the argument.
        Recipe start = c.start;
        EXPECT_EQ(applying(start, c.action), c.expected);
        EXPECT_EQ(start, c.start);  // the recipe it was called on is left as it was
        // Ties the two functions together: an action just applied has to be recognised as present.
        EXPECT_TRUE(holds(applying(start, c.action), c.action));
    }
}

TEST(RecipeActions, RemovingTakesBackOnlyTheSameAction) {
    struct Case {
        Recipe start;
        Action action;
        Recipe expected;
    };
    const Recipe jpeg = with([](Recipe& r) { r.format = FileFormat::jpeg; });
    const Recipe upToOneMB = with([](Recipe& r) { r.sizeTarget = ClosedRange::literal(1, 1000000); });
    const Recipe split = with([](Recipe& r) { r.pdf.pages = PageJob::split(Recipe::PDFOptions::Split::everyPage()); });
    const Recipe longest1200 = with([](Recipe& r) { r.resize = Recipe::Resize::longestSide(1200); });
    // The value must match as well as the kind of action. Removing a target of 1 to 500000 leaves
    // one of 1 to 1000000 alone, and removing a merge leaves a split job alone. A match returns
    // the field to its default, so the result equals a new recipe, and removing something absent
    // changes nothing.
    const Case cases[] = {
        {jpeg, Action::convert(FileFormat::png), jpeg},
        {jpeg, Action::convert(FileFormat::jpeg), Recipe{}},
        {upToOneMB, Action::fitSize(ClosedRange::literal(1, 500000)), upToOneMB},
        {upToOneMB, Action::fitSize(ClosedRange::literal(1, 1000000)), Recipe{}},
        {longest1200, Action::resize(Recipe::Resize::longestSide(1600)), longest1200},
        {longest1200, Action::resize(Recipe::Resize::longestSide(1200)), Recipe{}},
        {split, Action::mergeToPDF(), split},
        {with([](Recipe& r) { r.pdf.pages = PageJob::merge(); }), Action::mergeToPDF(), Recipe{}},
        {with([](Recipe& r) { r.bundleAsZip = true; }), Action::makeZip(), Recipe{}},
        {Recipe{}, Action::makeZip(), Recipe{}},
        {with([](Recipe& r) { r.cleanUp = {Recipe::CleanUp::flatten}; }), Action::cleanUp(Recipe::CleanUp::flatten),
         Recipe{}},
        {Recipe{}, Action::cleanUp(Recipe::CleanUp::flatten), Recipe{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(title(c.action));
        EXPECT_EQ(removing(c.start, c.action), c.expected);
    }
}

// A field that is set is not enough: a longest side of 1200 does not count as 1600, and a split
// job does not count as a merge. A field that was never set, such as the size target here, holds
// no action.
TEST(RecipeActions, HoldsOnlyTheExactAction) {
    const Recipe recipe = with([](Recipe& r) {
        r.resize = Recipe::Resize::longestSide(1200);
        r.format = FileFormat::jpeg;
        r.pdf.pages = PageJob::split(Recipe::PDFOptions::Split::everyPage());
    });
    EXPECT_TRUE(holds(recipe, Action::resize(Recipe::Resize::longestSide(1200))));
    EXPECT_FALSE(holds(recipe, Action::resize(Recipe::Resize::longestSide(1600))));
    EXPECT_TRUE(holds(recipe, Action::convert(FileFormat::jpeg)));
    EXPECT_FALSE(holds(recipe, Action::convert(FileFormat::png)));
    EXPECT_FALSE(holds(recipe, Action::mergeToPDF()));
    EXPECT_FALSE(holds(recipe, Action::makeZip()));
    EXPECT_FALSE(holds(recipe, Action::fitSize(ClosedRange::literal(1, 1))));
}

// Goes through the exclusion in both directions on one recipe. After the ZIP is applied the page
// job must be empty, not some other job, since the earlier merge is removed rather than
// remembered.
TEST(RecipeActions, MergeThenZipSwapsTheJob) {
    Recipe recipe = applying(with([](Recipe& r) { r.bundleAsZip = true; }), Action::mergeToPDF());
    EXPECT_EQ(recipe.pdf.pages, PageJob::merge());
    EXPECT_FALSE(recipe.bundleAsZip);
    recipe = applying(recipe, Action::makeZip());
    EXPECT_EQ(recipe.pdf.pages, std::nullopt);
    EXPECT_TRUE(recipe.bundleAsZip);
}

// The background alone does not make a recipe count as changed, so a black one is still untouched.
// Each other row changes one field from its default and expects false, which shows that the field
// is looked at on its own. A field without a row here is not covered by this test.
TEST(RecipeActions, UntouchedIgnoresOnlyTheBackground) {
    struct Case {
        const char* what;
        Recipe recipe;
        bool untouched;
    };
    const Case cases[] = {
        {"untouched", Recipe{}, true},
        {"black background", with([](Recipe& r) { r.background = RGBColor::black; }), true},
        {"a4 pages", with([](Recipe& r) { r.pdf.pageSize = Recipe::PDFOptions::PageSize::a4; }), false},
        {"rotated", with([](Recipe& r) { r.rotation = Recipe::Rotation::clockwise90; }), false},
        {"quality", with([](Recipe& r) { r.quality = 0.8; }), false},
        {"format", with([](Recipe& r) { r.format = FileFormat::png; }), false},
        {"size target", with([](Recipe& r) { r.sizeTarget = ClosedRange::literal(1, 2); }), false},
        {"resize", with([](Recipe& r) { r.resize = Recipe::Resize::longestSide(5); }), false},
        {"clean-up", with([](Recipe& r) { r.cleanUp = {Recipe::CleanUp::removeMetadata}; }), false},
        {"compression", with([](Recipe& r) { r.pdf.compression = Recipe::PDFOptions::Compression::small; }), false},
        {"below readable", with([](Recipe& r) { r.pdf.allowBelowReadable = true; }), false},
        {"page job", with([](Recipe& r) { r.pdf.pages = PageJob::merge(); }), false},
        {"zip", with([](Recipe& r) { r.bundleAsZip = true; }), false},
    };
    for (const auto& c : cases) {
        // The label is the only hint in a failure, because the comparison itself shows two bare
        // truth values.
        EXPECT_EQ(isUntouched(c.recipe), c.untouched) << c.what;
    }
}

}  // namespace
}  // namespace vandrel
