#pragma once

// HEIF pictures (HEIC, AVIF) decoded by libheif.

#include <vips/vips8>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vandrel {

// The primary picture of a HEIF file (HEIC or AVIF), decoded by libheif with
// the file's transformations (crop, rotation, mirror) applied, in the form
// libvips' heifload gives it: 8-bit sRGB, or 16-bit RGB16 with the samples
// shifted up to fill 16 bits when the picture has more than 8 bits; alpha as
// a fourth band when the picture has an alpha channel; the file's ICC profile
// attached.
//
// The pixels stay in the buffer libheif decoded them into and exist once: the
// image frees that buffer when it closes. Nothing when the file does not
// parse, when the picture is wider or taller than `maxSide` or larger than
// `maxArea` (checked before anything is decoded; libheif's own limit, set
// just above, refuses far larger items as it reads the file), or when its
// data is truncated or the decoder fails; decoder warnings do not fail it,
// as they did not with heifload.
std::optional<vips::VImage> decodeHeifPicture(const std::string& path, std::int64_t maxSide, std::int64_t maxArea);
// The same for a file in memory, which needs to live only during the call.
std::optional<vips::VImage> decodeHeifPicture(std::span<const std::uint8_t> file, std::int64_t maxSide,
                                              std::int64_t maxArea);

}  // namespace vandrel
