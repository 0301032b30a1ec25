/*
 * Runs draftRecipe over a table of recipes and file facts, checking both whether a draft comes
 * back and what it holds. webpFit and picture build the usual input, and the named variants each
 * change one part of it, so a wrong answer points at one condition.
 */
#include "bar/model/draft_recipe.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

FileFacts picture(FileFormat format, std::int64_t width, std::int64_t height) {
    FileFacts facts = FileFacts::sizeOnly(5000000);
    facts.format = format;
    facts.dimensions = PixelSize{width, height};
    return facts;
}

Recipe webpFit() {
    Recipe recipe;
    recipe.format = FileFormat::webp;
    recipe.sizeTarget = ClosedRange::literal(1, 500000);
    return recipe;
}

TEST(DraftRecipeTest, OnlyAWebPFitOfAPictureOverEightMillionPixelsGetsADraft) {
    struct Case {
        const char* what;
        Recipe recipe;
        std::vector<FileFacts> facts;
        bool drafts;
    };
    Recipe resized = webpFit();
    resized.resize = Recipe::Resize::fitWithin({3000, 3000});
    Recipe noTarget = webpFit();
    noTarget.sizeTarget.reset();
    Recipe jpeg = webpFit();
    jpeg.format = FileFormat::jpeg;
    // With no output format set, the first file's own format decides: 4001 by 2000 gets a draft as
    // WebP and none as PNG.
    Recipe keepFormat = webpFit();
    keepFormat.format.reset();
    FileFacts unknownSize = picture(FileFormat::png, 0, 0);
    unknownSize.dimensions.reset();
    // 25,000,000 pixels, far over the limit, so only the format can refuse this one and
    // unknownFormat.
    FileFacts pdf = picture(FileFormat::pdf, 5000, 5000);
    FileFacts unknownFormat = picture(FileFormat::png, 5000, 5000);
    unknownFormat.format.reset();

    // The limit is exclusive: 4000 × 2000 = 8,000,000 gets no draft, 4001 × 2000 = 8,002,000 does.
    // Two sides of INT64_MAX overflow a plain 64-bit product, and -5000 × -5000 gives a positive
    // 25,000,000, so the bare product cannot answer either case.
    const Case cases[] = {
        {"exactly 8000000 pixels", webpFit(), {picture(FileFormat::png, 4000, 2000)}, false},
        {"one pixel column more", webpFit(), {picture(FileFormat::png, 4001, 2000)}, true},
        {"tall picture", webpFit(), {picture(FileFormat::heic, 2000, 4001)}, true},
        {"resize already set", resized, {picture(FileFormat::png, 4001, 2000)}, false},
        {"no size target", noTarget, {picture(FileFormat::png, 4001, 2000)}, false},
        {"output JPEG", jpeg, {picture(FileFormat::png, 4001, 2000)}, false},
        {"own format WebP", keepFormat, {picture(FileFormat::webp, 4001, 2000)}, true},
        {"own format PNG", keepFormat, {picture(FileFormat::png, 4001, 2000)}, false},
        {"first file a PDF", webpFit(), {pdf, picture(FileFormat::png, 4001, 2000)}, false},
        {"first format unknown", webpFit(), {unknownFormat}, false},
        {"pixel size unknown", webpFit(), {unknownSize}, false},
        {"no files", webpFit(), {}, false},
        {"only the first file counts",
         webpFit(),
         {picture(FileFormat::png, 10, 10), picture(FileFormat::png, 9000, 9000)},
         false},
        {"huge sides do not overflow", webpFit(), {picture(FileFormat::png, INT64_MAX, INT64_MAX)}, true},
        {"negative sides", webpFit(), {picture(FileFormat::png, -5000, -5000)}, false},
    };
    for (const Case& c : cases) {
        const auto draft = draftRecipe(c.recipe, c.facts);
        ASSERT_EQ(draft.has_value(), c.drafts) << c.what;
        if (!draft) continue;
        // Starting from the case's own recipe puts its format, even an unset one, and its size
        // target into the comparison: a draft may differ only in its resize.
        Recipe expected = c.recipe;
        expected.resize = Recipe::Resize::longestSide(1600);
        EXPECT_EQ(*draft, expected) << c.what;
    }
}

}  // namespace
}  // namespace vandrel
