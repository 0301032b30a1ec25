// vandrel-ssim [--at-output-size] A B: the mean SSIM of two pictures'
// luminance (Gaussian window, sigma 1.5). By default both are scaled to 1500
// pixels on the longer side, one measuring tool for every result the
// image-fit benchmark compares across tools. With --at-output-size the source
// A is scaled to B's own size and B is measured as it is, pixel for pixel: the
// quality a fit delivered at the size it chose.

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using vips::VImage;

VImage luminance(const char* file, int width, int height) {
    VImage picture = VImage::new_from_file(file, VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
    if (picture.has_alpha()) picture = picture.flatten();
    picture = picture.colourspace(VIPS_INTERPRETATION_B_W).extract_band(0).cast(VIPS_FORMAT_FLOAT);
    if (picture.width() == width && picture.height() == height) return picture;
    return picture.resize(static_cast<double>(width) / picture.width(),
                          VImage::option()->set("vscale", static_cast<double>(height) / picture.height()));
}

}  // namespace

int main(int argc, char** argv) {
    const bool atOutputSize = argc == 4 && std::strcmp(argv[1], "--at-output-size") == 0;
    if ((argc != 3 && !atOutputSize) || VIPS_INIT(argv[0]) != 0) {
        std::fputs("usage: vandrel-ssim [--at-output-size] A B\n", stderr);
        return 2;
    }
    const char* first = argv[argc - 2];
    const char* second = argv[argc - 1];
    try {
        int width = 0;
        int height = 0;
        if (atOutputSize) {
            const VImage header = VImage::new_from_file(second);
            width = header.width();
            height = header.height();
        } else {
            const VImage header = VImage::new_from_file(first);
            const double scale = 1500.0 / std::max(header.width(), header.height());
            width = std::max(1, static_cast<int>(header.width() * std::min(scale, 1.0)));
            height = std::max(1, static_cast<int>(header.height() * std::min(scale, 1.0)));
        }
        const VImage a = luminance(first, width, height).copy_memory();
        const VImage b = luminance(second, width, height).copy_memory();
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
