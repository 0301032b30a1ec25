#pragma once

// Windows bitmaps read without a picture library: their headers, and their pixels
// decoded within bounds.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vandrel::bmp {

// What the headers of a Windows bitmap declare, read without touching pixels.
struct Header {
    std::int64_t width = 0;
    std::int64_t height = 0;  // always positive; topDown tells the row order
    unsigned bitsPerPixel = 0;
    bool topDown = false;
    bool hasAlpha = false;  // a declared alpha channel (bit fields with an alpha mask)
};

std::optional<Header> readHeader(std::span<const std::uint8_t> file);

// Decoded pixels: 8-bit RGB or RGBA, rows top first, no padding.
struct Picture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    unsigned channels = 3;  // 4 when the header declares alpha
    std::vector<std::uint8_t> pixels;
};

// Decodes uncompressed, RLE4, RLE8 and bit-field bitmaps of 1, 4, 8, 16, 24
// and 32 bits. Refuses anything wider or taller than maxSide or larger than
// maxArea pixels before allocating, and any header or data that does not fit.
std::optional<Picture> decode(std::span<const std::uint8_t> file, std::int64_t maxSide, std::int64_t maxArea);

}  // namespace vandrel::bmp
