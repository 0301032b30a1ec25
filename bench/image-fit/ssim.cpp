// vandrel-ssim [--at-output-size] A B: the mean SSIM of two pictures'
// luminance (Gaussian window, sigma 1.5). By default both are scaled to 1500
// pixels on the longer side, one measuring tool for every result the
// image-fit benchmark compares across tools. With --at-output-size the source
// A is scaled to B's own size and B is measured as it is, pixel for pixel: the
// quality a fit delivered at the size it chose.

#include "tests/support/ssim_measure.h"

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using vips::VImage;

VImage luminance(const char* file, int width, int height) {
    return vandrel::measure::luminance(VImage::new_from_file(file,
                                                             VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL)),
                                       width, height);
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
        std::printf("%.4f\n",
                    vandrel::measure::meanSsim(luminance(first, width, height), luminance(second, width, height)));
    } catch (const vips::VError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
