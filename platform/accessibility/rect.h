#pragma once

// Rectangles in screen or window space.

#include <cstddef>
#include <functional>

namespace vandrel {

// A rectangle: origin and size, in whatever space its user states.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }

    // Whether the two share any area; rectangles that only touch do not.
    bool intersects(const Rect& other) const {
        return minX() < other.maxX() && other.minX() < maxX() && minY() < other.maxY() && other.minY() < maxY();
    }
    bool contains(const Rect& other) const {
        return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
    }

    bool operator==(const Rect&) const = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::Rect> {
    std::size_t operator()(const vandrel::Rect& r) const noexcept {
        std::size_t seed = 0;
        for (double value : {r.x, r.y, r.width, r.height}) {
            seed ^= std::hash<double>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};
