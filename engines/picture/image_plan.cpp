/*
 * Works out the geometry of a redraw without touching pixels: the canvas at scale 1, where the
 * turned picture lies on it, and the range of scales a size search may use. Making a plan applies
 * the rotation, then the resize, and yields nothing when a size is invalid or beyond the pixel
 * limits. Canvas and placement for a scale are then derived from the stored plan, and an exact or
 * physical size ignores the scale altogether.
 */
#include "engines/picture/image_plan.h"

#include "engines/picture/checked_rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vandrel {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool sideInRange(std::int64_t side) { return side >= 1 && side <= maxPixelSide; }

bool sidesInRange(PixelSize size) { return sideInRange(size.width) && sideInRange(size.height); }

// Sides are at most maxPixelSide here, so the product cannot overflow.
bool areaInRange(PixelSize size) { return size.width * size.height <= maxPixelArea; }

std::int64_t longerSide(PixelSize size) { return std::max(size.width, size.height); }

std::int64_t shorterSide(PixelSize size) { return std::min(size.width, size.height); }

// A side scaled from a valid size: at least 1, and saturated rather than
// wrapped when a caller passes a scale far outside the plan's range.
std::int64_t scaledSide(double value) {
    const auto rounded = roundToInt64(value);
    // Reached when the value does not fit: a positive one saturates, anything else, NaN included,
    // becomes 1.
    if (!rounded) return value > 0 ? std::numeric_limits<std::int64_t>::max() : 1;
    return std::max<std::int64_t>(1, *rounded);
}

// What a resize comes to: the canvas at scale 1, the fit and dpi where the recipe sets them, and
// `seed`, the largest scale the recipe's own bound allows. Infinity means the recipe sets no such
// bound.
struct Sizing {
    PixelSize base{};
    std::optional<Recipe::ExactFit> fit{};
    std::optional<double> dpi{};
    double seed = infinity;
};

std::optional<Sizing> sizeFor(PixelSize upright, PixelSize rotated, const std::optional<Recipe::Resize>& resize) {
    // No picture with a side beyond the decode limit is planned, whatever the resize.
    if (!sidesInRange(rotated)) return std::nullopt;
    if (!resize) return Sizing{rotated};
    if (const auto* exact = resize->as<Recipe::Resize::Exact>()) {
        // The sides must be checked first; the area test multiplies them and relies on their
        // limit.
        if (!sidesInRange(exact->size) || !areaInRange(exact->size)) return std::nullopt;
        return Sizing{exact->size, exact->fit};
    }
    if (const auto* physical = resize->as<Recipe::Resize::Physical>()) {
        const auto positive = [](double value) { return std::isfinite(value) && value > 0; };
        if (!positive(physical->width) || !positive(physical->height) || !positive(physical->dpi)) {
            return std::nullopt;
        }
        const double factor = inchesPerUnit(physical->unit);
        // With a factor of 1, 4 × 6 at 300 dpi gives 1200 × 1800. A size that rounds to 0 is
        // turned down by the range check below.
        const auto width = roundToInt64(physical->width * factor * physical->dpi);
        const auto height = roundToInt64(physical->height * factor * physical->dpi);
        if (!width || !height) return std::nullopt;
        const PixelSize size{*width, *height};
        if (!sidesInRange(size) || !areaInRange(size)) return std::nullopt;
        return Sizing{size, physical->fit, physical->dpi};
    }
    Sizing sizing;
    if (const auto* within = resize->as<Recipe::Resize::FitWithin>()) {
        const PixelSize box = within->size;
        if (box.width < 1 || box.height < 1) return std::nullopt;
        const double sx = static_cast<double>(box.width) / static_cast<double>(rotated.width);
        const double sy = static_cast<double>(box.height) / static_cast<double>(rotated.height);
        const double s = std::min(sx, sy);
        // A picture is only ever shrunk here: 4000 × 3000 in a 1000 × 1000 box gives s = 0.25 and
        // a base of 1000 × 750, while 800 × 600 in a 2000 × 2000 box stays as it is.
        if (s < 1) {
            // The tighter side is copied from the box and the other capped by it, so rounding
            // cannot push the base outside the box.
            if (sx <= sy) {
                sizing.base = {box.width, std::min(box.height, scaledSide(s * static_cast<double>(rotated.height)))};
            } else {
                sizing.base = {std::min(box.width, scaledSide(s * static_cast<double>(rotated.width))), box.height};
            }
        } else {
            sizing.base = rotated;
        }
        // The room left in the box: 800 × 600 in 2000 × 2000 gives min(2.5, 3.33) = 2.5, so a
        // search may enlarge it that far.
        sizing.seed = std::min(static_cast<double>(box.width) / static_cast<double>(sizing.base.width),
                               static_cast<double>(box.height) / static_cast<double>(sizing.base.height));
    } else {
        // Whatever is left is taken to be LongestSide and dereferenced without a test, so a new
        // kind of resize needs its own branch above.
        const std::int64_t n = resize->as<Recipe::Resize::LongestSide>()->pixels;
        if (n < 1) return std::nullopt;
        const std::int64_t longer = longerSide(upright);
        if (n < longer) {
            const double s = static_cast<double>(n) / static_cast<double>(longer);
            // The longer side gets exactly `n` and only the other is rounded: 3000 × 4000 with n =
            // 1000 becomes 750 × 1000.
            if (rotated.width < rotated.height) {
                sizing.base = {scaledSide(s * static_cast<double>(rotated.width)), n};
            } else {
                sizing.base = {n, scaledSide(s * static_cast<double>(rotated.height))};
            }
        } else {
            sizing.base = rotated;
        }
        sizing.seed = static_cast<double>(n) / static_cast<double>(longerSide(sizing.base));
    }
    if (!sidesInRange(sizing.base)) return std::nullopt;
    return sizing;
}

}  // namespace

// The values follow the EXIF orientation tag, where 1 means upright.
int orientationCode(Recipe::Rotation rotation) {
    switch (rotation) {
        case Recipe::Rotation::clockwise90: return 6;
        case Recipe::Rotation::half: return 3;
        case Recipe::Rotation::counterClockwise90: return 8;
        case Recipe::Rotation::none: break;
    }
    return 1;
}

std::optional<ImagePlan> ImagePlan::make(PixelSize upright, const Recipe& recipe) {
    if (upright.width < 1 || upright.height < 1) return std::nullopt;
    ImagePlan plan;
    plan.rotation = recipe.rotation;
    const bool quarterTurn = recipe.rotation == Recipe::Rotation::clockwise90 ||
                             recipe.rotation == Recipe::Rotation::counterClockwise90;
    plan.rotated = quarterTurn ? PixelSize{upright.height, upright.width} : upright;

    const auto sizing = sizeFor(upright, plan.rotated, recipe.resize);
    // The one area check for a kept, boxed or longest-side size, which `sizeFor` tests by side
    // alone.
    if (!sizing || !areaInRange(sizing->base)) return std::nullopt;
    plan.base = sizing->base;
    plan.fit = sizing->fit;
    plan.dpi = sizing->dpi;

    if (plan.fit) {
        // An exact or physical size must come out as asked, so a search has no scale to vary.
        plan.minScale = 1;
        plan.maxScale = 1;
    } else {
        const std::int64_t shorter = shorterSide(plan.base);
        // The shorter side may shrink to 16 pixels: for 750 that is a scale of 0.021. A side of 16
        // or less is not shrunk at all.
        plan.minScale = shorter >= 17 ? 16.0 / static_cast<double>(shorter) : 1.0;
        // Growth stops at the recipe's bound, at 4 times, or at a longer side of 16000, whichever
        // comes first. A longer side of 10000 without a resize allows 1.6; one of 20000 would give
        // 0.8 and is raised to 1, so the base size stays within the range.
        plan.maxScale = std::max(1.0,
                                 std::min({sizing->seed, 4.0, 16000.0 / static_cast<double>(longerSide(plan.base))}));
    }
    return plan;
}

PixelSize ImagePlan::outputSize(double scale) const {
    if (fit || scale == 1) return base;
    return {scaledSide(scale * static_cast<double>(base.width)), scaledSide(scale * static_cast<double>(base.height))};
}

ImagePlan::Placement ImagePlan::placement(double scale) const {
    if (!fit) {
        const PixelSize size = outputSize(scale);
        return {0, 0, size.width, size.height};
    }
    const double widthRatio = static_cast<double>(base.width) / static_cast<double>(rotated.width);
    const double heightRatio = static_cast<double>(base.height) / static_cast<double>(rotated.height);
    switch (*fit) {
        case Recipe::ExactFit::fit: break;
        case Recipe::ExactFit::pad: {
            // The smaller ratio keeps the whole picture visible: 4000 × 3000 on 1000 × 1000 is
            // drawn as 1000 × 750 at (0, 125).
            const double s = std::min(widthRatio, heightRatio);
            const std::int64_t w = std::min(base.width, scaledSide(s * static_cast<double>(rotated.width)));
            const std::int64_t h = std::min(base.height, scaledSide(s * static_cast<double>(rotated.height)));
            return {(base.width - w) / 2, (base.height - h) / 2, w, h};
        }
        case Recipe::ExactFit::crop: {
            // Sides are at most maxPixelSide, so s × side stays below maxPixelSide².
            const double s = std::max(widthRatio, heightRatio);
            const std::int64_t w = std::max(base.width, scaledSide(s * static_cast<double>(rotated.width)));
            const std::int64_t h = std::max(base.height, scaledSide(s * static_cast<double>(rotated.height)));
            return {-((w - base.width) / 2), -((h - base.height) / 2), w, h};
        }
    }
    // The plain exact fit fills the canvas, stretching the picture if the proportions differ.
    return {0, 0, base.width, base.height};
}

// Judges the geometry at scale 1 only; flattening and colour conversion are not considered. An
// exact size equal to the turned picture's counts as no change.
bool ImagePlan::changesPixels() const {
    return rotation != Recipe::Rotation::none || base != rotated ||
           placement(1) != Placement{0, 0, base.width, base.height};
}

}  // namespace vandrel
