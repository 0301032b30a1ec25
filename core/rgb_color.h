#pragma once

// Colours of three 8-bit channels, such as the background a flattened picture is
// painted on.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/hashing.h"

namespace vandrel {

// A colour of three 8-bit channels.
struct RGBColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    static const RGBColor white;  // the background of every untouched recipe
    static const RGBColor black;

    friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

inline constexpr RGBColor RGBColor::white{255, 255, 255};
inline constexpr RGBColor RGBColor::black{0, 0, 0};

}  // namespace vandrel

template <>
struct std::hash<vandrel::RGBColor> {
    std::size_t operator()(const vandrel::RGBColor& color) const {
        return vandrel::hashFields(color.red, color.green, color.blue);
    }
};
