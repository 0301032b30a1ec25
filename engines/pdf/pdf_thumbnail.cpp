/*
 * Draws the first page of a PDF into the middle of a white square of straight RGBA pixels. One
 * descriptor carries the file through the whole run: qpdf opens it and judges whether the page may
 * be drawn, then poppler opens it and renders. The result is copied pixel by pixel into the
 * square, and a failure at any step gives no picture.
 */
#include "engines/pdf/pdf_thumbnail.h"

#include "engines/pdf/pdf_content_scan.h"
#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_text.h"

#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace vandrel {
namespace {

// Straight RGBA from poppler's premultiplied native-endian 0xAARRGGBB words.
void copyPixel(const unsigned char* source, std::uint8_t* target) {
    // The pixel is copied into a word and taken apart by shifts, which works for either byte order
    // and needs no aligned source.
    std::uint32_t word = 0;
    std::memcpy(&word, source, sizeof word);
    const std::uint32_t alpha = word >> 24;
    const auto unpremultiply = [alpha](std::uint32_t channel) -> std::uint8_t {
        if (alpha == 0) return 0;
        // Adding half of alpha rounds to the nearest value: channel 64 at alpha 128 gives (16320 +
        // 64) / 128 = 128. The cap covers a channel greater than its alpha, which would otherwise
        // wrap around in 8 bits.
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
    };
    target[0] = unpremultiply((word >> 16) & 0xFF);
    target[1] = unpremultiply((word >> 8) & 0xFF);
    target[2] = unpremultiply(word & 0xFF);
    target[3] = static_cast<std::uint8_t>(alpha);
}

}  // namespace

std::optional<Image> drawFirstPDFPage(const std::filesystem::path& file, int side) {
    if (side <= 0) return std::nullopt;
    // Opened once, without blocking, and checked to be a regular file; poppler
    // then reads that same open file through its descriptor's path.
    RegularFile opened;
    if (openRegularFile(file, opened, {.blocking = false})) return std::nullopt;
    // This path leads to the file only while `opened` holds the descriptor, so `opened` must stay
    // alive until both libraries have opened it.
    const std::string openPath = "/proc/self/fd/" + std::to_string(opened.descriptor.get());

    const PDFOpenResult structure = openPDF(std::filesystem::path(openPath));
    // The page is judged before poppler is opened, because openPopplerDocument chooses between the
    // file and a mended copy by the warnings qpdf has gathered so far.
    if (!structure.document || !pdfPageDrawable(*structure.document, 0)) return std::nullopt;
    std::unique_ptr<poppler::document> document = openPopplerDocument(openPath, *structure.document);
    if (!document || document->is_locked() || document->pages() < 1) return std::nullopt;
    std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) return std::nullopt;

    const poppler::rectf box = page->page_rect(poppler::crop_box);
    double width = box.width();
    double height = box.height();
    // Written as !(x > 0) so that NaN is refused together with zero and negative sizes.
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const auto orientation = page->orientation();
    // Landscape and seascape are quarter turns, and the crop box is measured before rotation, so
    // its sides change places.
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) std::swap(width, height);

    // Only ever scaled down: a page smaller than the picture stays at its own
    // size (a point a pixel), centred.
    const double scale = std::min(1.0, side / std::max(width, height));
    // A page of 595 by 842 points in a square of 256 has a scale of 0.304 and becomes 181 by 256
    // pixels. The lower bound keeps a very thin page at least one pixel wide.
    const int drawnWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, side);
    const int drawnHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, side);

    poppler::page_renderer renderer;
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing |
                              poppler::page_renderer::text_hinting);
    renderer.set_paper_color(0xFFFFFFFF);
    renderer.set_image_format(poppler::image::format_argb32);
    // At 72 dots per inch a point is one pixel, so multiplying by the scale gives exactly the size
    // worked out above.
    const double resolution = 72.0 * scale;
    const poppler::image drawn = renderer.render_page(page.get(), resolution, resolution, 0, 0, drawnWidth,
                                                      drawnHeight);
    if (!drawn.is_valid() || drawn.width() < 1 || drawn.height() < 1) return std::nullopt;

    // Filling with 0xFF makes the margins opaque white, so the loop below writes the drawn area
    // alone.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(side) * side * Image::bytesPerPixel, 0xFF);
    const int usedWidth = std::min(drawn.width(), side);
    const int usedHeight = std::min(drawn.height(), side);
    // An odd remainder puts the extra pixel on the right or at the bottom: 181 in 256 leaves 37 on
    // the left and 38 on the right.
    const int left = (side - usedWidth) / 2;
    const int top = (side - usedHeight) / 2;
    const char* rows = drawn.const_data();
    for (int y = 0; y < usedHeight; ++y) {
        // Rows are found by the image's own row length, which may be more than four bytes for each
        // pixel of width.
        const auto* source = reinterpret_cast<const unsigned char*>(rows + static_cast<std::ptrdiff_t>(y) *
                                                                               drawn.bytes_per_row());
        std::uint8_t* target = rgba.data() + (static_cast<std::size_t>(top + y) * side + left) * Image::bytesPerPixel;
        for (int x = 0; x < usedWidth; ++x) copyPixel(source + x * 4, target + x * Image::bytesPerPixel);
    }
    return Image::make(side, side, std::move(rgba));
}

}  // namespace vandrel
