#pragma once

// The metadata items of HEIF files, read and replaced at the box level without a
// picture library.

#include <cstdint>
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
