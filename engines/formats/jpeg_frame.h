#pragma once

// The frame header of a JPEG stream, read without decoding.

#include <cstdint>
#include <optional>
#include <span>

namespace vandrel::jpeg {

// What the frame header of a JPEG stream declares, read without decoding.
struct Frame {
    int precision = 0;  // bits per sample
    int width = 0;
    int height = 0;
    int components = 0;
    bool hasAdobeMarker = false;  // APP14 "Adobe": CMYK samples are stored inverted

    bool operator==(const Frame&) const = default;
};

// Nothing when the bytes are not a complete JPEG stream with a frame header.
std::optional<Frame> frameOf(std::span<const std::uint8_t> bytes);

}  // namespace vandrel::jpeg
