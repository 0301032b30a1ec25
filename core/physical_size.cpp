#include "core/physical_size.h"

#include <cmath>
#include <cstdint>

namespace vandrel {

namespace {

// Converting a double outside the int64 range is undefined behaviour, so the
// range is checked on the double first. 2^63 is exact as a double.
std::optional<std::int64_t> roundedPixels(double length, double factor) {
    const double rounded = std::round(length * factor);  // halves away from zero
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(rounded) || rounded < -limit || rounded >= limit) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::optional<PixelSize> PhysicalSize::pixels(double dpi) const {
    const double factor = dpi * inchesPerUnit(unit);
    const auto pixelWidth = roundedPixels(width, factor);
    const auto pixelHeight = roundedPixels(height, factor);
    if (!pixelWidth || !pixelHeight) return std::nullopt;
    return PixelSize{*pixelWidth, *pixelHeight};
}

}  // namespace vandrel
