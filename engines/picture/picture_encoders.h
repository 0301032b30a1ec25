#pragma once

// The encoders of redrawn pictures, WebP aside.

#include "core/file_format.h"
#include "engines/file_failure.h"
#include "engines/formats/jpeg_segments.h"
#include "engines/picture/image_cleanup.h"
#include "engines/picture/picture_metadata.h"

#include <vips/vips8>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace vandrel {

// The encoders of a redrawn picture other than WebP: our banded libjpeg
// encoder for JPEG (optimised Huffman tables, 4:2:0), libvips for PNG and TIFF
// (LZW), libheif for HEIC (x265). The ICC profile the drawing carries is
// written; EXIF, IPTC and XMP from `metadata` are written into the JPEG's own
// segments (or attached with exiv2 when a block is too large for one segment),
// attached with exiv2 for PNG and TIFF and with libheif for HEIC, with the
// orientation set to 1 since the pixels are upright. A DPI is written as JFIF
// density and EXIF resolution (JPEG), pHYs (PNG), XResolution in inches
// (TIFF) or EXIF resolution (HEIC). Metadata that cannot be attached is left
// out rather than failing the picture; the engine checks the DPI it reads back.
// One encoder serves the many encodes of one render: what stays the same from
// one encode to the next (a JPEG's metadata segments) is made once. Fails
// with unsupportedOutput for any other format and encodeFailed when an
// encoder does.
class PictureEncoder {
public:
    PictureEncoder(FileFormat format, std::optional<PictureMetadata> metadata, std::optional<double> dpi);
    Outcome<std::vector<std::uint8_t>> encode(const vips::VImage& picture, double quality) const;

private:
    FileFormat format_;
    std::optional<PictureMetadata> metadata_;
    std::optional<double> dpi_;
    std::optional<jpeg::MetadataBlocks> jpegBlocks_;  // absent: exiv2 writes the metadata into each file
};

// The metadata blocks kept for a redraw, read back into exiv2's values so each
// encoder can write them its own way. A block that does not parse is left out.
PictureMetadata metadataFromBlocks(const ImageCleanUp::RedrawMetadata& blocks);

// Quality 0...1 on the encoders' scales: JPEG 1...100, HEIC 0...100.
int jpegQuality(double quality);
int heicQuality(double quality);

}  // namespace vandrel
