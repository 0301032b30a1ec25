#include "engines/picture/picture_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace vandrel::drawing {
namespace {

using vips::VImage;

bool isMonochrome(const VImage& picture) {
    const auto interpretation = picture.interpretation();
    return interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16;
}

bool isLab(const VImage& picture) {
    const auto interpretation = picture.interpretation();
    return interpretation == VIPS_INTERPRETATION_LAB || interpretation == VIPS_INTERPRETATION_LABQ ||
           interpretation == VIPS_INTERPRETATION_LABS;
}

VImage withoutProfile(VImage picture) {
    picture = picture.copy();
    picture.remove(VIPS_META_ICC_NAME);
    return picture;
}

// A colour in the picture's own value range, one value per colour band.
std::vector<double> backgroundFor(const VImage& picture, RGBColor colour) {
    const double range = isDeep(picture) ? 257.0 : 1.0;
    const int colourBands = picture.has_alpha() ? picture.bands() - 1 : picture.bands();
    if (colourBands < 3) {
        const double grey = 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue;
        return std::vector<double>(static_cast<std::size_t>(std::max(colourBands, 1)), grey * range);
    }
    std::vector<double> values{colour.red * range, colour.green * range, colour.blue * range};
    values.resize(static_cast<std::size_t>(colourBands), 0);
    return values;
}

// Back to the band format the picture had, rounding rather than truncating.
VImage castLike(const VImage& picture, VipsBandFormat format) {
    if (picture.format() == format) return picture;
    return picture.round(VIPS_OPERATION_ROUND_RINT).cast(format);
}

}  // namespace

ColourModel colourModel(const VImage& picture) {
    switch (picture.interpretation()) {
        case VIPS_INTERPRETATION_sRGB:
        case VIPS_INTERPRETATION_RGB:
        case VIPS_INTERPRETATION_RGB16:
        case VIPS_INTERPRETATION_scRGB: return ColourModel::rgb;
        case VIPS_INTERPRETATION_B_W:
        case VIPS_INTERPRETATION_GREY16: return ColourModel::grey;
        case VIPS_INTERPRETATION_CMYK:
        case VIPS_INTERPRETATION_LAB:
        case VIPS_INTERPRETATION_LABQ:
        case VIPS_INTERPRETATION_LABS:
        case VIPS_INTERPRETATION_XYZ:
        case VIPS_INTERPRETATION_YXY:
        case VIPS_INTERPRETATION_LCH:
        case VIPS_INTERPRETATION_CMC:
        case VIPS_INTERPRETATION_HSV: return ColourModel::other;
        default: return ColourModel::none;
    }
}

bool hasProfile(const VImage& picture) { return picture.get_typeof(VIPS_META_ICC_NAME) != 0; }

bool isDeep(const VImage& picture) {
    const auto format = picture.format();
    return format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_CHAR;
}

VImage toSRGB(const VImage& picture, bool keepSixteenBits) {
    const int depth = keepSixteenBits && isDeep(picture) ? 16 : 8;
    const auto target = depth == 16 ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
    if (isLab(picture)) {
        return picture.icc_export(VImage::option()->set("output_profile", "srgb")->set("depth", depth));
    }
    if (hasProfile(picture)) {
        try {
            return picture.icc_transform("srgb", VImage::option()->set("embedded", true)->set("depth", depth));
        } catch (const vips::VError&) {
            // A profile that does not fit the pixels (or does not parse) is
            // dropped; the pixels are then read by their colour model.
        }
    }
    if (picture.interpretation() == VIPS_INTERPRETATION_CMYK) {
        return withoutProfile(picture).icc_transform(
            "srgb", VImage::option()->set("input_profile", "cmyk")->set("depth", depth));
    }
    return withoutProfile(picture).colourspace(target);
}

VImage toEightBits(const VImage& picture) {
    if (!isDeep(picture)) return picture;
    if (isMonochrome(picture)) return picture.colourspace(VIPS_INTERPRETATION_B_W);
    if (picture.interpretation() == VIPS_INTERPRETATION_RGB16 || picture.interpretation() == VIPS_INTERPRETATION_sRGB) {
        return picture.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    return picture.cast(VIPS_FORMAT_UCHAR, VImage::option()->set("shift", true));
}

VImage rotated(const VImage& picture, Recipe::Rotation rotation) {
    switch (rotation) {
        case Recipe::Rotation::clockwise90: return picture.rot(VIPS_ANGLE_D90);
        case Recipe::Rotation::half: return picture.rot(VIPS_ANGLE_D180);
        case Recipe::Rotation::counterClockwise90: return picture.rot(VIPS_ANGLE_D270);
        case Recipe::Rotation::none: break;
    }
    return picture;
}

namespace {

// lanczos3 over the whole of a large factor weighs hundreds of pixels for
// each one it makes; below about twice the size wanted, a box filter's
// averages show nothing different in a small picture.
constexpr int previewReduceLeft = 2;

VImage resampledFrom(const VImage& picture, int width, int height, bool boxFirst) {
    if (picture.width() == width && picture.height() == height) return picture;
    const bool alpha = picture.has_alpha();
    // Colour is weighted by alpha so transparent pixels do not bleed into
    // their neighbours.
    VImage work = alpha ? picture.premultiply() : picture;
    if (boxFirst) {
        const int across = work.width() / (previewReduceLeft * width);
        const int down = work.height() / (previewReduceLeft * height);
        if (down >= 2) work = work.shrinkv(down);
        if (across >= 2) work = work.shrinkh(across);
    }
    // libvips' reduce applies the whole lanczos3 kernel at any factor; its
    // resize would first box-filter large factors, which is slower and softer.
    // libvips refuses to reduce by much more than 300 in one pass (a long
    // thin picture made into a thumbnail); such factors first shrink by a
    // whole number, leaving reduce a factor of 4 to 8.
    constexpr double largestReduce = 64;
    const auto wholeShrink = [](double factor) { return static_cast<int>(std::floor(factor / 4)); };
    if (static_cast<double>(work.height()) / height > largestReduce) {
        work = work.shrinkv(wholeShrink(static_cast<double>(work.height()) / height));
    }
    if (static_cast<double>(work.width()) / width > largestReduce) {
        work = work.shrinkh(wholeShrink(static_cast<double>(work.width()) / width));
    }
    const double horizontal = static_cast<double>(work.width()) / width;
    const double vertical = static_cast<double>(work.height()) / height;
    const auto lanczos = [] { return VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3); };
    // Rows first: the horizontal pass, the slower one per pixel, then runs
    // on fewer of them.
    if (vertical > 1) work = work.reducev(vertical, lanczos());
    if (horizontal > 1) work = work.reduceh(horizontal, lanczos());
    if (horizontal < 1 || vertical < 1) {
        // Enlarging: resize interpolates bicubically for this kernel.
        work = work.resize(static_cast<double>(width) / work.width(),
                           VImage::option()
                               ->set("vscale", static_cast<double>(height) / work.height())
                               ->set("kernel", VIPS_KERNEL_CUBIC));
    }
    if (alpha) work = work.unpremultiply();
    work = castLike(work, picture.format());
    // The resamplers round their own output size; the canvas needs the exact one.
    if (work.width() != width || work.height() != height) {
        work = work.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
    }
    return work;
}

}  // namespace

VImage resampled(const VImage& picture, int width, int height) { return resampledFrom(picture, width, height, false); }

VImage previewResampled(const VImage& picture, int width, int height) {
    return resampledFrom(picture, width, height, true);
}

VImage flattened(const VImage& picture, RGBColor background) {
    if (!picture.has_alpha()) return picture;
    const auto format = picture.format();
    const VImage flat = picture.flatten(VImage::option()
                                            ->set("background", backgroundFor(picture, background))
                                            ->set("max_alpha", isDeep(picture) ? 65535.0 : 255.0));
    return castLike(flat, format);
}

VImage placed(const VImage& picture, const ImagePlan::Placement& placement, PixelSize canvas, RGBColor background) {
    if (placement.x == 0 && placement.y == 0 && placement.width == canvas.width && placement.height == canvas.height) {
        return picture;
    }
    std::vector<double> fill = backgroundFor(picture, background);
    if (picture.has_alpha()) fill.push_back(isDeep(picture) ? 65535.0 : 255.0);
    return picture.embed(static_cast<int>(placement.x), static_cast<int>(placement.y), static_cast<int>(canvas.width),
                         static_cast<int>(canvas.height),
                         VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", fill));
}

VImage withoutSaverMetadata(const VImage& picture) {
    static constexpr std::array<std::string_view, 11> builtIn{"width",  "height",         "bands",   "format",
                                                              "coding", "interpretation", "xoffset", "yoffset",
                                                              "xres",   "yres",           "filename"};
    VImage copy = picture.copy();
    gchar** fields = vips_image_get_fields(copy.get_image());
    for (gchar** field = fields; *field != nullptr; ++field) {
        const std::string_view name(*field);
        if (name == VIPS_META_ICC_NAME || name == VIPS_META_RESOLUTION_UNIT) continue;
        if (std::find(builtIn.begin(), builtIn.end(), name) != builtIn.end()) continue;
        copy.remove(*field);
    }
    g_strfreev(fields);
    return copy;
}

}  // namespace vandrel::drawing
