/*
 * Checks how ImagePlan::make turns an upright picture size and a Recipe into a plan, or refuses
 * with an empty optional. Two tables drive the first tests: one lists expected base size, fit, DPI
 * and scale range, the other lists inputs that must give no plan. The remaining tests ask a
 * finished plan where the picture lands, how large the output is at a scale, and whether a redraw
 * would change pixels. No state is shared, so each test builds its own recipes through recipeWith.
 */
#include "engines/picture/image_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vandrel {
namespace {

using Fit = Recipe::ExactFit;
using Resize = Recipe::Resize;

// Passing std::nullopt leaves the recipe without a resize, which differs from a resize that
// happens to keep the size: the first may still grow, as the scale limits in the table show.
Recipe recipeWith(std::optional<Resize> resize, Recipe::Rotation rotation = Recipe::Rotation::none) {
    Recipe recipe;
    recipe.resize = std::move(resize);
    recipe.rotation = rotation;
    return recipe;
}

struct PlanCase {
    std::string name;
    // Size before the recipe's rotation. The quarter-turn row passes 4000x3000, which becomes
    // 3000x4000 and then 750x1000 under a longest side of 1000.
    PixelSize upright;
    Recipe recipe;
    // Expected size at scale 1, in whole pixels. A 3000x1000 picture in a 1000 box gives 333.3, so
    // 333; 15 cm at 300 dpi gives 15 / 2.54 * 300 = 1771.7, so 1772.
    PixelSize base;
    std::optional<Fit> fit;
    std::optional<double> dpi;
    // Scale that brings the shorter base side down to 16 pixels, 16 / 750 for a 1000x750 base. It
    // stays at 1 when the side is already smaller: a 10x10 picture would give 1.6. Exact and
    // physical sizes also expect 1, as they don't scale.
    double minScale;
    // Room left to grow. A longest side of 5000 on a 4000 wide picture gives 1.25, and a base that
    // was shrunk gives 1. Without a resize 10x10 may reach 4, but 8000x100 only 2, which is 16000
    // wide.
    double maxScale;
};

TEST(ImagePlanTest, BaseFitDpiAndScaleRangeFollowTheResize) {
    const std::vector<PlanCase> cases = {
        {"longest side shrinks",
         {4000, 3000},
         recipeWith(Resize::longestSide(1000)),
         {1000, 750},
         {},
         {},
         16.0 / 750,
         1},
        {"longest side never enlarges",
         {4000, 3000},
         recipeWith(Resize::longestSide(5000)),
         {4000, 3000},
         {},
         {},
         16.0 / 3000,
         1.25},
        {"fit within keeps the ratio",
         {3000, 1000},
         recipeWith(Resize::fitWithin({1000, 1000})),
         {1000, 333},
         {},
         {},
         16.0 / 333,
         1},
        {"fit within leaves a small picture",
         {300, 200},
         recipeWith(Resize::fitWithin({1000, 1000})),
         {300, 200},
         {},
         {},
         16.0 / 200,
         1000.0 / 300},
        {"no resize may grow to the pixel cap",
         {8000, 100},
         recipeWith(std::nullopt),
         {8000, 100},
         {},
         {},
         16.0 / 100,
         2},
        {"tiny picture has no room to shrink", {10, 10}, recipeWith(std::nullopt), {10, 10}, {}, {}, 1, 4},
        {"exact pad",
         {2000, 1000},
         recipeWith(Resize::exact({1000, 1000}, Fit::pad)),
         {1000, 1000},
         Fit::pad,
         {},
         1,
         1},
        {"physical in centimetres",
         {4000, 3000},
         recipeWith(Resize::physical(10, 15, Recipe::LengthUnit::centimeters, 300, Fit::fit)),
         {1181, 1772},
         Fit::fit,
         300.0,
         1,
         1},
        {"quarter turn swaps the rotated size",
         {4000, 3000},
         recipeWith(Resize::longestSide(1000), Recipe::Rotation::clockwise90),
         {750, 1000},
         {},
         {},
         16.0 / 750,
         1},
    };
    for (const PlanCase& each : cases) {
        SCOPED_TRACE(each.name);
        const auto plan = ImagePlan::make(each.upright, each.recipe);
        // Must stop the test here, since the lines below dereference the optional.
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->base, each.base);
        EXPECT_EQ(plan->fit, each.fit);
        EXPECT_EQ(plan->dpi, each.dpi);
        EXPECT_DOUBLE_EQ(plan->minScale, each.minScale);
        EXPECT_DOUBLE_EQ(plan->maxScale, each.maxScale);
    }
}

TEST(ImagePlanTest, ImpossibleSizesAreRefused) {
    // Width times dpi overflows to infinity, while height times dpi is a finite 1e301 that no
    // integer holds. Converting either to an integer is undefined in C++, so the refusal has to
    // come before the conversion.
    const double huge = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Side and area are separate limits: 30000x100 is only 3 million pixels, yet its side is
    // refused. The 25000 wide picture is refused even when shrunk to 1000, so the source size
    // counts as well as the result.
    const std::vector<std::pair<std::string, std::pair<PixelSize, Recipe>>> cases = {
        {"exact side beyond the cap", {{1000, 1000}, recipeWith(Resize::exact({30000, 100}, Fit::crop))}},
        {"picture side beyond the cap", {{25000, 100}, recipeWith(std::nullopt)}},
        {"picture side beyond the cap even when shrunk", {{25000, 100}, recipeWith(Resize::longestSide(1000))}},
        {"exact area beyond the cap", {{1000, 1000}, recipeWith(Resize::exact({20000, 20000}, Fit::fit))}},
        {"exact side of zero", {{1000, 1000}, recipeWith(Resize::exact({0, 100}, Fit::pad))}},
        {"longest side of zero", {{1000, 1000}, recipeWith(Resize::longestSide(0))}},
        {"box side of zero", {{1000, 1000}, recipeWith(Resize::fitWithin({0, 500}))}},
        {"physical size not finite",
         {{1000, 1000}, recipeWith(Resize::physical(nan, 10, Recipe::LengthUnit::inches, 300, Fit::fit))}},
        {"physical size past every integer",
         {{1000, 1000}, recipeWith(Resize::physical(huge, 10, Recipe::LengthUnit::inches, huge, Fit::fit))}},
        {"physical dpi of zero",
         {{1000, 1000}, recipeWith(Resize::physical(10, 10, Recipe::LengthUnit::inches, 0, Fit::fit))}},
        {"empty picture", {{0, 10}, recipeWith(std::nullopt)}},
    };
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ImagePlan::make(input.first, input.second).has_value());
    }
}

TEST(ImagePlanTest, PlacementCentresPadAndCrop) {
    const auto pad = ImagePlan::make({2000, 1000}, recipeWith(Resize::exact({1000, 1000}, Fit::pad)));
    ASSERT_TRUE(pad);
    // Pad takes the smaller ratio, 0.5, giving 1000x500, and splits the 500 spare rows into 250
    // above and below. The extra parentheses keep the macro from splitting the braces at their
    // commas.
    EXPECT_EQ(pad->placement(1), (ImagePlan::Placement{0, 250, 1000, 500}));
    const auto crop = ImagePlan::make({2000, 1000}, recipeWith(Resize::exact({1000, 1000}, Fit::crop)));
    ASSERT_TRUE(crop);
    // Crop takes the larger ratio, 1, so the picture stays 2000 wide and half of the 1000 surplus
    // columns falls off each side, hence x = -500.
    EXPECT_EQ(crop->placement(1), (ImagePlan::Placement{-500, 0, 2000, 1000}));
    const auto stretch = ImagePlan::make({2000, 1000}, recipeWith(Resize::exact({1000, 1000}, Fit::fit)));
    ASSERT_TRUE(stretch);
    // Fit::fit fills both sides independently and gives up the 2:1 ratio, so there is no offset.
    EXPECT_EQ(stretch->placement(1), (ImagePlan::Placement{0, 0, 1000, 1000}));
    // An exact size holds its canvas whatever the scale.
    EXPECT_EQ(pad->outputSize(0.5), (PixelSize{1000, 1000}));
    EXPECT_EQ(pad->placement(0.5), pad->placement(1));
}

TEST(ImagePlanTest, ScaledOutputRoundsAndNeverVanishes) {
    const auto plan = ImagePlan::make({1000, 750}, recipeWith(std::nullopt));
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->outputSize(0.5), (PixelSize{500, 375}));
    EXPECT_EQ(plan->placement(0.5), (ImagePlan::Placement{0, 0, 500, 375}));
    // 1000 * 0.0001 is 0.1 and would round to 0; each side is held at 1 pixel or more.
    EXPECT_EQ(plan->outputSize(0.0001), (PixelSize{1, 1}));
    // A scale far outside the range saturates instead of wrapping.
    EXPECT_GT(plan->outputSize(1e300).width, 0);
}

TEST(ImagePlanTest, ChangesPixelsOnlyWhenTheRedrawDiffers) {
    EXPECT_FALSE(ImagePlan::make({400, 300}, recipeWith(std::nullopt))->changesPixels());
    EXPECT_FALSE(ImagePlan::make({400, 300}, recipeWith(Resize::longestSide(500)))->changesPixels());
    EXPECT_FALSE(ImagePlan::make({400, 300}, recipeWith(Resize::exact({400, 300}, Fit::crop)))->changesPixels());
    EXPECT_TRUE(ImagePlan::make({400, 300}, recipeWith(Resize::longestSide(200)))->changesPixels());
    // A half turn keeps 400x300 but moves the pixels, so comparing sizes alone would not be
    // enough.
    EXPECT_TRUE(ImagePlan::make({400, 300}, recipeWith(std::nullopt, Recipe::Rotation::half))->changesPixels());
    EXPECT_TRUE(ImagePlan::make({400, 300}, recipeWith(Resize::exact({300, 300}, Fit::pad)))->changesPixels());
}

// The numbers are those of the Exif orientation tag. Swapping 6 and 8 would leave quarter-turned
// pictures upside down.
TEST(ImagePlanTest, RotationsMapToOrientationCodes) {
    EXPECT_EQ(orientationCode(Recipe::Rotation::none), 1);
    EXPECT_EQ(orientationCode(Recipe::Rotation::clockwise90), 6);
    EXPECT_EQ(orientationCode(Recipe::Rotation::half), 3);
    EXPECT_EQ(orientationCode(Recipe::Rotation::counterClockwise90), 8);
}

}  // namespace
}  // namespace vandrel
