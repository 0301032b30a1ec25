#pragma once

// The drawing steps of a redraw on libvips pictures.

#include "core/pixel_size.h"
#include "core/recipe.h"
#include "core/rgb_color.h"
#include "engines/picture/image_plan.h"

#include <vips/vips8>

namespace vandrel::drawing {

// The drawing steps of a redraw, each on libvips pictures and each lazy until
// the result is copied to memory.

// The colour model of decoded pixels: none for pictures libvips gives no
// colour meaning (multiband, Fourier and the like).
enum class ColourModel { none, rgb, grey, other };
ColourModel colourModel(const vips::VImage& picture);

// Whether the picture carries an embedded ICC profile.
bool hasProfile(const vips::VImage& picture);

// Whether the picture is 16 bits (or more) per component.
bool isDeep(const vips::VImage& picture);

// The picture in sRGB, alpha kept: through lcms2 with its embedded profile
// when it has one (CMYK without one through a standard CMYK profile, Lab by
// export), otherwise by libvips' own conversion of grey and untagged RGB.
// 16 bits per component are kept only when asked and the picture has them.
vips::VImage toSRGB(const vips::VImage& picture, bool keepSixteenBits);

// The same colours at 8 bits per component.
vips::VImage toEightBits(const vips::VImage& picture);

// Turned by a recipe's rotation; an exact copy of the pixels.
vips::VImage rotated(const vips::VImage& picture, Recipe::Rotation rotation);

// Resampled to exactly width × height on premultiplied pixels: lanczos3 to
// shrink, bicubic to enlarge. The same size gives the picture back untouched.
vips::VImage resampled(const vips::VImage& picture, int width, int height);

// The same for a picture only looked at small (a thumbnail, a check that a
// file decodes): a box filter first takes each side to about twice the size
// wanted, and lanczos3 only the rest.
vips::VImage previewResampled(const vips::VImage& picture, int width, int height);

// Transparency painted onto the background colour; the alpha band is gone.
vips::VImage flattened(const vips::VImage& picture, RGBColor background);

// The picture (already at the placement's size) on a canvas: the uncovered
// rest takes the background colour, what overflows is cut off.
vips::VImage placed(const vips::VImage& picture, const ImagePlan::Placement& placement, PixelSize canvas,
                    RGBColor background);

// The picture without the metadata fields libvips' savers would write (EXIF,
// XMP, IPTC, orientation, text chunks); the ICC profile and resolution stay.
vips::VImage withoutSaverMetadata(const vips::VImage& picture);

}  // namespace vandrel::drawing
