#pragma once

// Removing a picture's location or all its metadata: losslessly where the format
// allows, otherwise by choosing what a redraw carries.

#include <vips/vips8>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/file_facts.h"
#include "core/file_format.h"
#include "core/recipe.h"
#include "engines/picture/picture_reader.h"

namespace vandrel::ImageCleanUp {

// keep when neither clean-up step applies, removeAll for removeMetadata,
// otherwise removeLocation.
enum class Policy { keep, removeLocation, removeAll };

// Whether the clean-up can be met by rewriting the metadata of a JPEG or HEIC
// around its unchanged compressed pixels.
bool canStripLosslessly(const Recipe& recipe, const FileFacts& facts, const OpenedImage& image,
                        FileFormat outputFormat);

// The file rewritten with its metadata cleaned and its compressed pixels
// untouched, proven by reading it back; nothing when that cannot be done, and
// the caller redraws instead.
std::optional<std::vector<std::uint8_t>> strip(const OpenedImage& image, Policy policy);

// Metadata blocks to write with a redrawn picture.
struct RedrawMetadata {
    std::optional<std::vector<std::uint8_t>> exif;  // a TIFF structure, without the "Exif\0\0" signature
    std::optional<std::string> xmp;                 // an XMP packet
    std::optional<std::vector<std::uint8_t>> iptc;  // a Photoshop image-resource block holding IPTC
};

// The source's metadata minus what must go: with `removeLocation` every GPS
// value and location field; with `redrawn` the pixel dimensions, the
// thumbnail and the tags about the old pixel layout, and the orientation set
// to 1 (the redrawn picture is upright). Nothing when the source has none.
std::optional<RedrawMetadata> metadataForRedraw(const OpenedImage& image, bool removeLocation, bool redrawn);

// Puts exactly these blocks on a picture about to be saved with libvips,
// dropping whatever metadata it carried (none at all when `metadata` is null).
vips::VImage attachMetadata(const vips::VImage& picture, const RedrawMetadata* metadata);

// Accepts stripped bytes only when they read back as the same picture (format,
// stored size, orientation, profile), show no location (and, for removeAll,
// no metadata) and hold none of the removed texts anywhere.
bool verifyStrip(const std::vector<std::uint8_t>& bytes, const OpenedImage& source, Policy policy);

// Texts longer than 5 characters that the removed values held: witnesses
// searched for in the stripped bytes.
std::set<std::string> removedTexts(const OpenedImage& source, Policy policy);

}  // namespace vandrel::ImageCleanUp
