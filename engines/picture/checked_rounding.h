#pragma once

// Rounding to whole numbers that never overflows.

#include <cmath>
#include <cstdint>
#include <optional>

namespace vandrel {

// Rounds to the nearest whole number, halves away from zero. Nothing when the
// value is not finite or its rounding lies outside the signed 64-bit range, so
// a size computed from a recipe or a search never converts with undefined
// behaviour.
inline std::optional<std::int64_t> roundToInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);
    // 2^63 is exactly representable; every double below it converts safely.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

}  // namespace vandrel
