/*
 * Builds the draft in layers, each overwriting the one before: the defaults in the struct, then
 * the destination's rules, then what the recipe already asks for. The result is a plain value that
 * holds no reference to its inputs, so later changes to the recipe do not reach it.
 */
#include "bar/views/more_actions_draft.h"

#include <algorithm>

#include "rules/page_ranges.h"

namespace vandrel {
namespace {

constexpr std::int64_t largestSiteBound = 500000000;

struct SiteBounds {
    std::int64_t maximum = 1000000;
    std::int64_t minimum = 20000;
    std::int64_t betweenMaximum = 50000;
};

// Without a size range the defaults stand as they are. A range of 1 ... 200000 gives maximum
// 200000, minimum 20000 and betweenMaximum 200000. In 30000 ... 600000000 the upper bound passes
// largestSiteBound, so maximum falls back to 1000000, and betweenMaximum follows it.
SiteBounds siteBounds(const UploadRules& rules) {
    if (!rules.sizeRange) return {};
    SiteBounds bounds;
    const ClosedRange range = *rules.sizeRange;
    bounds.maximum = range.upperBound() <= largestSiteBound ? range.upperBound() : 1000000;
    bounds.minimum = range.lowerBound() >= 2 ? range.lowerBound() : 20000;
    bounds.betweenMaximum = std::min(std::max(bounds.minimum, bounds.maximum), largestSiteBound);
    return bounds;
}

}  // namespace

MoreActionsDraft MoreActionsDraft::make(const Recipe& recipe, const UploadRules& rules,
                                        std::optional<ClosedRange> offeredSize) {
    MoreActionsDraft draft;
    const SiteBounds site = siteBounds(rules);
    draft.fitLimit = site.maximum;
    draft.betweenMinimum = site.minimum;
    draft.betweenMaximum = site.betweenMaximum;
    // The recipe's own target wins over the offered one. A lower bound of 0 or 1 counts as a plain
    // upper limit: 1 ... 300000 sets only fitLimit, while 50000 ... 100000 sets only the between
    // pair, so the other keeps its value from the rules.
    if (const std::optional<ClosedRange> target = recipe.sizeTarget ? recipe.sizeTarget : offeredSize) {
        if (target->lowerBound() <= 1) {
            draft.fitLimit = target->upperBound();
        } else {
            draft.betweenMinimum = target->lowerBound();
            draft.betweenMaximum = target->upperBound();
        }
    }

    if (rules.dimensions) {
        const DimensionRule& rule = *rules.dimensions;
        if (rule.exact) draft.exact = *rule.exact;
        else if (rule.max) draft.exact = *rule.max;
        else if (rule.min) draft.exact = *rule.min;
        if (rule.physical) {
            draft.physicalWidth = rule.physical->width;
            draft.physicalHeight = rule.physical->height;
            draft.unit = rule.physical->unit;
        }
    }

    if (recipe.resize) {
        if (const auto* exact = recipe.resize->as<Recipe::Resize::Exact>()) {
            draft.exact = exact->size;
            draft.fit = exact->fit;
        } else if (const auto* physical = recipe.resize->as<Recipe::Resize::Physical>()) {
            draft.physicalWidth = physical->width;
            draft.physicalHeight = physical->height;
            draft.unit = physical->unit;
            draft.fit = physical->fit;
        } else if (const auto* longest = recipe.resize->as<Recipe::Resize::LongestSide>()) {
            draft.longestSide = longest->pixels;
        }
    }

    // Only an extract job has ranges to show; with a merge or a split the default page text stays.
    if (recipe.pdf.pages) {
        if (const auto* extract = recipe.pdf.pages->as<Recipe::PDFOptions::PageJob::Extract>()) {
            draft.pageText = PageRanges::format(extract->ranges);
        }
    }
    if (recipe.pdf.compression) draft.compression = *recipe.pdf.compression;
    return draft;
}

}  // namespace vandrel
