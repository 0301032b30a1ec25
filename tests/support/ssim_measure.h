#pragma once

// The quality measure a fit is held to, one for the image-fit benchmark and
// the fit tests: the mean SSIM of two pictures' luminance (Gaussian window,
// sigma 1.5).

#include <vips/vips8>

namespace vandrel::measure {

// The luminance of `picture` in floats, flattened, at width x height, in memory.
inline vips::VImage luminance(vips::VImage picture, int width, int height) {
    using vips::VImage;
    if (picture.has_alpha()) picture = picture.flatten();
    picture = picture.colourspace(VIPS_INTERPRETATION_B_W).extract_band(0).cast(VIPS_FORMAT_FLOAT);
    if (picture.width() == width && picture.height() == height) return picture.copy_memory();
    return picture
        .resize(static_cast<double>(width) / picture.width(),
                VImage::option()->set("vscale", static_cast<double>(height) / picture.height()))
        .copy_memory();
}

// The mean SSIM of two luminance pictures of one size.
inline double meanSsim(const vips::VImage& a, const vips::VImage& b) {
    using vips::VImage;
    const auto blur = [](const VImage& image) {
        return image.gaussblur(1.5, VImage::option()->set("precision", VIPS_PRECISION_FLOAT));
    };
    const double c1 = (0.01 * 255) * (0.01 * 255);
    const double c2 = (0.03 * 255) * (0.03 * 255);
    const VImage muA = blur(a);
    const VImage muB = blur(b);
    const VImage varA = blur(a * a) - muA * muA;
    const VImage varB = blur(b * b) - muB * muB;
    const VImage cov = blur(a * b) - muA * muB;
    return (((muA * muB * 2 + c1) * (cov * 2 + c2)) / ((muA * muA + muB * muB + c1) * (varA + varB + c2))).avg();
}

}  // namespace vandrel::measure
