/*
 * Gives a cheaper copy of a recipe, judged by the first file alone, or nothing as soon as one
 * condition fails.
 */
#include "bar/model/draft_recipe.h"

namespace vandrel {
namespace {

constexpr std::int64_t draftPixelThreshold = 8000000;
constexpr std::int64_t draftLongestSide = 1600;

// width × height > threshold, without a product that could overflow.
bool isLargerThanThreshold(const PixelSize& size) {
    // Also keeps a zero height out of the division below.
    if (size.width <= 0 || size.height <= 0) return false;
    // Rounding down keeps this exact: at height 3000 the quotient is 2666, so width 2667 passes
    // and 2666 doesn't.
    return size.width > draftPixelThreshold / size.height;
}

}  // namespace

std::optional<Recipe> draftRecipe(const Recipe& recipe, const std::vector<FileFacts>& facts) {
    if (!recipe.sizeTarget || recipe.resize || facts.empty()) return std::nullopt;
    const FileFacts& first = facts.front();
    if (!first.format || !isImage(*first.format)) return std::nullopt;
    if (recipe.format.value_or(*first.format) != FileFormat::webp) return std::nullopt;
    if (!first.dimensions || !isLargerThanThreshold(*first.dimensions)) return std::nullopt;
    Recipe draft = recipe;
    draft.resize = Recipe::Resize::longestSide(draftLongestSide);
    return draft;
}

}  // namespace vandrel
