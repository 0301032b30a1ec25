/*
 * Pins down the fixed tables and number rules of the core value types: file formats, byte units,
 * printed sizes and colors. Enumerations are checked both ways, from case to raw value and back,
 * with near misses that must give no case. The arithmetic on byte counts and physical sizes is
 * tested at the edges of the signed 64-bit range, where the answer has to be an empty optional and
 * not a wrapped number. Floating-point sizes also get their special values: negative zero,
 * infinity and NaN.
 */
#include "core/byte_unit.h"
#include "core/file_format.h"
#include "core/physical_size.h"
#include "core/rgb_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

namespace vandrel {
namespace {

// What is expected of one format. The raw value and the extension are separate columns because
// they can differ: jpeg has the raw value "jpeg" but the extension "jpg".
struct FormatRow {
    FileFormat format;
    std::string_view raw;
    std::string_view extension;
    std::string_view displayName;
    bool image;
    bool quality;
    bool convertTarget;
};

// The whole table, in declaration order.
constexpr FormatRow formatTable[] = {
    {FileFormat::jpeg, "jpeg", "jpg", "JPG", true, true, true},
    {FileFormat::png, "png", "png", "PNG", true, false, true},
    {FileFormat::heic, "heic", "heic", "HEIC", true, true, true},
    {FileFormat::tiff, "tiff", "tiff", "TIFF", true, false, true},
    {FileFormat::webp, "webp", "webp", "WebP", true, true, true},
    {FileFormat::pdf, "pdf", "pdf", "PDF", false, false, false},
    {FileFormat::zip, "zip", "zip", "ZIP", false, false, false},
    {FileFormat::gif, "gif", "gif", "GIF", true, false, false},
    {FileFormat::avif, "avif", "avif", "AVIF", true, false, false},
    {FileFormat::bmp, "bmp", "bmp", "BMP", true, false, false},
    {FileFormat::otherImage, "otherImage", "", "Image", true, false, false},
};

// Walks the table and the list of cases by the same index, so a row in the wrong place fails even
// if its contents are right.
TEST(FileFormat, EveryCaseHasItsRawValueExtensionNameAndAbilities) {
    const auto& all = allCases<FileFormat>();
    // This must stop the test and not merely record a failure: with more cases than rows, the loop
    // would read past the end of the table.
    ASSERT_EQ(all.size(), std::size(formatTable));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const FormatRow& row = formatTable[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(all[i], row.format);
        EXPECT_EQ(rawValue(row.format), row.raw);
        // Together with the line above this proves the round trip, and that no two formats share a
        // raw value.
        EXPECT_EQ(fromRaw<FileFormat>(row.raw), row.format);
        EXPECT_EQ(fileExtension(row.format), row.extension);
        EXPECT_EQ(displayName(row.format), row.displayName);
        EXPECT_EQ(isImage(row.format), row.image);
        EXPECT_EQ(supportsQuality(row.format), row.quality);
        EXPECT_EQ(convertTargets().contains(row.format), row.convertTarget);
    }
}

// The count and both ends are written out apart from the table. Adding a format along with its row
// satisfies the test above but still fails here, so the number has to be changed as well.
TEST(FileFormat, AllCasesRunFromJpegToOtherImage) {
    const auto& all = allCases<FileFormat>();
    EXPECT_EQ(all.size(), 11u);
    EXPECT_EQ(all.front(), FileFormat::jpeg);
    EXPECT_EQ(all.back(), FileFormat::otherImage);
}

TEST(FileFormat, ConvertTargetsAreTheFiveWritableFormats) {
    // Both sides are sets, so the order in which the formats are listed has no effect.
    EXPECT_EQ(convertTargets(),
              (std::set{FileFormat::jpeg, FileFormat::png, FileFormat::heic, FileFormat::tiff, FileFormat::webp}));
    EXPECT_FALSE(convertTargets().contains(FileFormat::gif));
    EXPECT_FALSE(convertTargets().contains(FileFormat::pdf));
}

TEST(FileFormat, RawValueMustMatchExactly) {
    // Near misses: other letter case, the extension in place of the raw value, a space before or
    // after. None is trimmed or case-folded into a match, and the quotes in the message make stray
    // spaces visible.
    for (std::string_view text : {"JPEG", "jpg", "Jpeg", "", " jpeg", "jpeg ", "otherimage", "image"}) {
        EXPECT_EQ(fromRaw<FileFormat>(text), std::nullopt) << '"' << text << '"';
    }
    EXPECT_EQ(fromRaw<FileFormat>("jpeg"), FileFormat::jpeg);
    EXPECT_EQ(fromRaw<FileFormat>("otherImage"), FileFormat::otherImage);
}

TEST(ByteUnit, UnitsArePowersOfThousand) {
    EXPECT_EQ(allCases<ByteUnit>(), (std::array{ByteUnit::kilobyte, ByteUnit::megabyte, ByteUnit::gigabyte}));
    struct Case {
        std::int64_t raw;
        std::optional<ByteUnit> unit;
    };
    // The binary sizes 1024 and 1048576 are there to show that a value close to a unit is not
    // taken for it; the lookup is exact and knows no sign or rounding.
    const Case cases[] = {
        {1000, ByteUnit::kilobyte},
        {1000000, ByteUnit::megabyte},
        {1000000000, ByteUnit::gigabyte},
        {1024, std::nullopt},
        {1048576, std::nullopt},
        {0, std::nullopt},
        {-1000, std::nullopt},
        {1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromRaw<ByteUnit>(c.raw), c.unit) << c.raw;
        if (c.unit) {
            EXPECT_EQ(rawValue(*c.unit), c.raw);
        }
    }
}

TEST(ByteUnit, BytesMultipliesAndGivesNoneOutsideTheSigned64BitRange) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t count;
        ByteUnit unit;
        std::optional<std::int64_t> bytes;
    };
    // The largest value is 9223372036854775807. Divided by 1000 it gives 9223372036854775, and
    // that many kilobytes are 9223372036854775000 bytes, which still fits; one kilobyte more would
    // be 9223372036854776000 and gives none. On the negative side the division truncates toward
    // zero, so -9223372036 gigabytes fit as well.
    const Case cases[] = {
        {2, ByteUnit::megabyte, 2000000},
        {0, ByteUnit::gigabyte, 0},
        {-3, ByteUnit::kilobyte, -3000},
        {10, ByteUnit::gigabyte, 10000000000},
        {max / 1000, ByteUnit::kilobyte, max / 1000 * 1000},
        {max / 1000 + 1, ByteUnit::kilobyte, std::nullopt},
        {max, ByteUnit::gigabyte, std::nullopt},
        {min / 1000000000, ByteUnit::gigabyte, min / 1000000000 * 1000000000},
        {min, ByteUnit::kilobyte, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(bytes(c.count, c.unit), c.bytes) << c.count << " x " << rawValue(c.unit);
}

TEST(PhysicalSize, PrintedSizesBecomePixelsAtThreeHundredDPI) {
    using Unit = Recipe::LengthUnit;
    struct Case {
        PhysicalSize size;
        double dpi;
        std::optional<PixelSize> pixels;
    };
    // Centimeters are turned into inches and then multiplied by the resolution: 3.5 / 2.54 * 300
    // is about 413.4 and becomes 413, while 15 / 2.54 * 300 is about 1771.7 and becomes 1772. The
    // rounding rows use inches at 1 DPI, so that the side itself is the number being rounded.
    const Case cases[] = {
        {{3.5, 4.5, Unit::centimeters}, PhysicalSize::defaultDPI, PixelSize{413, 531}},
        {{10, 15, Unit::centimeters}, PhysicalSize::defaultDPI, PixelSize{1181, 1772}},
        {{2.54, 2.54, Unit::centimeters}, PhysicalSize::defaultDPI, PixelSize{300, 300}},
        {{1, 1, Unit::inches}, PhysicalSize::defaultDPI, PixelSize{300, 300}},
        {{0, -0.0, Unit::inches}, PhysicalSize::defaultDPI, PixelSize{0, 0}},
        // Halves round away from zero, on both sides of it.
        {{2.5, -2.5, Unit::inches}, 1, PixelSize{3, -3}},
        {{0.5, -0.5, Unit::inches}, 1, PixelSize{1, -1}},
        {{1.49, -1.49, Unit::inches}, 1, PixelSize{1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << " x " << c.size.height);
        EXPECT_EQ(c.size.pixels(c.dpi), c.pixels);
    }
}

TEST(PhysicalSize, PixelsGiveNoneWhenASideIsNotFiniteOrTooLarge) {
    using Unit = Recipe::LengthUnit;
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // The value 2^63 is one more than the largest int64, yet converting that largest int64 to
    // double gives exactly 2^63, so an upper limit tested with <= would let it through. NaN is
    // false in every ordered comparison and slips past a check that only asks whether a side is
    // too large. One bad side is enough to lose the whole result.
    const PhysicalSize cases[] = {
        {inf, 1, Unit::inches},
        {1, -inf, Unit::inches},
        {nan, 1, Unit::inches},
        {1, nan, Unit::centimeters},
        {9223372036854775808.0, 1, Unit::inches},  // 2^63
        {1, -9.3e18, Unit::inches},
        {1e300, 1e300, Unit::centimeters},
    };
    for (const auto& size : cases) {
        EXPECT_EQ(size.pixels(1), std::nullopt) << size.width << " x " << size.height;
    }
    // The lowest int64 is still a pixel count.
    EXPECT_EQ((PhysicalSize{-9223372036854775808.0, 0, Unit::inches}.pixels(1)),
              (PixelSize{std::numeric_limits<std::int64_t>::min(), 0}));
    // Both sides are fine here and the resolution is not, so checking the sides alone would not be
    // enough.
    EXPECT_EQ((PhysicalSize{1, 1, Unit::inches}.pixels(inf)), std::nullopt);
}

TEST(PhysicalSize, NegativeZeroEqualsZeroAndHashesAlike) {
    using Unit = Recipe::LengthUnit;
    const PhysicalSize zero{0, 1, Unit::centimeters};
    const PhysicalSize negativeZero{-0.0, 1, Unit::centimeters};
    // Guards the test itself: written as an integer, -0 is plain 0 and the comparisons below would
    // prove nothing.
    ASSERT_TRUE(std::signbit(negativeZero.width));
    EXPECT_EQ(zero, negativeZero);
    // Hashed containers need equal keys to hash alike. A hash taken straight from the bits would
    // break that, since the two zeros differ in the sign bit.
    EXPECT_EQ(std::hash<PhysicalSize>{}(zero), std::hash<PhysicalSize>{}(negativeZero));
}

TEST(PhysicalSize, NaNEqualsNothingAndUnitCounts) {
    using Unit = Recipe::LengthUnit;
    // As NaN differs from itself, a size holding one is not even equal to its own copy and can't
    // be found again as a key in a hashed container.
    const PhysicalSize withNaN{std::numeric_limits<double>::quiet_NaN(), 1, Unit::inches};
    EXPECT_NE(withNaN, withNaN);
    EXPECT_NE((PhysicalSize{1, 1, Unit::inches}), (PhysicalSize{1, 1, Unit::centimeters}));
}

TEST(LengthUnit, InchesPerUnitAndOrder) {
    EXPECT_EQ(allCases<Recipe::LengthUnit>(),
              (std::array{Recipe::LengthUnit::centimeters, Recipe::LengthUnit::inches}));
    EXPECT_EQ(inchesPerUnit(Recipe::LengthUnit::inches), 1.0);
    // Compared exactly, without a tolerance, so the expected value is written as the same division
    // and not as a rounded decimal.
    EXPECT_EQ(inchesPerUnit(Recipe::LengthUnit::centimeters), 1.0 / 2.54);
}

TEST(RGBColor, ConstantsAndEquality) {
    EXPECT_EQ(RGBColor::white, (RGBColor{255, 255, 255}));
    EXPECT_EQ(RGBColor::black, (RGBColor{0, 0, 0}));
    // The same three numbers in reverse, which a comparison that ignores the channel order would
    // accept.
    EXPECT_NE((RGBColor{1, 2, 3}), (RGBColor{3, 2, 1}));
}

}  // namespace
}  // namespace vandrel
