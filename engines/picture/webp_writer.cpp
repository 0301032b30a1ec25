/*
 * Encodes a picture as lossy WebP in memory. The pixels are first rounded to premultiplied 8-bit
 * RGBA, then divided by alpha again in place, because libwebp takes straight alpha. That round
 * trip fixes the colour precision: faint pixels keep fewer levels and fully transparent ones
 * become black. libvips errors and libwebp failures both come back as encodeFailed.
 */
#include "engines/picture/webp_writer.h"

#include "engines/picture/picture_drawing.h"

#include <webp/encode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vandrel::WebPWriter {
namespace {

using vips::VImage;

// The picture as premultiplied 8-bit sRGB RGBA, the form a drawing bitmap
// holds it in.
VImage premultipliedRGBA(const VImage& picture) {
    VImage rgba = drawing::toSRGB(picture, false);
    if (!rgba.has_alpha()) rgba = rgba.bandjoin_const({255});
    // Rounded before the cast, which would otherwise cut off the fraction and darken the colours
    // slightly.
    return rgba.premultiply().round(VIPS_OPERATION_ROUND_RINT).cast(VIPS_FORMAT_UCHAR);
}

float qualityFactor(double quality) {
    // Written as a negation so that NaN also gives 0. Otherwise 0.3 becomes 30, and anything above
    // 1 becomes 100.
    if (!(quality > 0)) return 0;
    return static_cast<float>(std::min(quality, 1.0) * 100);
}

}  // namespace

// Divides each colour by alpha, rounding to nearest: 64 at alpha 128 gives (16320 + 64) / 128 =
// 128. A colour above its alpha, such as 200 at 100, would give 510 and is capped at 255. Rows
// must hold at least width * 4 bytes.
void unpremultiply(std::span<std::uint8_t> pixels, int width, int height, std::size_t bytesPerRow) {
    for (int row = 0; row < height; ++row) {
        std::uint8_t* pixel = pixels.data() + static_cast<std::size_t>(row) * bytesPerRow;
        for (int column = 0; column < width; ++column, pixel += 4) {
            const unsigned alpha = pixel[3];
            for (int channel = 0; channel < 3; ++channel) {
                pixel[channel] = alpha == 0 ? 0
                                            : static_cast<std::uint8_t>(
                                                  std::min(255u, (pixel[channel] * 255u + alpha / 2) / alpha));
            }
        }
    }
}

Outcome<std::vector<std::uint8_t>> encode(const VImage& picture, double quality) {
    // Checked before the conversion, so an oversized picture costs no pixel work and gets its own
    // failure reason.
    if (picture.width() > maxSide || picture.height() > maxSide) {
        return StageFailure{FileFailureReason::tooLargeForFormat(FileFormat::webp)};
    }
    const StageFailure failed{FileFailureReason::encodeFailed()};
    const int width = picture.width();
    const int height = picture.height();
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t, decltype(&g_free)> bitmap(nullptr, g_free);
    try {
        bitmap.reset(static_cast<std::uint8_t*>(premultipliedRGBA(picture).write_to_memory(&size)));
    } catch (const vips::VError&) {
        return failed;
    }
    const std::size_t bytesPerRow = static_cast<std::size_t>(width) * 4;
    // The size matches only for four bytes per pixel; with fewer, the in-place pass would run past
    // the buffer.
    if (!bitmap || size != bytesPerRow * static_cast<std::size_t>(height)) return failed;
    unpremultiply({bitmap.get(), size}, width, height, bytesPerRow);

    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, qualityFactor(quality))) return failed;
    // Method 4, libwebp's and cwebp's default: method 3 saves little time
    // here and method 2 costs a tenth more bytes for the same quality.
    config.method = 4;
    // Analysis and coding on two threads; the bytes are the same as on one.
    config.thread_level = 1;
    WebPPicture input;
    if (!WebPPictureInit(&input)) return failed;
    input.width = width;
    input.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    input.writer = WebPMemoryWrite;
    input.custom_ptr = &writer;
    // The import copies the pixels into memory owned by `input`, and the encode is skipped if that
    // fails.
    const bool encoded = WebPPictureImportRGBA(&input, bitmap.get(), static_cast<int>(bytesPerRow)) != 0 &&
                         WebPEncode(&config, &input) != 0;
    // Frees the picture's planes only. The encoded bytes belong to `writer`, which is cleared
    // separately on both paths below.
    WebPPictureFree(&input);
    if (!encoded || writer.size == 0) {
        WebPMemoryWriterClear(&writer);
        return failed;
    }
    std::vector<std::uint8_t> result(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    return result;
}

}  // namespace vandrel::WebPWriter
