#pragma once

#include "core/file_format.h"
#include "engines/file_failure.h"
#include "engines/metadata_cleanup.h"
#include "engines/picture_metadata.h"

#include <vips/vips8>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace vandrel {

// The encoders of a redrawn picture other than WebP: libvips for JPEG
// (optimised Huffman tables, 4:2:0), PNG and TIFF (LZW), libheif for HEIC
// (x265). The ICC profile the drawing carries is written; EXIF, IPTC and XMP
// from `metadata` are attached with exiv2 (libheif for HEIC), with the
// orientation set to 1 since the pixels are upright. A DPI is written as JFIF
// density and EXIF resolution (JPEG), pHYs (PNG), XResolution in inches
// (TIFF) or EXIF resolution (HEIC). Metadata that cannot be attached is left
// out rather than failing the picture; the engine checks the DPI it reads back.
// Fails with unsupportedOutput for any other format and encodeFailed when an
// encoder does.
std::variant<std::vector<std::uint8_t>, StageFailure> encodePicture(const vips::VImage& picture, FileFormat format,
                                                                    const PictureMetadata* metadata,
                                                                    std::optional<double> dpi, double quality);

// The metadata blocks kept for a redraw, read back into exiv2's values so each
// encoder can write them its own way. A block that does not parse is left out.
PictureMetadata metadataFromBlocks(const ImageCleanUp::RedrawMetadata& blocks);

// Quality 0...1 on the encoders' scales: JPEG 1...100, HEIC 0...100.
int jpegQuality(double quality);
int heicQuality(double quality);

}  // namespace vandrel
