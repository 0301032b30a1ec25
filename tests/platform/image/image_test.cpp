/*
 * Builds small pictures from raw RGBA bytes and checks the size rules, the pixel layout and what
 * equality means. Failure shows as an empty result, which converts to false.
 */
#include "platform/image/image.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vandrel {
namespace {

std::vector<std::uint8_t> filled(std::size_t pixels, std::uint8_t value) {
    return std::vector<std::uint8_t>(pixels * Image::bytesPerPixel, value);
}

TEST(ImageTest, MakesAPictureFromExactlyWidthTimesHeightPixels) {
    std::vector<std::uint8_t> rgba = filled(6, 0);
    // Rows follow one another, four bytes to a pixel: (1 * 3 + 2) * 4 = 20 is the last pixel's red
    // byte, and 23 its alpha.
    rgba[(1 * 3 + 2) * 4 + 0] = 200;  // (2, 1) red
    rgba[(1 * 3 + 2) * 4 + 3] = 255;
    const auto image = Image::make(3, 2, rgba);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->pixels().size(), 24u);
    EXPECT_EQ(image->pixel(2, 1), (std::array<std::uint8_t, 4>{200, 0, 0, 255}));
}

TEST(ImageTest, RefusesEmptySidesWrongBuffersAndOverflowingAreas) {
    EXPECT_FALSE(Image::make(0, 2, {}));
    EXPECT_FALSE(Image::make(2, -1, {}));
    EXPECT_FALSE(Image::make(2, 2, filled(3, 0)));
    EXPECT_FALSE(Image::make(2, 2, filled(5, 0)));
    // The area is 2^80, which wraps to 0 in 64 bits and would then match the empty buffer.
    EXPECT_FALSE(Image::make(std::int64_t{1} << 40, std::int64_t{1} << 40, {}));
}

TEST(ImageTest, CopiesAreTheSamePictureButEqualPixelsAreNot) {
    const auto first = *Image::make(1, 1, filled(1, 9));
    const auto copy = first;
    const auto twin = *Image::make(1, 1, filled(1, 9));
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, twin);
    std::unordered_set<Image> set{first, copy, twin};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace vandrel
