#pragma once

// WebP output through libwebp.

#include "engines/file_failure.h"

#include <vips/vips8>

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace vandrel::WebPWriter {

// The WebP format's limit on either side; 16384 is already too large.
inline constexpr int maxSide = 16383;

// Lossy WebP bytes of a drawn picture, converted to straight 8-bit sRGB RGBA
// for libwebp's encoder (method 4, two threads). Quality 0...1 (clamped) becomes libwebp's
// factor 0...100. Fails with tooLargeForFormat(webp) before any pixel is
// touched when a side is above maxSide, and with encodeFailed otherwise. WebP
// output carries no metadata.
Outcome<std::vector<std::uint8_t>> encode(const vips::VImage& picture, double quality);

// Un-premultiplies 8-bit RGBA rows in place: c' = min(255, (c × 255 + a / 2) / a)
// for a > 0, and colour 0 where a pixel is fully transparent.
void unpremultiply(std::span<std::uint8_t> pixels, int width, int height, std::size_t bytesPerRow);

}  // namespace vandrel::WebPWriter
