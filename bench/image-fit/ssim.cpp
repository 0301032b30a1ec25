// vandrel-ssim A B: the mean SSIM of two pictures' luminance (Gaussian window,
// sigma 1.5), after both are scaled to 1500 pixels on the longer side. One
// measuring tool for every result the image-fit benchmark compares.

#include <vips/vips8>

#include <algorithm>
#include <cstdio>

namespace {

using vips::VImage;

VImage luminance(const char* file, int width, int height) {
    VImage picture = VImage::new_from_file(file, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    if (picture.has_alpha()) picture = picture.flatten();
    picture = picture.colourspace(VIPS_INTERPRETATION_B_W).extract_band(0).cast(VIPS_FORMAT_FLOAT);
    return picture.resize(static_cast<double>(width) / picture.width(),
                          VImage::option()->set("vscale", static_cast<double>(height) / picture.height()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || VIPS_INIT(argv[0]) != 0) {
        std::fputs("usage: vandrel-ssim A B\n", stderr);
        return 2;
    }
    try {
        const VImage header = VImage::new_from_file(argv[1]);
        const double scale = 1500.0 / std::max(header.width(), header.height());
        const int width = std::max(1, static_cast<int>(header.width() * std::min(scale, 1.0)));
        const int height = std::max(1, static_cast<int>(header.height() * std::min(scale, 1.0)));
        const VImage a = luminance(argv[1], width, height).copy_memory();
        const VImage b = luminance(argv[2], width, height).copy_memory();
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
        const VImage map = ((muA * muB * 2 + c1) * (cov * 2 + c2)) /
                           ((muA * muA + muB * muB + c1) * (varA + varB + c2));
        std::printf("%.4f\n", map.avg());
    } catch (const vips::VError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
