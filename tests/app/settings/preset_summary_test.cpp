/*
 * Checks the one line that presetSummary makes from a PresetSettings. Format, dimensions, size and
 * clean-up each add a part when they are set, the parts are joined by a middle dot, and "No
 * changes" stands in when no part is left. The tests build settings through make() and compare
 * whole strings, so spacing, order and units are all fixed here.
 */
#include "app/settings/preset_summary.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using CleanUp = Recipe::CleanUp;
using Resize = Recipe::Resize;

// An empty optional or set means that this part isn't asked for. Settings without a parameter
// here, such as quality, keep their defaults, and tests that need them set them by hand.
PresetSettings make(std::optional<FileFormat> format, std::optional<Resize> resize, std::optional<ClosedRange> size,
                    std::set<CleanUp> cleanUp = {}) {
    PresetSettings settings;
    settings.format = format;
    settings.resize = resize;
    settings.sizeTarget = size;
    settings.cleanUp = std::move(cleanUp);
    return settings;
}

// The label goes into the failure message only, to tell which row differed.
struct SummaryCase {
    const char* label;
    PresetSettings settings;
    std::string expected;
};

TEST(PresetSummary, ReadsFormatDimensionsSizeAndCleanUpInThatOrder) {
    const Resize cm = Resize::physical(3.5, 4.5, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::crop);
    const Resize inches = Resize::physical(2, 2, Recipe::LengthUnit::inches, 300, Recipe::ExactFit::pad);
    // A lower bound of 0 or 1 reads as "under", while 200000 to 1000000 reads as a range, "200 KB
    // to 1 MB". Units are decimal: 2000000 bytes is 2 MB. The resolution of 300 and the kind of
    // fit don't appear in the text. The clean-up parts keep a fixed order whatever order they are
    // given in, and flatten adds no words.
    const std::vector<SummaryCase> cases = {
        {"passport", make(FileFormat::jpeg, cm, ClosedRange::literal(1, 50000)), "JPG · 3.5 × 4.5 cm · under 50 KB"},
        {"inches", make(FileFormat::jpeg, inches, std::nullopt), "JPG · 2 × 2 in"},
        {"web photo",
         make(FileFormat::jpeg, Resize::longestSide(1600), ClosedRange::literal(1, 500000), {CleanUp::removeLocation}),
         "JPG · longest side 1600 px · under 500 KB · no location"},
        {"pdf", make(FileFormat::pdf, std::nullopt, ClosedRange::literal(1, 2000000)), "PDF · under 2 MB"},
        {"zero lower", make(std::nullopt, std::nullopt, ClosedRange::literal(0, 50000)), "under 50 KB"},
        {"range", make(std::nullopt, std::nullopt, ClosedRange::literal(200000, 1000000)), "200 KB to 1 MB"},
        {"exact", make(FileFormat::png, Resize::exact({600, 400}, Recipe::ExactFit::fit), std::nullopt),
         "PNG · 600 × 400 px"},
        {"within", make(FileFormat::webp, Resize::fitWithin({1200, 800}), std::nullopt), "WebP · within 1200 × 800 px"},
        {"other image", make(FileFormat::otherImage, std::nullopt, std::nullopt), "Image"},
        {"heic", make(FileFormat::heic, std::nullopt, std::nullopt), "HEIC"},
        {"clean-up only",
         make(std::nullopt, std::nullopt, std::nullopt,
              {CleanUp::safeFilename, CleanUp::removeLocation, CleanUp::removeMetadata, CleanUp::flatten}),
         "no location, no metadata, safe filename"},
    };
    for (const auto& c : cases) EXPECT_EQ(presetSummary(c.settings), c.expected) << c.label;
}

// "No changes" speaks of the line, not of the preset: flattening, colour conversion, quality,
// background and PDF compression are set here and still add no part.
TEST(PresetSummary, SettingsOutsideTheLineGiveNoChanges) {
    EXPECT_EQ(presetSummary(PresetSettings{}), "No changes");
    EXPECT_EQ(presetSummary(make(std::nullopt, std::nullopt, std::nullopt, {CleanUp::flatten, CleanUp::convertToSRGB})),
              "No changes");
    PresetSettings others;
    others.quality = 0.7;
    others.background = RGBColor{0, 0, 0};
    others.pdfCompression = Recipe::PDFOptions::Compression::strong;
    EXPECT_EQ(presetSummary(others), "No changes");
}

// Lengths are doubles and can be too large for an integer. 9223372036854775808 is 2 to the 63rd,
// one more than a signed 64-bit integer holds, so casting it to check for a whole number would be
// undefined. Whole values print without decimals (-3), others keep theirs (2.25).
TEST(PresetSummary, HugeOrOddLengthsArePrintedWithoutACast) {
    const auto physical = [](double width, double height) {
        return make(std::nullopt,
                    Resize::physical(width, height, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::crop),
                    std::nullopt);
    };
    EXPECT_EQ(presetSummary(physical(1e300, 2)), "1e+300 × 2 cm");
    EXPECT_EQ(presetSummary(physical(9223372036854775808.0, 0.1)), "9223372036854775808 × 0.1 cm");
    EXPECT_EQ(presetSummary(physical(-3, 2.25)), "-3 × 2.25 cm");
}

}  // namespace
}  // namespace vandrel
