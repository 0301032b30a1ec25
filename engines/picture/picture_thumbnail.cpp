/*
 * Decodes a picture at preview size, brings it to four 8-bit sRGB bands and copies the pixels into
 * an Image. A failed step gives an empty result, and libvips errors from the conversion or the
 * pixel write are caught and end the same way.
 */
#include "engines/picture/picture_thumbnail.h"

#include <glib.h>

#include <cstring>
#include <memory>

#include "engines/picture/picture_reader.h"

namespace vandrel {
namespace {

vips::VImage asSRGBWithAlpha(vips::VImage picture) {
    if (picture.interpretation() != VIPS_INTERPRETATION_sRGB || picture.format() != VIPS_FORMAT_UCHAR) {
        picture = picture.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    if (picture.format() != VIPS_FORMAT_UCHAR) picture = picture.cast(VIPS_FORMAT_UCHAR);
    if (picture.bands() == 3) picture = picture.bandjoin_const({255});
    // Bands past the fourth are dropped, since the caller accepts exactly four.
    if (picture.bands() > 4) picture = picture.extract_band(0, vips::VImage::option()->set("n", 4));
    return picture;
}

}  // namespace

std::optional<Image> shrinkPicture(const std::filesystem::path& file, int side) {
    if (side <= 0) return std::nullopt;
    const auto opened = OpenedImage::open(file);
    if (!opened) return std::nullopt;
    const auto decoded = opened->decode(side, false, OpenedImage::Shrinking::preview);
    if (!decoded) return std::nullopt;
    try {
        const vips::VImage picture = asSRGBWithAlpha(decoded->image);
        if (picture.bands() != 4 || picture.width() > side || picture.height() > side) return std::nullopt;
        std::size_t length = 0;
        // libvips evaluates lazily, so pixel errors can first surface here, inside the try. The
        // buffer is GLib memory and needs g_free, which the unique_ptr also runs if the vector's
        // allocation throws.
        std::unique_ptr<void, decltype(&g_free)> memory(picture.write_to_memory(&length), &g_free);
        if (!memory) return std::nullopt;
        std::vector<std::uint8_t> rgba(length);
        std::memcpy(rgba.data(), memory.get(), length);
        return Image::make(picture.width(), picture.height(), std::move(rgba));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

}  // namespace vandrel
