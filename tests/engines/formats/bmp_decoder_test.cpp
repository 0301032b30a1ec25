/*
 * Decodes small BMP files made in memory or read from the fuzzing corpus and checks size,
 * channels, pixel order and refusals. readHeader() only reports what the header says, while
 * decode() also applies the two limits passed to it, a largest side and a largest pixel count.
 */
#include "engines/formats/bmp_decoder.h"

#include <gtest/gtest.h>

#include "tests/support/picture_fixtures.h"

namespace vandrel {
namespace {

using testing::Bytes;

TEST(BmpDecoder, DecodesBottomUpRowsTopFirst) {
    const Bytes file = testing::bmp24(5, 3);
    const auto header = bmp::readHeader(file);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 5);
    EXPECT_EQ(header->height, 3);
    EXPECT_FALSE(header->hasAlpha);
    const auto picture = bmp::decode(file, 100, 10000);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->channels, 3u);
    // The fixture paints red = 10 x, green = 10 row (top row 0), blue 0.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Rows are packed without padding, three bytes a pixel: x = 2, y = 1 starts at (5 + 2)
            // * 3 = 21 and holds 20, 10, 0.
            const auto at = static_cast<std::size_t>((y * 5 + x) * 3);
            EXPECT_EQ(picture->pixels[at], x * 10);
            EXPECT_EQ(picture->pixels[at + 1], y * 10);
            EXPECT_EQ(picture->pixels[at + 2], 0);
        }
    }
}

TEST(BmpDecoder, DecodesEveryCommittedVariant) {
    const auto folder = std::filesystem::path(VANDREL_SOURCE_DIR) / "fuzz/bmp_decoder/corpus";
    int decoded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const Bytes file = testing::readBytes(entry.path());
        const auto picture = bmp::decode(file, 100, 10000);
        ASSERT_TRUE(picture) << entry.path();
        EXPECT_EQ(picture->width, 7) << entry.path();
        EXPECT_EQ(picture->height, 5) << entry.path();
        // The corpus holds a red-to-blue gradient: the top row is red, the bottom one blue.
        if (entry.path().filename() != "mono.bmp") {
            EXPECT_GT(picture->pixels[0], picture->pixels[2]) << entry.path();
        }
        ++decoded;
    }
    // Without a lower bound, an empty folder would pass because the loop checks nothing.
    EXPECT_GE(decoded, 6);
}

TEST(BmpDecoder, RefusesLimitsAndTruncationBeforeAllocating) {
    Bytes file = testing::bmp24(40, 30);
    // The picture is 40 wide and has 40 * 30 = 1200 pixels, so each call is one below what one of
    // the limits would need.
    EXPECT_FALSE(bmp::decode(file, 39, 10000));
    EXPECT_FALSE(bmp::decode(file, 100, 1199));
    file.erase(file.end() - 10, file.end());
    EXPECT_FALSE(bmp::decode(file, 100, 10000));
    Bytes huge = testing::bmp24(1, 1);
    huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x7F;  // width 2^31 - 1
    // The header alone is accepted with this width. Refusing it is left to decode(), whose limits
    // it exceeds on both counts.
    EXPECT_TRUE(bmp::readHeader(huge));
    EXPECT_FALSE(bmp::decode(huge, 20000, 200000000));
}

}  // namespace
}  // namespace vandrel
