#pragma once

// Printed sizes and their units, as destinations state them.

#include <cstddef>
#include <functional>
#include <optional>

#include "core/hashing.h"
#include "core/pixel_size.h"
#include "core/recipe.h"

namespace vandrel {

// A printed size as a destination states it, e.g. a photo of 3.5 × 4.5 cm.
struct PhysicalSize {
    double width = 0;
    double height = 0;
    Recipe::LengthUnit unit{};

    // Every conversion of a printed size to pixels in the system uses this.
    static constexpr double defaultDPI = 300;

    // The pixel size at `dpi`, each side rounded with halves away from zero.
    // None when a side is not finite or falls outside the signed 64-bit range.
    std::optional<PixelSize> pixels(double dpi) const;

    // Lengths compare as doubles: -0.0 equals 0.0, a NaN equals nothing.
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::PhysicalSize> {
    std::size_t operator()(const vandrel::PhysicalSize& size) const {
        return vandrel::hashFields(size.width, size.height, size.unit);
    }
};
