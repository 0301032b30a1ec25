/*
 * Holds our HEIF reading against libvips' heifload, which serves as the reference for size,
 * format, resolution, profile and pixels. Each case builds its file in memory, writes it to a
 * folder and decodes it both ways; the same bytes are then decoded from memory and once more as a
 * thumbnail. The remaining tests call decodeHeifPicture directly, with damaged bytes and with
 * limits on side and area set right at the picture's size.
 */
#include "engines/picture/heif_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/picture/picture_encoders.h"
#include "engines/picture/picture_reader.h"
#include "tests/support/picture_fixtures.h"

namespace vandrel {
namespace {

using testing::Bytes;
using Layout = testing::HeicSpec::Layout;

Bytes ourHeic(const vips::VImage& picture, std::optional<double> dpi = std::nullopt) {
    auto encoded = PictureEncoder(FileFormat::heic, std::nullopt, dpi).encode(picture, 0.8);
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(encoded));
    // If the encoder failed, std::get throws, so a test does not go on with empty bytes.
    return std::get<std::vector<std::uint8_t>>(encoded);
}

vips::VImage withProfile(vips::VImage picture, const Bytes& icc) {
    // Metadata is set on a copy, so the image the caller holds stays without the profile. libvips
    // then takes its own copy of the bytes, and icc need not outlive the call.
    picture = picture.copy();
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    return picture;
}

Bytes profileOf(const vips::VImage& picture) {
    // Asking for a missing field would throw, so its type is looked up first; a picture without a
    // profile yields empty bytes, which compare equal to those of another without one.
    if (picture.get_typeof(VIPS_META_ICC_NAME) == 0) return {};
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(picture.get_blob(VIPS_META_ICC_NAME, &length));
    return Bytes(data, data + length);
}

Bytes pixelsOf(const vips::VImage& picture) {
    std::size_t size = 0;
    // This runs whatever operations are still pending and packs the rows without padding, so two
    // pictures can be compared as plain bytes. The buffer belongs to the caller.
    void* memory = picture.write_to_memory(&size);
    Bytes pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + size);
    g_free(memory);
    return pixels;
}

void expectSamePicture(const vips::VImage& ours, const vips::VImage& heifload) {
    EXPECT_EQ(ours.width(), heifload.width());
    EXPECT_EQ(ours.height(), heifload.height());
    EXPECT_EQ(ours.bands(), heifload.bands());
    EXPECT_EQ(ours.format(), heifload.format());
    EXPECT_EQ(ours.interpretation(), heifload.interpretation());
    EXPECT_DOUBLE_EQ(ours.xres(), heifload.xres());
    EXPECT_DOUBLE_EQ(ours.yres(), heifload.yres());
    EXPECT_EQ(profileOf(ours), profileOf(heifload));
    // Compared inside EXPECT_TRUE so that a mismatch reports only that the pixels differ, without
    // printing samples.
    EXPECT_TRUE(pixelsOf(ours) == pixelsOf(heifload));
}

struct ReaderCase {
    std::string name;
    // Runs only when its case is reached. An empty result means this build could not write such a
    // file, which is accepted only with mayBeUnwritable set.
    std::function<std::optional<Bytes>()> make;
    // The size after any stored turn: a file written as 64 by 48 with orientation 6 or 7 is
    // expected as 48 by 64, while the mirroring of orientation 2 keeps the sides.
    PixelSize upright;
    // The monochrome case keeps this default as well: a grey picture is expected to come out with
    // three bands.
    int bands = 3;
    VipsBandFormat format = VIPS_FORMAT_UCHAR;
    bool hasProfile = false;
    // x265 may be built without more than 8 bits.
    bool mayBeUnwritable = false;
};

// The values are given by position, so a case that needs a later one, such as mayBeUnwritable, has
// to spell out bands, format and hasProfile before it.
std::vector<ReaderCase> readerCases() {
    return {
        {"our encoder, odd size, Display P3",
         [] { return ourHeic(withProfile(testing::textured(301, 203), testing::displayP3Profile())); },
         {301, 203},
         3,
         VIPS_FORMAT_UCHAR,
         true},
        {"our encoder, alpha", [] { return ourHeic(testing::textured(90, 60, true)); }, {90, 60}, 4},
        {"our encoder, 300 dpi in the EXIF", [] { return ourHeic(testing::textured(40, 30), 300.0); }, {40, 30}},
        {"a quarter turn stored as irot",
         [] { return testing::libheifHeic({.width = 64, .height = 48, .orientation = 6}); },
         {48, 64}},
        {"mirrored by imir",
         [] { return testing::libheifHeic({.width = 64, .height = 48, .orientation = 2}); },
         {64, 48}},
        {"transverse", [] { return testing::libheifHeic({.width = 64, .height = 48, .orientation = 7}); }, {48, 64}},
        {"monochrome",
         [] { return testing::libheifHeic({.width = 50, .height = 34, .layout = Layout::monochrome}); },
         {50, 34}},
        {"10 bits",
         [] { return testing::libheifHeic({.width = 50, .height = 34, .bitDepth = 10}); },
         {50, 34},
         3,
         VIPS_FORMAT_USHORT,
         false,
         true},
        {"10 bits with alpha and a profile",
         [] {
             return testing::libheifHeic({.width = 50,
                                          .height = 34,
                                          .layout = Layout::rgba,
                                          .bitDepth = 10,
                                          .iccProfile = testing::displayP3Profile()});
         },
         {50, 34},
         4,
         VIPS_FORMAT_USHORT,
         true,
         true},
        {"AVIF",
         [] {
             // Same container but AV1 instead of HEVC inside. It is saved under the same .heic
             // name as the others, so the extension says nothing about the coding.
             return testing::saveAs(testing::textured(61, 40), "heifsave",
                                    vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
         },
         {61, 40}},
    };
}

TEST(HeifReader, DecodesAsHeifloadDoesHoldingThePixelsOnce) {
    testing::TempFolder folder;
    for (const auto& c : readerCases()) {
        SCOPED_TRACE(c.name);
        const auto bytes = c.make();
        if (!bytes) {
            if (!c.mayBeUnwritable) ADD_FAILURE() << "no such file could be written here";
            continue;
        }
        const auto path = folder / "picture.heic";
        testing::writeFile(path, *bytes);
        // heifload's profile lives only as long as the image it loaded.
        const vips::VImage loaded = vips::VImage::heifload(path.c_str());
        // Decodes everything now and keeps it in memory, so the reference no longer depends on the
        // file, which the next case overwrites.
        const vips::VImage heifload = loaded.copy_memory();

        const auto image = OpenedImage::open(path);
        ASSERT_TRUE(image);
        const auto decoded = image->decode(0, true);
        ASSERT_TRUE(decoded);
        expectSamePicture(decoded->image, heifload);
        // Fixed expectations besides the comparison: if both decoders made the same mistake, such
        // as leaving out a turn, agreement alone would not show it.
        EXPECT_EQ(decoded->image.width(), c.upright.width);
        EXPECT_EQ(decoded->image.height(), c.upright.height);
        EXPECT_EQ(decoded->image.bands(), c.bands);
        EXPECT_EQ(decoded->image.format(), c.format);
        EXPECT_EQ(!profileOf(decoded->image).empty(), c.hasProfile);
        // Four bands alone could still mean an alpha that is opaque throughout, so its values are
        // looked at too.
        if (c.bands == 4) {
            EXPECT_TRUE(hasVisibleTransparency(decoded->image));
        }
        if (c.format == VIPS_FORMAT_USHORT) {
            EXPECT_EQ(decoded->image.interpretation(), VIPS_INTERPRETATION_RGB16);
            // A 16-bit format could merely wrap 8-bit values; a maximum above 255 shows that the
            // wider range is in use.
            EXPECT_GT(decoded->image.max(), 255);
        }

        // A picture held in memory decodes the same.
        const auto fromMemory = OpenedImage::open(*bytes);
        ASSERT_TRUE(fromMemory);
        const auto decodedFromMemory = fromMemory->decode(0, true);
        ASSERT_TRUE(decodedFromMemory);
        expectSamePicture(decodedFromMemory->image, heifload);

        // A thumbnail is shrunk from the same pixels.
        const auto thumbnail = image->decode(20, false);
        ASSERT_TRUE(thumbnail);
        EXPECT_FALSE(thumbnail->isComplete);
        // The longer side is brought to 20, whichever it is, so the check holds for upright and
        // wide pictures alike.
        EXPECT_EQ(std::max(thumbnail->image.width(), thumbnail->image.height()), 20);
    }
}

TEST(HeifReader, DamagedFilesDoNotDecode) {
    const Bytes heic = ourHeic(testing::textured(301, 203));
    // The truncated file keeps its first two thirds. The huge length lies 15 below the largest
    // signed 32-bit number, so adding an offset to it in that type would overflow. The last case
    // is the tightest: the length field takes 4 bytes, so with a payload of 1000 a NAL of 996 just
    // fits and 997, the payload less 3, is one too many.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"truncated", Bytes(heic.begin(), heic.begin() + static_cast<std::ptrdiff_t>(heic.size() * 2 / 3))},
        {"NAL length past the end", testing::withFirstNalLength(heic, 0x7FFFFFF0)},
        {"NAL length one past the end",
         testing::withFirstNalLength(heic, static_cast<std::uint32_t>(testing::mdatPayloadSize(heic) - 3))},
    };
    for (const auto& [name, damaged] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(decodeHeifPicture(damaged, maxPixelSide, maxPixelArea));
        // Its header may still read; its pixels never do.
        if (const auto image = OpenedImage::open(damaged)) {
            EXPECT_FALSE(image->decode(0, true));
        }
    }
    // The undamaged bytes decode under the same limits, so the refusals above come from the
    // damage.
    EXPECT_TRUE(decodeHeifPicture(heic, maxPixelSide, maxPixelArea));
}

TEST(HeifReader, PicturesBeyondTheLimitsDoNotDecode) {
    const Bytes heic = ourHeic(testing::textured(301, 203));
    // Both limits are inclusive: a side of 301 and an area of 61,103 pass exactly, and either one
    // lowered by 1 is enough for a refusal.
    EXPECT_TRUE(decodeHeifPicture(heic, 301, 301 * 203));
    EXPECT_FALSE(decodeHeifPicture(heic, 300, 301 * 203));
    EXPECT_FALSE(decodeHeifPicture(heic, 301, 301 * 203 - 1));
    const auto turned = testing::libheifHeic({.width = 64, .height = 48, .orientation = 6});
    ASSERT_TRUE(turned);
    // The area allowed is exactly that of the picture, so only the side of 64 can exceed its
    // limit, whether it is measured before or after the turn.
    EXPECT_FALSE(decodeHeifPicture(*turned, 63, 64 * 48));
}

}  // namespace
}  // namespace vandrel
