#pragma once

// Our JPEG encoder over libjpeg, banded and with optimised Huffman tables.

#include "engines/formats/jpeg_segments.h"

#include <vips/vips8>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vandrel::jpeg {

struct EncodeOptions {
    int quality = 90;                          // libjpeg's scale, 1...100
    std::optional<double> dpi;                 // JFIF density; otherwise the picture's own resolution
    std::span<const std::uint8_t> iccProfile;  // written as APP2 chunks when not empty
    // EXIF, XMP and IPTC written as their segments, in the order the metadata
    // rewriter uses; each must fit one segment (fitsOneSegmentEach).
    const MetadataBlocks* metadata = nullptr;
};

// Encodes an 8-bit grey or RGB picture as a baseline JPEG (4:2:0 for colour)
// with Huffman tables optimised for the whole picture: the same pixels and
// nearly the same bytes as one libjpeg pass with optimised coding, but made
// on several threads. The picture is cut into bands of whole MCU rows; every
// band is encoded twice, once to count its symbols and once, with the tables
// built from all counts, to write them, and the bands are joined with restart
// markers. No band's coefficients are kept, so memory stays at a few rows per
// thread. The bands depend on the picture's size only: the same picture gives
// the same bytes on any machine. The picture may be a lazy libvips pipeline: each thread computes its
// own rows. Nothing when the picture is not 8-bit with 1 or 3 bands, is too
// large for JPEG, a metadata block does not fit its segment, or libjpeg or
// libvips fail.
std::optional<std::vector<std::uint8_t>> encode(const vips::VImage& picture, const EncodeOptions& options);

}  // namespace vandrel::jpeg
