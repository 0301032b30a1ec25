/*
 * Compares jpeg::encode with a plain libjpeg pass made through libvips, and checks the structure
 * of the bytes it writes. The encoder cuts tall pictures into bands joined by restart markers, so
 * the tests establish that banding changes neither the decoded pixels nor, beyond a small
 * allowance, the size. Most tests build a picture with texturedPicture, encode it through encoded,
 * then either decode it strictly or walk its segments with markers. Others cover metadata, lazy
 * input, thread limits and pictures that must be refused.
 */
#include "engines/picture/jpeg_encoder.h"

#include "engines/picture/picture_threads.h"
#include "tests/support/picture_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using vips::VImage;

// Detail at every scale: noise over a gradient, so every band has symbols of
// many lengths.
VImage texturedPicture(int width, int height, int bands) {
    // The seed depends only on the size, so the same dimensions give the same noise and a failure
    // can be repeated.
    VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 40.0)->set("seed", width + height));
    VImage xy = VImage::xyz(width, height);
    // The remainder wraps the ramp into a sawtooth with hard edges: x = 85 gives 255, x = 86 gives
    // 258 % 256 = 2.
    VImage base = (xy[0] * 3 + xy[1] * 2) % 256;
    VImage channel = (base * 0.5 + noise).cast(VIPS_FORMAT_UCHAR);
    if (bands == 1) return channel.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W));
    // The three bands are the noisy channel, its mirror image and a clean shifted ramp, so the
    // colour planes differ from each other.
    VImage picture = channel.bandjoin(channel.flip(VIPS_DIRECTION_HORIZONTAL)).bandjoin((base + 64) % 256);
    return picture.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// One libjpeg pass through libvips with the same settings: optimised
// Huffman tables, 4:2:0.
Bytes libvipsJpeg(const VImage& picture, int quality, bool optimise = true) {
    // Subsampling is forced on because libvips' automatic mode turns it off at high quality, and
    // the cases here go up to 100. Otherwise the reference would hold full-size colour planes and
    // the comparison would mean nothing.
    VipsBlob* blob = picture.jpegsave_buffer(VImage::option()
                                                 ->set("Q", quality)
                                                 ->set("optimize_coding", optimise)
                                                 ->set("subsample_mode", VIPS_FOREIGN_SUBSAMPLE_ON)
                                                 ->set("strip", true));
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
    // vips_blob_get only lends the data, so it is copied before the blob is released.
    Bytes bytes(data, data + length);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

Bytes encoded(const VImage& picture, jpeg::EncodeOptions options = {}) {
    auto bytes = jpeg::encode(picture, options);
    // EXPECT and not ASSERT, since ASSERT can't be used in a function that returns a value. After
    // a failure the caller carries on with empty bytes.
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

// Decodes strictly: any libjpeg warning (a bad restart marker, data cut
// short) fails the load.
VImage strictlyDecoded(const Bytes& bytes) {
    VipsBlob* blob = vips_blob_copy(bytes.data(), bytes.size());
    VImage out;
    VImage::call("jpegload_buffer",
                 VImage::option()->set("buffer", blob)->set("fail_on", VIPS_FAIL_ON_WARNING)->set("out", &out));
    vips_area_unref(VIPS_AREA(blob));
    // Loading is lazy, so a warning deep in the scan would only surface when pixels are read.
    // copy_memory decodes everything here and throws if the strict load fails.
    return out.copy_memory();
}

double largestDifference(const VImage& a, const VImage& b) {
    // max runs over all bands, so 0 means every sample is equal.
    return (a.cast(VIPS_FORMAT_INT) - b.cast(VIPS_FORMAT_INT)).abs().max();
}

// The markers between SOI and EOI, in order, entropy-coded bytes skipped.
std::vector<int> markers(const Bytes& bytes) {
    std::vector<int> found;
    // Starts behind the two bytes of SOI.
    std::size_t at = 2;
    while (at + 1 < bytes.size()) {
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        const int marker = bytes[at + 1];
        // FF 00 is a stuffed data byte inside the scan and FF FF is fill. Stepping one byte and
        // not two lets the second FF of a fill pair still begin a marker.
        if (marker == 0x00 || marker == 0xFF) {
            ++at;
            continue;
        }
        // EOI is recorded as well, which the restart marker test relies on when it looks at the
        // last entry.
        found.push_back(marker);
        const bool standalone = (marker >= 0xD0 && marker <= 0xD9);
        // Restart markers, SOI and EOI carry no length. Elsewhere the big-endian length counts its
        // own two bytes but not the marker: 00 10 is 16, so the walk moves on 18 bytes.
        at += standalone ? 2 : 2 + ((std::size_t{bytes[at + 2]} << 8) | bytes[at + 3]);
    }
    return found;
}

struct SameAsOnePass {
    int width;
    int height;
    int bands;
    int quality;
};

TEST(JpegEncoderTest, DecodesToTheSamePixelsAsOneLibjpegPass) {
    // Sizes fall on and off block edges: with 4:2:0 an MCU covers 16x16 pixels, so 17x33 needs 2x3
    // of them, mostly filler. The tall rows are there for banding, and 1x1 is the smallest
    // picture.
    const SameAsOnePass cases[] = {
        {1, 1, 3, 90},    {17, 33, 3, 90}, {1000, 8, 3, 75},  {300, 1200, 3, 30}, {640, 480, 3, 100},
        {641, 479, 3, 1}, {33, 17, 1, 90}, {200, 900, 1, 50}, {9, 2000, 3, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bands) + " q" +
                     std::to_string(c.quality));
        const VImage picture = texturedPicture(c.width, c.height, c.bands).copy_memory();
        const Bytes ours = encoded(picture, {c.quality, std::nullopt, {}});
        const VImage decoded = strictlyDecoded(ours);
        const VImage reference = strictlyDecoded(libvipsJpeg(picture, c.quality));
        ASSERT_EQ(decoded.width(), c.width);
        ASSERT_EQ(decoded.height(), c.height);
        ASSERT_EQ(decoded.bands(), c.bands);
        // Exactly 0 is a fair demand: entropy coding is lossless, so bands and other Huffman
        // tables may change the bytes but not the coefficients.
        EXPECT_EQ(largestDifference(decoded, reference), 0);
    }
}

// A picture too short to be cut into bands is one libjpeg pass with
// optimised tables, down to the last bit of its scan: edge blocks, grey and
// colour, every quality.
TEST(JpegEncoderTest, OneBandCodesTheScanOfOneOptimisedLibjpegPass) {
    const SameAsOnePass cases[] = {
        {1, 1, 3, 90},   {17, 33, 3, 90},  {1000, 8, 3, 75},   {641, 100, 3, 1},
        {33, 17, 1, 90}, {333, 50, 1, 50}, {257, 111, 3, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bands) + " q" +
                     std::to_string(c.quality));
        const VImage picture = texturedPicture(c.width, c.height, c.bands).copy_memory();
        const Bytes ours = encoded(picture, {c.quality, std::nullopt, {}});
        const auto segments = markers(ours);
        // 0xDD is DRI, which sets the restart interval. Its absence shows the picture was not cut,
        // without which the scans could not match bit for bit.
        ASSERT_EQ(std::count(segments.begin(), segments.end(), 0xDD), 0) << "one band only";
        const Bytes reference = testing::scanData(libvipsJpeg(picture, c.quality));
        // Guards against two empty scans passing as equal.
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(testing::scanData(ours), reference);
    }
}

TEST(JpegEncoderTest, BandsAreJoinedByRestartMarkersInSequence) {
    // 4096 rows make 256 rows of MCUs, enough for many bands.
    const Bytes tall = encoded(texturedPicture(256, 4096, 3).copy_memory());
    const auto found = markers(tall);
    std::vector<int> restarts;
    for (int marker : found) {
        if (marker >= 0xD0 && marker <= 0xD7) restarts.push_back(marker);
    }
    EXPECT_EQ(std::count(found.begin(), found.end(), 0xDD), 1);
    // Restart numbers run from D0 to D7 and start over, so more than eight are needed to see the
    // wrap: index 8 must be D0 again.
    EXPECT_GT(restarts.size(), 8u);
    for (std::size_t index = 0; index < restarts.size(); ++index) {
        EXPECT_EQ(restarts[index], 0xD0 + static_cast<int>(index % 8));
    }
    EXPECT_EQ(found.back(), 0xD9);

    // One row of MCUs is one band: nothing to join.
    const auto single = markers(encoded(texturedPicture(512, 16, 3).copy_memory()));
    EXPECT_EQ(std::count(single.begin(), single.end(), 0xDD), 0);
}

TEST(JpegEncoderTest, HuffmanTablesAreOptimisedForThePicture) {
    const VImage picture = texturedPicture(1200, 1600, 3).copy_memory();
    const auto ours = static_cast<double>(encoded(picture, {85, std::nullopt, {}}).size());
    const auto optimised = static_cast<double>(libvipsJpeg(picture, 85).size());
    const auto standard = static_cast<double>(libvipsJpeg(picture, 85, false).size());
    // Restart markers and each band's padding cost a few bytes per band.
    EXPECT_LT(ours, optimised * 1.005 + 256);
    // Beating the standard tables shows that the tables really are fitted to the picture.
    EXPECT_LT(ours, standard);
}

TEST(JpegEncoderTest, ProfileAndResolutionAreWritten) {
    Bytes profile = testing::builtInProfile("srgb");
    // Larger than one APP2 segment holds.
    profile.resize(150000, 0x5A);
    // An APP2 segment has room for 65519 profile bytes, so 150000 need at least three, and the
    // decoder must join them in order to get the same profile back.
    const Bytes bytes = encoded(texturedPicture(64, 64, 3).copy_memory(), {90, 300.0, profile});
    const VImage decoded = strictlyDecoded(bytes);
    std::size_t length = 0;
    const auto* icc = static_cast<const std::uint8_t*>(decoded.get_blob(VIPS_META_ICC_NAME, &length));
    EXPECT_EQ(Bytes(icc, icc + length), profile);
    // libvips keeps resolution in pixels per millimetre, so 25.4 turns it into DPI.
    EXPECT_NEAR(decoded.xres() * 25.4, 300.0, 0.01);

    // Without a DPI the picture's own resolution is kept.
    const VImage dense = texturedPicture(64, 64, 1).copy(VImage::option()->set("xres", 5.0)->set("yres", 5.0));
    // 5 pixels per millimetre is 127 DPI. The tolerance leaves room for JFIF storing densities as
    // whole numbers.
    EXPECT_NEAR(strictlyDecoded(encoded(dense.copy_memory())).xres(), 5.0, 0.05);
}

TEST(JpegEncoderTest, LazyPicturesEncodeLikeTheirCopyInMemory) {
    const VImage source = texturedPicture(900, 700, 3).copy_memory();
    // Nothing is computed yet: the reduced pixels come into being only while the encoder reads
    // them, so equal bytes show that the way they are fetched has no influence.
    const VImage lazy = source.reduce(2.7, 2.7, VImage::option()->set("kernel", VIPS_KERNEL_LANCZOS3))
                            .cast(VIPS_FORMAT_UCHAR);
    EXPECT_EQ(encoded(lazy), encoded(lazy.copy_memory()));
}

// Renders side by side leave each encode fewer threads; the bytes stay the same.
TEST(JpegEncoderTest, EncodesTheSameBytesWhateverTheRendersUnderWay) {
    const VImage picture = texturedPicture(640, 2048, 3).copy_memory();
    // Taken before any render is registered, as the reference for the crowded case.
    const Bytes alone = encoded(picture);
    std::vector<std::unique_ptr<RenderUnderWay>> renders;
    // hardware_concurrency may return 0 when the count is unknown; at least one render is then
    // still started.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned count = 0; count < cores; ++count) renders.push_back(std::make_unique<RenderUnderWay>());
    // Confirms that the renders really squeeze the encoder down to one thread; otherwise equal
    // bytes would prove nothing. The vector keeps them alive until after the second encode.
    ASSERT_EQ(threadsPerRender(), 1);
    EXPECT_EQ(encoded(picture), alone);
}

TEST(JpegEncoderTest, RefusesWhatBaselineJpegCannotHold) {
    const VImage rgb = texturedPicture(32, 32, 3);
    // In order: four bands, two bands, 16-bit samples, float samples, and a width of 70000, which
    // does not fit the 16-bit size field of a JPEG frame (at most 65535).
    const VImage refused[] = {
        rgb.bandjoin_const({255}),   rgb.extract_band(0).bandjoin_const({255}),       rgb.cast(VIPS_FORMAT_USHORT),
        rgb.cast(VIPS_FORMAT_FLOAT), VImage::black(70000, 1).cast(VIPS_FORMAT_UCHAR),
    };
    for (const VImage& picture : refused) {
        EXPECT_FALSE(jpeg::encode(picture, {}).has_value()) << picture.bands() << " bands";
    }
}

}  // namespace
}  // namespace vandrel
