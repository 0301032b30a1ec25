/*
 * Checks how a line of upload instructions becomes size rules or a limit on the number of files.
 * Tables pair a UTF-8 line with the expected result, and each row is converted, read and compared
 * with the line itself as the failure message. Small builders fill a single slot of a
 * DimensionRule, so a row shows which role the reader should pick. An empty optional means that
 * the line yields no usable rule.
 */
#include "rules/dimension_reading.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "rules/unicode_text.h"
#include "tests/rules/printers.h"

namespace vandrel {
namespace {

using unicode::fromUtf8;
using Unit = Recipe::LengthUnit;

// The slots are positional: min, max, exact, physical. The first three share one type, so a size
// put in the wrong one of them would still compile.
DimensionRule exact(int64_t width, int64_t height) {
    return DimensionRule{std::nullopt, std::nullopt, PixelSize{width, height}, std::nullopt};
}
DimensionRule minimum(int64_t width, int64_t height) {
    return DimensionRule{PixelSize{width, height}, std::nullopt, std::nullopt, std::nullopt};
}
DimensionRule maximum(int64_t width, int64_t height) {
    return DimensionRule{std::nullopt, PixelSize{width, height}, std::nullopt, std::nullopt};
}
DimensionRule printed(double width, double height, Unit unit) {
    return DimensionRule{std::nullopt, std::nullopt, std::nullopt, PhysicalSize{width, height, unit}};
}

TEST(DimensionLimitsTest, ReadsPixelAndPrintedSizes) {
    struct Case {
        std::string line;
        std::optional<DimensionRule> expected;
    };
    // Printed sizes convert at 300 pixels per inch, and pixels are capped at 20000. So "at least
    // 10 x 15 cm" gives 10 / 2.54 * 300 = 1181 by 1772, and 100 inches, which would be 30000
    // pixels, shrinks to 20000 / 300 = 66.67. Without a unit, "max 4000 x 4000" counts but "max 40
    // x 4000" does not.
    const Case cases[] = {
        {"1200 x 800 px", exact(1200, 800)},
        {"1200\u00d7800 pixels", exact(1200, 800)},
        {"1200 px \u2715 800 px", exact(1200, 800)},
        {"1200 by 800 pixels", exact(1200, 800)},
        {"at least 1200 x 800 px", minimum(1200, 800)},
        {"max 4000 x 4000 pixels", maximum(4000, 4000)},
        {"Image size: 1200 x 800", exact(1200, 800)},
        {"Resolution 30 x 40", std::nullopt},
        {"max 4000 x 4000", maximum(4000, 4000)},
        {"4000 x 4000", std::nullopt},
        {"max 4000 x 4000 dots", std::nullopt},
        {"max 4000 x 4000.", maximum(4000, 4000)},
        {"max 40 x 4000", std::nullopt},
        {"10 x 15 cm", printed(10, 15, Unit::centimeters)},
        {"210 x 297 mm", printed(21, 29.7, Unit::centimeters)},
        {"4 x 6 in.", printed(4, 6, Unit::inches)},
        {"4 x 6\"", printed(4, 6, Unit::inches)},
        {"4\u2033 x 6\u2033", printed(4, 6, Unit::inches)},
        {"10 x 15 in size", std::nullopt},
        {"3,5 x 4,5 cm", printed(3.5, 4.5, Unit::centimeters)},
        {"3.333 x 4.556 cm", printed(3.33, 4.56, Unit::centimeters)},
        {"at least 10 x 15 cm", minimum(1181, 1772)},
        {"max 100 x 100 in", maximum(20000, 20000)},
        {"30000 x 30000 px", exact(20000, 20000)},
        {"100 x 100 in", printed(66.67, 66.67, Unit::inches)},
        {"500 x 500 cm", printed(169.33, 169.33, Unit::centimeters)},
        {"10 cm x 15 in", std::nullopt},
        {"10 cm x 15", printed(10, 15, Unit::centimeters)},
        {"Recommended 1200 x 800 px", std::nullopt},
        {"0.4 x 800 px", std::nullopt},
        {"0.001 x 10 cm", std::nullopt},
        {"v2.1200 x 800 px", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dimensionLimits(fromUtf8(c.line)), c.expected) << c.line;
    }
}

// The exact and the printed size compete for one place: 1200 x 900 px comes first, so 10 x 15 cm
// is dropped. The later maximum of 5000 does not replace 4000 x 3000 either.
TEST(DimensionLimitsTest, KeepsTheFirstSizeOfEachRole) {
    const std::optional<DimensionRule> rule = dimensionLimits(
        fromUtf8("min 800 x 600 px, max 4000 x 3000 px, 1200 x 900 px, 10 x 15 cm, max 5000 x 5000 px"));
    EXPECT_EQ(rule, (DimensionRule{PixelSize{800, 600}, PixelSize{4000, 3000}, PixelSize{1200, 900}, std::nullopt}));

    // A printed size first takes the place of a later exact one: a line gives only one.
    EXPECT_EQ(dimensionLimits(fromUtf8("10 x 15 cm or 1200 x 1800 px")), printed(10, 15, Unit::centimeters));
}

TEST(FileCountLimitTest, ReadsTheLargestCount) {
    struct Case {
        std::string line;
        std::optional<int64_t> expected;
    };
    // A zero is passed over and the reading goes on, so "one photo" after it still gives 1. Of two
    // usable counts the first wins, 3 rather than 9. The five digits of 99999 are capped to 10000,
    // whereas the six of 123456 give nothing.
    const Case cases[] = {
        {"up to 3 files", 3},
        {"Maximum number of files: 5", 5},
        {"max. of 4 photos", 4},
        {"Upload limit is 6", 6},
        {"limited to 2 more pictures", 2},
        {"upload a single photo", 1},
        {"One file only", 1},
        {"up to 99999 files", 10000},
        {"up to 0 files", std::nullopt},
        {"up to 0 files, one photo", 1},
        {"up to 0 files, file limit: 7", 7},
        {"5 files max", std::nullopt},
        {"up to 123456 files", std::nullopt},
        {"up to 3 files, up to 9 files", 3},
        {"up to \u0663 files", std::nullopt},
        {"Add files", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileCountLimit(fromUtf8(c.line)), c.expected) << c.line;
    }
}

}  // namespace
}  // namespace vandrel
