#pragma once

// JPEG streams split into their marker segments and put back together, for
// lossless metadata work.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vandrel::jpeg {

// One marker segment of a JPEG stream. For SOS the entropy-coded data that
// follows the header is part of the segment, so a file is the plain
// concatenation of its segments.
struct Segment {
    std::uint8_t marker = 0;        // the byte after 0xFF
    std::size_t offset = 0;         // where the marker starts
    std::size_t size = 0;           // marker, length field, payload (and scan data for SOS)
    std::size_t payloadOffset = 0;  // after the length field
    std::size_t payloadSize = 0;    // the length field's count minus its own two bytes
};

// The primary image of a JPEG file: every segment from SOI to its EOI.
// Bytes after EOI (MPF secondary images, gain maps, trailers) are not part of it.
struct Layout {
    std::vector<Segment> segments;
    std::size_t end = 0;  // one past the EOI marker
};

// Splits the primary image into segments. Gives nothing for anything that is
// not a complete baseline, progressive or lossless JPEG stream.
std::optional<Layout> parse(std::span<const std::uint8_t> file);

// The metadata a rewrite puts in, each absent when it should not be written.
struct MetadataBlocks {
    std::optional<std::vector<std::uint8_t>> exif;  // a TIFF structure ("II*\0" or "MM\0*" first)
    std::optional<std::vector<std::uint8_t>> xmp;   // an XMP packet
    std::optional<std::vector<std::uint8_t>> iptc;  // a Photoshop image-resource block
};

// Whether each block fits one marker segment with its signature.
bool fitsOneSegmentEach(const MetadataBlocks& blocks);

// Rewrites the primary image with new metadata and the same compressed pixels:
// keeps SOI, APP0 JFIF, APP2 ICC_PROFILE, APP14 Adobe and every non-APP
// segment through EOI byte for byte; drops every other APPn, every COM and
// everything after EOI; inserts the given blocks. Gives nothing when the file
// does not parse or a block is too large for one segment.
std::optional<std::vector<std::uint8_t>> rewriteMetadata(std::span<const std::uint8_t> file,
                                                         const MetadataBlocks& blocks);

// The payload of a kept or built segment starts with one of these.
inline constexpr char exifSignature[] = "Exif\0";                       // 6 bytes with the NUL
inline constexpr char xmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // 29 bytes with the NUL
inline constexpr char photoshopSignature[] = "Photoshop 3.0";           // 14 bytes with the NUL

}  // namespace vandrel::jpeg
