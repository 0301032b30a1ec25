#pragma once

// The pixel and printed size rules a destination states.

#include <optional>

#include "core/physical_size.h"
#include "core/pixel_size.h"

namespace vandrel {

// Pixel or printed size rules of a destination; an absent field states no rule.
struct DimensionRule {
    std::optional<PixelSize> min{};          // smallest width and smallest height, each side on its own
    std::optional<PixelSize> max{};          // largest width and largest height, each side on its own
    std::optional<PixelSize> exact{};        // the pixel size a file must have
    std::optional<PhysicalSize> physical{};  // the printed size, met at PhysicalSize::defaultDPI

    friend bool operator==(const DimensionRule&, const DimensionRule&) = default;
};

}  // namespace vandrel
