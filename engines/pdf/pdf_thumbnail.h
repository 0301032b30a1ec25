#pragma once

// The first-page thumbnail of a PDF.

#include <filesystem>
#include <optional>

#include "platform/image/image.h"

namespace vandrel {

// The first page of a PDF drawn on opaque white into a side × side picture,
// its crop box fitted and centred with the aspect ratio kept (a landscape page
// is letterboxed), in the page's own rotation. None for anything that is not
// a regular file, a PDF that does not open or needs a password, no first page,
// or a crop box without area.
std::optional<Image> drawFirstPDFPage(const std::filesystem::path& file, int side);

}  // namespace vandrel
