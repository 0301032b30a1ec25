#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "core/hashing.h"

namespace vandrel {

// A size in whole pixels.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::PixelSize> {
    std::size_t operator()(const vandrel::PixelSize& size) const {
        return vandrel::hashFields(size.width, size.height);
    }
};
