#pragma once

// The geometry of a redraw, planned before any pixel is decoded.

#include "core/pixel_size.h"
#include "core/recipe.h"

#include <cstdint>
#include <optional>

namespace vandrel {

// The geometry of one redraw, worked out from the upright picture and the
// recipe before any pixel is decoded: the size after the rotation, the size
// the recipe asks for at scale 1, how an exact size meets another aspect
// ratio, the resolution to write, and the scales the size search may try.
struct ImagePlan {
    // Where the rotated picture lands on the canvas, from its top-left corner;
    // x and y are negative when the picture is cropped.
    struct Placement {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    Recipe::Rotation rotation = Recipe::Rotation::none;
    PixelSize rotated{};
    PixelSize base{};
    std::optional<Recipe::ExactFit> fit{};  // exact and physical resizes only
    std::optional<double> dpi{};            // physical resizes only
    double minScale = 1;
    double maxScale = 1;

    // Every side of a plan lies in 1...maxPixelSide and every area is at most
    // maxPixelArea.
    // Nothing when the recipe's sizes cannot be met (the file fails with
    // invalidRecipe), including any picture with an upright side above maxPixelSide.
    static std::optional<ImagePlan> make(PixelSize upright, const Recipe& recipe);

    // The canvas at a scale: base, scaled only when no exact fit holds it.
    PixelSize outputSize(double scale) const;
    Placement placement(double scale) const;
    // Whether a redraw at scale 1 differs from the upright picture.
    bool changesPixels() const;

    friend bool operator==(const ImagePlan&, const ImagePlan&) = default;
};

// The orientation code that turns a picture by a recipe's rotation
// (none 1, a quarter turn clockwise 6, a half turn 3, counter-clockwise 8).
int orientationCode(Recipe::Rotation rotation);

}  // namespace vandrel
