#include "engines/picture/picture_memory.h"

#include "tests/support/picture_fixtures.h"

#include <gtest/gtest.h>

namespace vandrel {
namespace {

using vips::VImage;

TEST(PictureMemoryTest, LargePicturesKeepPixelsAndMetadata) {
    // 2000 x 1000 RGB is over the size mapped on its own; 100 x 50 stays in the heap.
    for (const int width : {2000, 100}) {
        VImage tagged = testing::detailedPicture(width, width / 2)
                            .invert()
                            .cast(VIPS_FORMAT_UCHAR)
                            .copy(VImage::option()->set("xres", 11.8)->set("yres", 11.8));
        const auto profile = testing::builtInProfile("srgb");
        tagged.set(VIPS_META_ICC_NAME, nullptr, const_cast<std::uint8_t*>(profile.data()), profile.size());
        const VImage held = inMemory(tagged);
        EXPECT_EQ((held - tagged.copy_memory()).abs().max(), 0);
        EXPECT_EQ(held.interpretation(), tagged.interpretation());
        EXPECT_DOUBLE_EQ(held.xres(), 11.8);
        std::size_t length = 0;
        const auto* icc = static_cast<const std::uint8_t*>(held.get_blob(VIPS_META_ICC_NAME, &length));
        EXPECT_EQ(std::vector<std::uint8_t>(icc, icc + length), profile);
    }
}

TEST(PictureMemoryTest, ACopyOfASequentialLoadCanBeReadInAnyOrder) {
    VipsBlob* blob = testing::detailedPicture(2000, 1000).pngsave_buffer();
    VImage loaded;
    VImage::call("pngload_buffer",
                 VImage::option()->set("buffer", blob)->set("access", VIPS_ACCESS_SEQUENTIAL)->set("out", &loaded));
    vips_area_unref(VIPS_AREA(blob));
    ASSERT_NE(loaded.get_typeof(VIPS_META_SEQUENTIAL), 0u);
    const VImage held = inMemory(loaded);
    EXPECT_EQ(held.get_typeof(VIPS_META_SEQUENTIAL), 0u);
    // Read bottom-up, which a sequential source refuses.
    EXPECT_EQ(testing::pixelAt(held.flip(VIPS_DIRECTION_VERTICAL).copy_memory(), 0, 0), testing::pixelAt(held, 0, 999));
}

TEST(PictureMemoryTest, APictureSharingPixelsHasAHeaderOfItsOwnAndOutlivesItsSource) {
    const auto profile = testing::builtInProfile("srgb");
    VImage view;
    VImage expected;
    {
        VImage source = inMemory(testing::detailedPicture(2000, 1000).copy(VImage::option()->set("xres", 11.8)));
        source.set(VIPS_META_ICC_NAME, nullptr, const_cast<std::uint8_t*>(profile.data()), profile.size());
        expected = source.copy_memory();
        view = sharingPixels(source);
        // Read from memory, not through an operation.
        EXPECT_NE(view.get_image()->dtype, VIPS_IMAGE_PARTIAL);
        view.set("vandrel-test", 1);
        EXPECT_EQ(source.get_typeof("vandrel-test"), 0u);
    }
    EXPECT_EQ((view - expected).abs().max(), 0);
    EXPECT_EQ(view.interpretation(), expected.interpretation());
    EXPECT_DOUBLE_EQ(view.xres(), 11.8);
    std::size_t length = 0;
    const auto* icc = static_cast<const std::uint8_t*>(view.get_blob(VIPS_META_ICC_NAME, &length));
    EXPECT_EQ(std::vector<std::uint8_t>(icc, icc + length), profile);

    // A picture computed on demand is shared through libvips' own copy.
    const VImage lazy = testing::detailedPicture(64, 32);
    EXPECT_EQ((sharingPixels(lazy) - lazy).abs().max(), 0);
}

TEST(PictureMemoryTest, APictureThatFailsToComputeThrows) {
    VipsBlob* blob = testing::detailedPicture(2000, 1000).jpegsave_buffer();
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
    VipsBlob* cut = vips_blob_copy(data, length / 2);
    vips_area_unref(VIPS_AREA(blob));
    VImage truncated;
    VImage::call("jpegload_buffer", VImage::option()
                                        ->set("buffer", cut)
                                        ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                        ->set("fail_on", VIPS_FAIL_ON_TRUNCATED)
                                        ->set("out", &truncated));
    vips_area_unref(VIPS_AREA(cut));
    EXPECT_THROW(inMemory(truncated), vips::VError);
}

}  // namespace
}  // namespace vandrel
