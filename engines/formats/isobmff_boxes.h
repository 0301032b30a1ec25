#pragma once

// The metadata items of HEIF files, read and replaced at the box level without a
// picture library.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace vandrel::isobmff {

// The metadata items of a HEIF file (HEIC, AVIF): Exif items and XMP items
// ("mime" items of type application/rdf+xml).
struct MetadataItems {
    // The Exif item's whole payload: a 4-byte big-endian offset to the TIFF
    // header, then the data (usually "Exif\0\0" and the TIFF structure).
    std::optional<std::vector<std::uint8_t>> exif;
    std::optional<std::vector<std::uint8_t>> xmp;  // the XMP packet
};

// Reads the payload of the first Exif item and of the first XMP item, for
// files whose items lie in the file itself. Nothing when the file does not parse.
std::optional<MetadataItems> readMetadataItems(std::span<const std::uint8_t> file);

// `size` bytes of a file from `offset`, or nothing when they cannot all be read.
using ReadAt = std::function<std::optional<std::vector<std::uint8_t>>(std::uint64_t offset, std::size_t size)>;

// What the piecewise reading below reads at most: the meta box, and each
// metadata item, whole; of the top level, only box headers.
constexpr std::size_t maxMetaBoxBytes = std::size_t{16} << 20;
constexpr std::size_t maxMetadataItemBytes = std::size_t{16} << 20;
constexpr std::size_t maxTopLevelBoxes = 4096;

// The same, for a file of `fileSize` bytes read piece by piece: the top-level
// box headers, the meta box and the two items' data, never the coded
// pictures. Nothing for a meta box or a metadata item beyond the limits.
std::optional<MetadataItems> readMetadataItems(std::uint64_t fileSize, const ReadAt& read);

// Rebuilds a HEIF file with new metadata: every image item keeps its coded
// data byte for byte; the first Exif item and the first XMP item take the
// given payloads (an absent payload removes the item); every other metadata
// item is removed; iinf, iloc and iref are rewritten to match. The output is
// ftyp, meta and one mdat holding only the items' data, so no byte of a
// removed item survives anywhere. Gives nothing for a file this cannot
// rewrite safely (boxes it does not know at top level, external or derived
// item data, metadata stored inside the meta box, a result over 4 GiB) and
// for a payload the file has no item of its kind to carry: a rewrite that
// succeeds reads back with exactly the given payloads.
std::optional<std::vector<std::uint8_t>> replaceMetadataItems(std::span<const std::uint8_t> file,
                                                              const MetadataItems& replacement);

}  // namespace vandrel::isobmff
