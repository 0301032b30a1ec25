#pragma once

// Sizes in whole pixels and the decode limits every picture is held to.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/hashing.h"

namespace vandrel {

// A size in whole pixels, and the limits every picture is held to.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The largest picture anything here decodes, plans, draws or asks for: each
// side at most maxPixelSide, the area at most maxPixelArea. Files are checked
// against these before any full decode or allocation.
inline constexpr std::int64_t maxPixelSide = 20000;
inline constexpr std::int64_t maxPixelArea = 200000000;

// Whether both sides are at least 1 and the size is within the limits above.
constexpr bool withinPixelLimits(PixelSize size) {
    return size.width >= 1 && size.height >= 1 && size.width <= maxPixelSide && size.height <= maxPixelSide &&
           size.width * size.height <= maxPixelArea;
}

}  // namespace vandrel

template <>
struct std::hash<vandrel::PixelSize> {
    std::size_t operator()(const vandrel::PixelSize& size) const {
        return vandrel::hashFields(size.width, size.height);
    }
};
