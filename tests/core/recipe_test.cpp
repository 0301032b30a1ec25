/*
 * Checks the recipe, the value that says what is to be done to a file, together with the resize,
 * page job and PDF options inside it. The starting point is the untouched recipe, whose defaults
 * are pinned first, because the equality test then changes one field at a time from it. The nested
 * values are compared in tables of pairs, where the kind, the payload and, for page ranges, the
 * order must count. The last tests fix the raw values of the rotations and the order of the
 * enumerations' cases.
 */
#include "core/recipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vandrel {
namespace {

using PDFOptions = Recipe::PDFOptions;
using PageJob = PDFOptions::PageJob;
using Split = PDFOptions::Split;

// Shortens the tables below. The result of make is used unchecked, so the first page must not come
// after the last.
constexpr ClosedRange pages(std::int64_t first, std::int64_t last) { return *ClosedRange::make(first, last); }

TEST(Recipe, UntouchedRecipeHoldsNoChange) {
    const Recipe recipe = Recipe::untouched();
    // Ties the named constructor to the default member values: changing one without the other
    // fails here.
    EXPECT_EQ(recipe, Recipe{});
    // For the optional fields this asks whether a value is present, not whether it is zero. A
    // quality of 0.0 would count as a change.
    EXPECT_FALSE(recipe.format || recipe.quality || recipe.sizeTarget || recipe.resize);
    EXPECT_EQ(recipe.rotation, Recipe::Rotation::none);
    EXPECT_TRUE(recipe.cleanUp.empty());
    EXPECT_EQ(recipe.background, RGBColor::white);
    EXPECT_FALSE(recipe.pdf.pages);
    EXPECT_EQ(recipe.pdf.pageSize, PDFOptions::PageSize::matchImage);
    EXPECT_FALSE(recipe.pdf.compression);
    EXPECT_FALSE(recipe.pdf.allowBelowReadable);
    EXPECT_FALSE(recipe.bundleAsZip);
}

TEST(Recipe, EveryFieldTakesPartInEquality) {
    const Recipe untouched = Recipe::untouched();
    std::vector<std::pair<const char*, Recipe>> changed;
    // Starts from the untouched recipe on each call, so a stored recipe differs from it in just
    // the field that was edited. The parameter is auto because every lambda has its own type.
    auto change = [&](const char* what, auto edit) {
        Recipe recipe = untouched;
        edit(recipe);
        changed.emplace_back(what, recipe);
    };
    change("background black", [](Recipe& r) { r.background = RGBColor::black; });
    change("bundleAsZip", [](Recipe& r) { r.bundleAsZip = true; });
    // Zero is a quality like any other and must stay distinct from having none, so code may not
    // treat 0.0 as "not set".
    change("quality 0", [](Recipe& r) { r.quality = 0.0; });
    change("format", [](Recipe& r) { r.format = FileFormat::jpeg; });
    change("sizeTarget", [](Recipe& r) { r.sizeTarget = ClosedRange::literal(1, 500000); });
    change("resize", [](Recipe& r) { r.resize = Recipe::Resize::longestSide(1600); });
    change("rotation", [](Recipe& r) { r.rotation = Recipe::Rotation::clockwise90; });
    change("cleanUp", [](Recipe& r) { r.cleanUp = {Recipe::CleanUp::removeLocation}; });
    change("pages", [](Recipe& r) { r.pdf.pages = PageJob::merge(); });
    change("pageSize", [](Recipe& r) { r.pdf.pageSize = PDFOptions::PageSize::a4; });
    change("compression", [](Recipe& r) { r.pdf.compression = PDFOptions::Compression::small; });
    change("allowBelowReadable", [](Recipe& r) { r.pdf.allowBelowReadable = true; });
    // Shows that the edits went to copies and left the baseline alone, and that equality can say
    // yes at all.
    EXPECT_EQ(untouched, Recipe::untouched());
    for (const auto& [what, recipe] : changed) EXPECT_NE(untouched, recipe) << what;
}

TEST(Recipe, QualityComparesAsANumber) {
    Recipe a, b;
    a.quality = 0.0;
    // The two zeros have different bits but are the same number, so comparing recipes byte by byte
    // would be wrong.
    b.quality = -0.0;
    EXPECT_EQ(a, b);
    b.quality = 0.8;
    EXPECT_NE(a, b);
    a.quality = std::nan("");
    // Compared with a copy, which makes the consequence plain: a recipe whose quality is NaN looks
    // changed even when nothing was edited.
    EXPECT_NE(a, Recipe(a));
}

TEST(Recipe, CleanUpComparesAsASet) {
    Recipe a, b;
    a.cleanUp = {Recipe::CleanUp::flatten, Recipe::CleanUp::removeLocation};
    b.cleanUp.insert(Recipe::CleanUp::removeLocation);
    b.cleanUp.insert(Recipe::CleanUp::flatten);
    // The repeated insert leaves two elements, and the order of insertion is lost too, so both
    // recipes hold the same set.
    b.cleanUp.insert(Recipe::CleanUp::flatten);
    EXPECT_EQ(a, b);
}

TEST(Recipe, WithoutZipOnlyClearsTheBundle) {
    Recipe recipe;
    recipe.format = FileFormat::webp;
    recipe.cleanUp = {Recipe::CleanUp::safeFilename};
    recipe.bundleAsZip = true;
    // Copied with the bundle flag still on and then cleared by hand, so a withoutZip that also
    // reset the format or the clean-up steps would be caught.
    Recipe expected = recipe;
    expected.bundleAsZip = false;
    EXPECT_EQ(recipe.withoutZip(), expected);
    // The method returns a new recipe, and the one it was called on keeps its flag.
    EXPECT_TRUE(recipe.bundleAsZip);
}

TEST(RecipeResize, SameCaseAndEqualPayloadOnly) {
    using Resize = Recipe::Resize;
    using Fit = Recipe::ExactFit;
    using Unit = Recipe::LengthUnit;
    // The same square serves several kinds of resize, and 1200 is also used as a longest side, so
    // that rows with different kinds carry the same numbers and only the kind separates them.
    const PixelSize square{1200, 1200};
    struct Case {
        Resize a;
        Resize b;
        bool equal;
    };
    // The physical rows change one field each: the unit, the resolution, then the fit. The row
    // with 0 and -0.0 must be equal, and the last row must not be, although both its sides are
    // written identically, because NaN differs from itself.
    const Case cases[] = {
        {Resize::exact(square, Fit::crop), Resize::exact(square, Fit::crop), true},
        {Resize::exact(square, Fit::crop), Resize::exact(square, Fit::pad), false},
        {Resize::exact(square, Fit::crop), Resize::fitWithin(square), false},
        {Resize::exact({1200, 800}, Fit::fit), Resize::exact({800, 1200}, Fit::fit), false},
        {Resize::fitWithin(square), Resize::fitWithin(square), true},
        {Resize::longestSide(1600), Resize::longestSide(1600), true},
        {Resize::longestSide(1600), Resize::longestSide(1200), false},
        {Resize::longestSide(1200), Resize::fitWithin(square), false},
        {Resize::physical(3.5, 4.5, Unit::centimeters, 300, Fit::crop),
         Resize::physical(3.5, 4.5, Unit::centimeters, 300, Fit::crop), true},
        {Resize::physical(0, 4.5, Unit::centimeters, 300, Fit::crop),
         Resize::physical(-0.0, 4.5, Unit::centimeters, 300, Fit::crop), true},
        {Resize::physical(3.5, 4.5, Unit::centimeters, 300, Fit::crop),
         Resize::physical(3.5, 4.5, Unit::inches, 300, Fit::crop), false},
        {Resize::physical(3.5, 4.5, Unit::centimeters, 300, Fit::crop),
         Resize::physical(3.5, 4.5, Unit::centimeters, 600, Fit::crop), false},
        {Resize::physical(3.5, 4.5, Unit::centimeters, 300, Fit::crop),
         Resize::physical(3.5, 4.5, Unit::centimeters, 300, Fit::pad), false},
        {Resize::physical(std::nan(""), 4.5, Unit::centimeters, 300, Fit::crop),
         Resize::physical(std::nan(""), 4.5, Unit::centimeters, 300, Fit::crop), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.a == c.b, c.equal) << "case " << i;
        // Only equal rows owe each other the same hash. Unequal ones may collide, so demanding
        // different hashes would be too strict.
        if (c.equal) {
            EXPECT_EQ(std::hash<Resize>{}(c.a), std::hash<Resize>{}(c.b)) << "case " << i;
        }
    }
}

TEST(RecipeResize, NamedConstructorsFillTheirCase) {
    const auto resize = Recipe::Resize::exact({640, 480}, Recipe::ExactFit::pad);
    // Has to end the test on failure, since the next lines use the pointer from as without
    // checking it.
    ASSERT_TRUE(resize.is<Recipe::Resize::Exact>());
    EXPECT_EQ(resize.as<Recipe::Resize::Exact>()->size, (PixelSize{640, 480}));
    EXPECT_EQ(resize.as<Recipe::Resize::Exact>()->fit, Recipe::ExactFit::pad);
    // Asking for a kind the value does not hold gives a null pointer, so callers can test and
    // fetch in one step.
    EXPECT_EQ(resize.as<Recipe::Resize::LongestSide>(), nullptr);
}

TEST(PageJob, RangeOrderAndSplitKindCount) {
    struct Case {
        PageJob a;
        PageJob b;
        bool equal;
    };
    // Ranges are a list, not a set: pages 1 to 3 followed by 5 is another job than 5 followed by 1
    // to 3, and naming 1 to 3 twice is not the same as naming it once. An extract and a split with
    // no ranges at all still differ, because the kind of job counts before its contents.
    const Case cases[] = {
        {PageJob::extract({pages(1, 3), pages(5, 5)}), PageJob::extract({pages(1, 3), pages(5, 5)}), true},
        {PageJob::extract({pages(1, 3), pages(5, 5)}), PageJob::extract({pages(5, 5), pages(1, 3)}), false},
        {PageJob::extract({pages(1, 3)}), PageJob::extract({pages(1, 3), pages(1, 3)}), false},
        {PageJob::extract({}), PageJob::split(Split::ranges({})), false},
        {PageJob::split(Split::everyPage()), PageJob::split(Split::ranges({})), false},
        {PageJob::split(Split::everyPage()), PageJob::split(Split::everyPage()), true},
        {PageJob::split(Split::ranges({pages(1, 2)})), PageJob::split(Split::ranges({pages(1, 2)})), true},
        {PageJob::split(Split::ranges({pages(1, 2)})), PageJob::split(Split::ranges({pages(1, 3)})), false},
        {PageJob::merge(), PageJob::merge(), true},
        {PageJob::merge(), PageJob::extract({}), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << i;
}

TEST(PDFOptions, EveryFieldTakesPartInEquality) {
    // The page size and the permission to go below readable quality are left at their defaults, so
    // the comparisons below can leave them out too and differ from the base in one field each.
    const PDFOptions base{.pages = PageJob::merge(), .compression = PDFOptions::Compression::medium};
    EXPECT_EQ(base, (PDFOptions{.pages = PageJob::merge(), .compression = PDFOptions::Compression::medium}));
    // Leaves out the page job, which tests that an absent job differs from a merge.
    EXPECT_NE(base, (PDFOptions{.compression = PDFOptions::Compression::medium}));
    EXPECT_NE(base, (PDFOptions{.pages = PageJob::merge(), .compression = PDFOptions::Compression::strong}));
    EXPECT_NE(base, (PDFOptions{.pages = PageJob::merge()}));
    EXPECT_NE(base, (PDFOptions{.pages = PageJob::merge(),
                                .pageSize = PDFOptions::PageSize::letter,
                                .compression = PDFOptions::Compression::medium}));
    EXPECT_NE(base, (PDFOptions{.pages = PageJob::merge(),
                                .compression = PDFOptions::Compression::medium,
                                .allowBelowReadable = true}));
}

TEST(Rotation, FromRawAcceptsZeroToThree) {
    struct Case {
        int raw;
        std::optional<Recipe::Rotation> rotation;
    };
    // The raw value counts clockwise quarter turns, not degrees: 3 stands for 270 degrees
    // clockwise, which is 90 counterclockwise, and 90 itself is refused. Values outside 0 to 3 are
    // not wrapped around, so 4 does not become 0 and -1 does not become 3.
    const Case cases[] = {
        {0, Recipe::Rotation::none}, {1, Recipe::Rotation::clockwise90},
        {2, Recipe::Rotation::half}, {3, Recipe::Rotation::counterClockwise90},
        {4, std::nullopt},           {-1, std::nullopt},
        {90, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromRaw<Recipe::Rotation>(c.raw), c.rotation) << c.raw;
        // The way back is checked only where there is a rotation, as an empty optional must not be
        // read.
        if (c.rotation) {
            EXPECT_EQ(rawValue(*c.rotation), c.raw);
        }
    }
}

// Each list is written out in full, so adding, removing or moving a case fails here until the list
// is brought into line.
TEST(RecipeEnumerations, AllCasesInDeclarationOrder) {
    EXPECT_EQ(allCases<Recipe::ExactFit>(),
              (std::array{Recipe::ExactFit::crop, Recipe::ExactFit::fit, Recipe::ExactFit::pad}));
    EXPECT_EQ(allCases<Recipe::Rotation>(), (std::array{Recipe::Rotation::none, Recipe::Rotation::clockwise90,
                                                        Recipe::Rotation::half, Recipe::Rotation::counterClockwise90}));
    EXPECT_EQ(allCases<Recipe::CleanUp>(),
              (std::array{Recipe::CleanUp::removeLocation, Recipe::CleanUp::removeMetadata,
                          Recipe::CleanUp::safeFilename, Recipe::CleanUp::flatten, Recipe::CleanUp::convertToSRGB}));
    EXPECT_EQ(allCases<PDFOptions::PageSize>(),
              (std::array{PDFOptions::PageSize::matchImage, PDFOptions::PageSize::a4, PDFOptions::PageSize::letter}));
    EXPECT_EQ(allCases<PDFOptions::Compression>(),
              (std::array{PDFOptions::Compression::small, PDFOptions::Compression::medium,
                          PDFOptions::Compression::strong}));
}

}  // namespace
}  // namespace vandrel
