#pragma once

// The thumbnail of a picture file.

#include <filesystem>
#include <optional>

#include "platform/image/image.h"

namespace vandrel {

// A picture shrunk on load so that its longer side is at most `side` pixels,
// upright (its orientation applied), as 8-bit sRGB with alpha. None when the
// file is not a regular file, is no picture our loaders read, lies beyond the
// decode limits, or does not decode.
std::optional<Image> shrinkPicture(const std::filesystem::path& file, int side);

}  // namespace vandrel
