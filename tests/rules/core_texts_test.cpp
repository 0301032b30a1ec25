/*
 * Fixes the exact wording shown for suggested actions, output notes and upload rules, along with
 * the symbol names for actions. Most tests are tables that pass a value to one text function and
 * compare the whole string, so any change of wording has to be made here too. Sizes and lengths
 * follow the same number rules as the byte texts, with few decimals and an en dash in ranges.
 */
#include "rules/core_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/closed_range.h"

namespace vandrel {
namespace {

using Action = Suggestion::Action;
using Names = std::vector<std::string>;

TEST(CoreTexts, ActionTitles) {
    struct Case {
        Action action;
        std::string title;
    };
    // A size range starting at 1 byte counts as having no lower limit and reads "Fit under"; from
    // 2 bytes on both ends are shown. For resizing, the way of fitting and the 300 passed to
    // physical do not appear in the title.
    const Case cases[] = {
        {Action::convert(FileFormat::webp), "Convert to WebP"},
        {Action::convert(FileFormat::otherImage), "Convert to Image"},
        {Action::convert(FileFormat::heic), "Convert to HEIC"},
        {Action::convert(FileFormat::jpeg), "Convert to JPG"},
        {Action::fitSize(ClosedRange::literal(1, 5000000)), "Fit under 5 MB"},
        {Action::fitSize(ClosedRange::literal(2, 5000000)), "Fit 2 B\u20135 MB"},
        {Action::fitSize(ClosedRange::literal(1000000, 5000000)), "Fit 1\u20135 MB"},
        {Action::resize(Recipe::Resize::exact({1200, 800}, Recipe::ExactFit::pad)), "Resize to 1200\u00d7800"},
        {Action::resize(Recipe::Resize::physical(10, 15, Recipe::LengthUnit::centimeters, 300, Recipe::ExactFit::crop)),
         "Resize to 10\u00d715 cm"},
        {Action::resize(Recipe::Resize::physical(4.25, 6, Recipe::LengthUnit::inches, 300, Recipe::ExactFit::crop)),
         "Resize to 4.25\u00d76 in"},
        {Action::resize(Recipe::Resize::fitWithin({4000, 3000})), "Fit within 4000\u00d73000"},
        {Action::resize(Recipe::Resize::longestSide(1600)), "Longest side 1600 px"},
        {Action::cleanUp(Recipe::CleanUp::removeLocation), "Remove location"},
        {Action::cleanUp(Recipe::CleanUp::removeMetadata), "Remove metadata"},
        {Action::cleanUp(Recipe::CleanUp::safeFilename), "Safe filename"},
        {Action::cleanUp(Recipe::CleanUp::flatten), "Flatten transparency"},
        {Action::cleanUp(Recipe::CleanUp::convertToSRGB), "Convert to sRGB"},
        {Action::mergeToPDF(), "Merge into PDF"},
        {Action::makeZip(), "Make one ZIP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.action), c.title);
    }
}

TEST(CoreTexts, ActionSymbols) {
    struct Case {
        Action action;
        const char* symbol;
    };
    // The symbol depends on the kind of action and not on its values, except for clean-ups, where
    // each option has its own.
    const Case cases[] = {
        {Action::convert(FileFormat::png), "arrow.triangle.2.circlepath"},
        {Action::fitSize(ClosedRange::literal(1, 10)), "arrow.down.right.and.arrow.up.left"},
        {Action::resize(Recipe::Resize::longestSide(10)), "aspectratio"},
        {Action::cleanUp(Recipe::CleanUp::removeLocation), "location.slash"},
        {Action::cleanUp(Recipe::CleanUp::removeMetadata), "eye.slash"},
        {Action::cleanUp(Recipe::CleanUp::safeFilename), "textformat"},
        {Action::cleanUp(Recipe::CleanUp::flatten), "square.2.layers.3d"},
        {Action::cleanUp(Recipe::CleanUp::convertToSRGB), "paintpalette"},
        {Action::mergeToPDF(), "doc.on.doc"},
        {Action::makeZip(), "doc.zipper"},
    };
    for (const auto& c : cases) {
        // The title labels a failure, since an action has no shorter readable form here.
        EXPECT_EQ(symbol(c.action), c.symbol) << title(c.action);
    }
}

TEST(CoreTexts, OutputNotes) {
    struct Case {
        OutputNote note;
        const char* text;
    };
    // A note may carry more than its text shows: the reduced size names only the new dimensions,
    // and scaling up names neither size. The byte count 1234567 is shortened to 1.23 MB.
    const Case cases[] = {
        {OutputNote::reducedDimensions({4000, 3000}, {2000, 1500}), "Reduced to 2000\u00d71500 to fit"},
        {OutputNote::scaledUp({10, 10}, {20, 20}), "Made larger to reach the minimum. Adds file size, not detail"},
        {OutputNote::targetNotReached(1234567), "Smallest possible is 1.23 MB"},
        {OutputNote::firstFrameOnly(12), "First frame of 12"},
        {OutputNote::transparencyFlattened(), "Transparent areas filled in"},
        {OutputNote::colorsConvertedToSRGB(), "Colours converted to sRGB"},
        {OutputNote::metadataNotCarried(), "WebP can't carry metadata"},
        {OutputNote::couldNotCompress(), "This PDF can't be made smaller"},
        {OutputNote::belowReadableQuality(), "Below readable quality"},
        {OutputNote::pagesBecameImages(), "Pages became pictures"},
        {OutputNote::bookmarksNotCarried(), "Bookmarks not carried over"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(c.note), c.text);
    }
}

// Sets only the two fields that formatNames is tested on; the rest keep their defaults. Both
// arguments are taken by value so they can be moved in.
UploadRules rulesWith(FormatRule formats, std::set<std::string> otherExtensions = {}) {
    UploadRules rules;
    rules.formats = std::move(formats);
    rules.otherExtensions = std::move(otherExtensions);
    return rules;
}

TEST(CoreTexts, FormatNamesFollowAFixedOrder) {
    // A copy, because the insert below must not touch the set of image formats itself.
    std::set<FileFormat> imagesAndPDF = allImageFormats();
    imagesAndPDF.insert(FileFormat::pdf);
    std::set<FileFormat> allButBmp = allImageFormats();
    allButBmp.erase(FileFormat::bmp);

    struct Case {
        UploadRules rules;
        Names names;
    };
    // The order of names does not depend on how the set was written: PNG and JPEG come out as JPG,
    // PNG. The full set of image formats shrinks to "Images", but with BMP missing the other eight
    // are listed one by one. ZIP is given both as a format and as an extension and still appears
    // once. Other extensions are sorted and put in upper case, including letters outside ASCII.
    const Case cases[] = {
        {rulesWith(FormatRule::only({FileFormat::png, FileFormat::jpeg})), {"JPG", "PNG"}},
        {rulesWith(FormatRule::only({FileFormat::pdf, FileFormat::zip}), {"zip"}), {"PDF", "ZIP"}},
        {rulesWith(FormatRule::only(imagesAndPDF)), {"Images", "PDF"}},
        {rulesWith(FormatRule::only(allButBmp)), {"JPG", "PNG", "WebP", "HEIC", "TIFF", "GIF", "AVIF", "Image"}},
        {rulesWith(FormatRule::any(), {"rtf", "csv"}), {"CSV", "RTF"}},
        {rulesWith(FormatRule::any()), {}},
        {rulesWith(FormatRule::only({}), {"d\u00f6c"}), {"D\u00d6C"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNames(c.rules), c.names);
    }
}

TEST(CoreTexts, DimensionRuleTexts) {
    DimensionRule minMax{.min = PixelSize{800, 600}, .max = PixelSize{4000, 3000}};
    EXPECT_EQ(text(minMax), "\u2265 800\u00d7600, \u2264 4000\u00d73000");
    // Without any limit there is no text at all, which callers can tell apart from an empty
    // string.
    EXPECT_EQ(text(DimensionRule{}), std::nullopt);

    // Every number is different, so the expected text shows which field each part came from. The
    // order is exact size, physical size, minimum, then maximum, whatever the order of the fields.
    DimensionRule all{.min = PixelSize{1, 2},
                      .max = PixelSize{3, 4},
                      .exact = PixelSize{5, 6},
                      .physical = PhysicalSize{3.5, 4.5, Recipe::LengthUnit::centimeters}};
    EXPECT_EQ(text(all), "5\u00d76, 3.5\u00d74.5 cm, \u2265 1\u00d72, \u2264 3\u00d74");
}

TEST(CoreTexts, PhysicalSizesAndLists) {
    // The unit comes first in the call but last in the text. 2.05 keeps both decimals, while 12.4
    // is above ten and becomes 12.
    EXPECT_EQ(physicalSizeText(Recipe::LengthUnit::centimeters, 2.5, 2.05), "2.5\u00d72.05 cm");
    EXPECT_EQ(physicalSizeText(Recipe::LengthUnit::inches, 3.0, 12.4), "3\u00d712 in");

    // An empty list gives an empty string. From three names on, commas separate all but the last
    // two, with no comma before "and".
    EXPECT_EQ(naturalList({}), "");
    EXPECT_EQ(naturalList({"JPG"}), "JPG");
    EXPECT_EQ(naturalList({"JPG", "PNG"}), "JPG and PNG");
    EXPECT_EQ(naturalList({"JPG", "PNG", "PDF"}), "JPG, PNG and PDF");
}

TEST(CoreTexts, AllImageFormatsLeaveOutPDFAndZip) {
    const auto& images = allImageFormats();
    // Matches the names above: eight without BMP, nine with it. otherImage belongs to the set, so
    // a rule that lacks it would not be shortened to "Images".
    EXPECT_EQ(images.size(), 9u);
    EXPECT_FALSE(images.contains(FileFormat::pdf));
    EXPECT_FALSE(images.contains(FileFormat::zip));
    EXPECT_TRUE(images.contains(FileFormat::otherImage));
}

}  // namespace
}  // namespace vandrel
