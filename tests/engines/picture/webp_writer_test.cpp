/*
 * Checks a WebP encoder by encoding small pictures in memory and reading the bytes back with
 * libwebp's own decoder. The tests cover turning premultiplied pixels into straight ones, the side
 * limit of 16383, the quality scale from 0 to 1, and colour conversion to sRGB. A refused picture
 * comes back as a StageFailure inside the result variant, so the tests look at which alternative
 * is held. Lossy output is compared within a tolerance, and alpha is compared exactly.
 */
#include "engines/picture/webp_writer.h"

#include "tests/support/picture_fixtures.h"

#include <gtest/gtest.h>

#include <webp/decode.h>

namespace vandrel {
namespace {

using testing::pictureFrom;

// Unwraps the variant for tests that expect success. On a failure it records a test error and
// returns an empty vector, so the caller carries on with no bytes.
std::vector<std::uint8_t> encoded(const vips::VImage& picture, double quality) {
    auto result = WebPWriter::encode(picture, quality);
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(result));
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&result)) return *bytes;
    return {};
}

TEST(WebPWriterTest, UnpremultiplyRestoresStraightColour) {
    struct Case {
        std::vector<std::uint8_t> premultiplied;
        std::vector<std::uint8_t> straight;
    };
    // Each colour becomes value × 255 / alpha, rounded and capped at 255. With alpha 128, 64 gives
    // 127.5 and so 128; with alpha 2, 3 gives 382.5, which is capped at 255, and 1 gives 128.
    // Alpha 255 changes nothing, and alpha 0 clears the colour, since no division is possible.
    const std::vector<Case> cases = {
        {{128, 0, 0, 128}, {255, 0, 0, 128}},       {{64, 32, 16, 128}, {128, 64, 32, 128}},
        {{200, 100, 50, 255}, {200, 100, 50, 255}}, {{9, 9, 9, 0}, {0, 0, 0, 0}},
        {{3, 2, 1, 2}, {255, 255, 128, 2}},
    };
    for (const Case& each : cases) {
        std::vector<std::uint8_t> pixel = each.premultiplied;
        WebPWriter::unpremultiply(pixel, 1, 1, 4);
        EXPECT_EQ(pixel, each.straight);
    }
}

TEST(WebPWriterTest, UnpremultiplyLeavesRowPaddingAlone) {
    // Two rows of one pixel with four bytes of padding after each.
    std::vector<std::uint8_t> rows{128, 0, 0, 128, 7, 7, 7, 7, 64, 64, 64, 64, 7, 7, 7, 7};
    // The last argument is the row stride in bytes: 4 for the pixel and 4 of padding, so the
    // second row starts at byte 8.
    WebPWriter::unpremultiply(rows, 1, 2, 8);
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{255, 0, 0, 128, 7, 7, 7, 7, 255, 255, 255, 64, 7, 7, 7, 7}));
}

TEST(WebPWriterTest, HalfTransparentRedSurvivesAsStraightRGBA) {
    const auto picture = pictureFrom(std::vector<std::uint8_t>(16 * 16 * 4, 0), 16, 16, 4);
    // Adding constants makes libvips compute in floating point, so the cast is needed to get back
    // to 8-bit samples.
    const auto red = (picture + std::vector<double>{255, 0, 0, 128}).cast(VIPS_FORMAT_UCHAR);
    const auto bytes = encoded(red, 1.0);
    int width = 0;
    int height = 0;
    std::uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    // Row 8, column 8 of a 16-pixel-wide RGBA buffer: byte 544, well away from the edges.
    const std::size_t middle = (8 * 16 + 8) * 4;
    EXPECT_NEAR(pixels[middle], 255, 4);
    EXPECT_NEAR(pixels[middle + 1], 0, 4);
    EXPECT_EQ(pixels[middle + 3], 128);
    // The decoder allocated this buffer, so it has to go back through libwebp's own free function.
    WebPFree(pixels);
}

TEST(WebPWriterTest, SidesUpToTheFormatLimitEncode) {
    const auto picture = testing::plainPicture(16383, 100, {10, 200, 30});
    EXPECT_FALSE(encoded(picture, 0.5).empty());
}

TEST(WebPWriterTest, ASideOverTheLimitFailsBeforeAnyPixelIsRead) {
    // The header promises 16384 × 100 but the pixels cannot be decoded, so
    // only a check made before drawing reports the size.
    auto png = std::vector<std::uint8_t>();
    {
        VipsBlob* blob = nullptr;
        testing::plainPicture(16384, 100, {1, 2, 3}).pngsave_buffer(vips::VImage::option()->set("buffer", &blob));
        std::size_t length = 0;
        const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
        // Only the first half of the file is kept, which still holds the header with the size. The
        // copy must be made before the blob is released.
        png.assign(data, data + length / 2);
        vips_area_unref(VIPS_AREA(blob));
    }
    VipsBlob* blob = vips_blob_copy(png.data(), png.size());
    vips::VImage truncated;
    vips::VImage::call("pngload_buffer", vips::VImage::option()->set("buffer", blob)->set("out", &truncated));
    vips_area_unref(VIPS_AREA(blob));
    // Guards the test itself: the loader must have accepted the header, or the failure below would
    // prove nothing about the size check.
    ASSERT_EQ(truncated.width(), 16384);
    const auto result = WebPWriter::encode(truncated, 0.8);
    ASSERT_TRUE(std::holds_alternative<StageFailure>(result));
    EXPECT_EQ(std::get<StageFailure>(result).reason, FileFailureReason::tooLargeForFormat(FileFormat::webp));
    EXPECT_EQ(std::get<StageFailure>(result).reason,
              (StageFailure{FileFailureReason::tooLargeForFormat(FileFormat::webp)}.reason));
    // The height is held to the same limit as the width.
    EXPECT_TRUE(std::holds_alternative<StageFailure>(WebPWriter::encode(testing::plainPicture(100, 16384, {0}), 0.8)));
}

TEST(WebPWriterTest, QualityIsClampedToTheEncoderScale) {
    const auto picture = testing::detailedPicture(64, 48);
    EXPECT_FALSE(encoded(picture, 0).empty());
    // 7.5 is above the scale and must act as 1.0, as -1 below must act as 0. Comparing whole byte
    // vectors also relies on equal input giving equal output.
    EXPECT_EQ(encoded(picture, 7.5), encoded(picture, 1.0));
    EXPECT_EQ(encoded(picture, -1), encoded(picture, 0));
    EXPECT_LT(encoded(picture, 0.1).size(), encoded(picture, 0.9).size());
}

TEST(WebPWriterTest, DisplayP3ColoursAreConvertedToSRGB) {
    // sRGB green in Display P3 values reads (117, 251, 63) or so; the writer
    // must convert it back rather than pass the P3 numbers on.
    const auto p3 = testing::plainPicture(16, 16, {0, 255, 0}).icc_transform("p3");
    // In sRGB the red sample of this green would be 0, so a value above 60 proves the picture
    // really holds P3 numbers.
    ASSERT_GT(testing::pixelAt(p3, 0, 0)[0], 60);
    const auto bytes = encoded(p3, 1.0);
    int width = 0;
    int height = 0;
    std::uint8_t* pixels = WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height);
    ASSERT_NE(pixels, nullptr);
    // Unconverted P3 numbers would leave red near 117 and blue near 63, far outside this tolerance
    // of 8.
    EXPECT_NEAR(pixels[0], 0, 8);
    EXPECT_GE(pixels[1], 245);
    EXPECT_NEAR(pixels[2], 0, 8);
    WebPFree(pixels);
}

}  // namespace
}  // namespace vandrel
