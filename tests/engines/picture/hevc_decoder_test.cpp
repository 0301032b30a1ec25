/*
 * Compares our HEVC decoder, plugged into libheif, with the one libheif brings along, on the
 * planes as decoded and before any conversion to RGB. The decode helper walks libheif's C
 * interface from bytes to a Decoded, copying planes, colour description and errors into memory of
 * its own, so results outlive the libheif objects. Passing no decoder name leaves the choice to
 * libheif, so those calls reach our decoder only because it ranks first, which has a test of its
 * own. Further tests cover damaged data and the number of worker threads.
 */
#include "engines/picture/hevc_decoder.h"

#include <libheif/heif.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engines/picture/picture_encoders.h"
#include "engines/picture/picture_reader.h"
#include "tests/support/picture_fixtures.h"

namespace vandrel {
namespace {

using testing::Bytes;

// libheif's own HEVC decoder, as it names itself.
constexpr const char* libheifDecoderId = "libde265";

// Sizes are those of the channel, not of the picture: with 4:2:0 chroma a picture of 301 by 203
// has chroma planes of 151 by 102.
struct Plane {
    heif_channel channel;
    int width = 0;
    int height = 0;
    int depth = 0;
    Bytes samples = {};  // row after row, without padding
    bool operator==(const Plane&) const = default;
};

// A picture as the decoder handed it to libheif: its colour space, chroma,
// planes and colour description, with no conversion.
struct CodedPicture {
    heif_colorspace colorspace = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    std::vector<Plane> planes;
    // Stays all zero when the picture carries no such description, so two pictures without one
    // compare equal.
    std::array<int, 4> colour{};  // primaries, transfer, matrix, full range
    bool operator==(const CodedPicture&) const = default;
};

// Either picture is set and error is Ok, or picture is empty and error and message tell which
// libheif call gave up.
struct Decoded {
    std::optional<CodedPicture> picture;
    heif_error_code error = heif_error_Ok;
    std::string message;  // libheif's own lives only as long as the context
};

// Returns true on failure, so each libheif call can be wrapped in an if that returns the result at
// once, already filled in.
bool failed(Decoded& result, const heif_error& error) {
    if (error.code == heif_error_Ok) return false;
    result.error = error.code;
    result.message = error.message != nullptr ? error.message : "";
    return true;
}

Plane planeOf(const heif_image* image, heif_channel channel) {
    Plane plane{channel};
    plane.width = heif_image_get_width(image, channel);
    plane.height = heif_image_get_height(image, channel);
    // The range is the number of bits that carry the value, 10 in a 10-bit picture, while the call
    // used below for the row size gives the bits a sample occupies in memory, 16 for the same
    // picture.
    plane.depth = heif_image_get_bits_per_pixel_range(image, channel);
    int stride = 0;
    const std::uint8_t* data = heif_image_get_plane_readonly(image, channel, &stride);
    // Rounded up to whole bytes per sample: 16 bits give 2, so a row of 70 samples takes 140
    // bytes, and at 8 bits it takes 70.
    const auto rowBytes = static_cast<std::size_t>(plane.width) *
                          ((heif_image_get_bits_per_pixel(image, channel) + 7) / 8);
    // The stride may be longer than the row, and decoders may pad differently or leave anything in
    // the padding, so only the row's own bytes are kept for the comparison.
    for (int row = 0; row < plane.height; ++row) {
        plane.samples.insert(plane.samples.end(), data + row * stride, data + row * stride + rowBytes);
    }
    return plane;
}

// Decodes the primary picture with the decoder named (nothing: libheif's
// choice), in the colour space and chroma asked: libheif hands the decoder's
// picture out untouched when they are the stream's own (for 4:0:0, libheif
// calls the decoder's monochrome picture YCbCr with monochrome chroma).
Decoded decode(const Bytes& heic, const char* decoderId, bool strict = false,
               heif_colorspace colorspace = heif_colorspace_YCbCr, heif_chroma chroma = heif_chroma_420) {
    Decoded result;
    // Each libheif object goes into a unique_ptr as soon as it exists, so every early return
    // releases what was made so far, in the reverse order: image, options, handle, context.
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    // The context reads straight from heic, which has to stay alive and unchanged until the
    // context is freed; here the caller holds it for the whole call.
    if (failed(result, heif_context_read_from_memory_without_copy(context.get(), heic.data(), heic.size(), nullptr))) {
        return result;
    }
    heif_image_handle* rawHandle = nullptr;
    if (failed(result, heif_context_get_primary_image_handle(context.get(), &rawHandle))) return result;
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(rawHandle, heif_image_handle_release);
    std::unique_ptr<heif_decoding_options, void (*)(heif_decoding_options*)> options(heif_decoding_options_alloc(),
                                                                                     heif_decoding_options_free);
    options->decoder_id = decoderId;
    // Strict decoding makes libheif report an error where it would otherwise keep a picture and
    // attach warnings to it.
    options->strict_decoding = strict ? 1 : 0;
    heif_image* rawImage = nullptr;
    if (failed(result, heif_decode_image(handle.get(), &rawImage, colorspace, chroma, options.get()))) return result;
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(rawImage, heif_image_release);
    CodedPicture picture;
    picture.colorspace = heif_image_get_colorspace(image.get());
    picture.chroma = heif_image_get_chroma_format(image.get());
    // The fixed order lets planes be compared by index and puts luma first, which a check on the
    // front plane relies on. Channels that are absent are skipped, so a monochrome picture gives a
    // single plane.
    for (heif_channel channel : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr, heif_channel_Alpha}) {
        if (heif_image_has_channel(image.get(), channel)) picture.planes.push_back(planeOf(image.get(), channel));
    }
    heif_color_profile_nclx* nclx = nullptr;
    // A missing colour description is not a failure of the decoding, so it bypasses failed and
    // leaves the zeros in place. When there is one, libheif allocates it for the caller, who has
    // to free it.
    if (heif_image_get_nclx_color_profile(image.get(), &nclx).code == heif_error_Ok && nclx != nullptr) {
        picture.colour = {nclx->color_primaries, nclx->transfer_characteristics, nclx->matrix_coefficients,
                          nclx->full_range_flag};
        heif_nclx_color_profile_free(nclx);
    }
    // Set only after all the steps went through, so a picture that is present is complete.
    result.picture = std::move(picture);
    return result;
}

Bytes ourHeic(int width, int height, bool alpha = false) {
    auto encoded = PictureEncoder(FileFormat::heic, std::nullopt, std::nullopt)
                       .encode(testing::textured(width, height, alpha), 0.8);
    EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(encoded));
    return std::get<std::vector<std::uint8_t>>(encoded);
}

TEST(HevcDecoder, RanksAboveLibheifsOwn) {
    std::array<const heif_decoder_descriptor*, 16> descriptors{};
    const int count = heif_get_decoder_descriptors(heif_compression_HEVC, descriptors.data(),
                                                   static_cast<int>(descriptors.size()));
    // Both decoders are needed, and the check on the first descriptor must not read an entry that
    // was not filled in.
    ASSERT_GE(count, 2);
    // libheif lists decoders by falling priority, so the first entry is the one it picks when no
    // name is given.
    EXPECT_STREQ(heif_decoder_descriptor_get_id_name(descriptors[0]), hevcDecoderId);
    // The other decoder has to remain registered, since the comparison asks for it by name; the
    // loop looks for it anywhere after the first place.
    bool libheifsOwnStays = false;
    for (int i = 1; i < count; ++i) {
        libheifsOwnStays |= std::strcmp(heif_decoder_descriptor_get_id_name(descriptors[i]), libheifDecoderId) == 0;
    }
    EXPECT_TRUE(libheifsOwnStays);
}

struct SameAsLibheifCase {
    std::string name;
    std::function<std::optional<Bytes>()> make;
    // Colour space and chroma are those of the stream itself, so libheif has nothing to convert
    // and the comparison sees the decoders' own samples.
    heif_colorspace colorspace;
    heif_chroma chroma;
    int depth;
    // x265 may be built without more than 8 bits.
    bool mayBeUnwritable = false;
};

TEST(HevcDecoder, DecodesExactlyAsLibheifsOwn) {
    using Layout = testing::HeicSpec::Layout;
    const std::vector<SameAsLibheifCase> cases = {
        {"our encoder, odd size", [] { return ourHeic(301, 203); }, heif_colorspace_YCbCr, heif_chroma_420, 8},
        {"our encoder, with alpha", [] { return ourHeic(96, 64, true); }, heif_colorspace_YCbCr, heif_chroma_420, 8},
        {"our encoder, several workers", [] { return ourHeic(1280, 960); }, heif_colorspace_YCbCr, heif_chroma_420, 8},
        {"4:4:4", [] { return testing::libheifHeic({.width = 70, .height = 50, .layout = Layout::yuv444}); },
         heif_colorspace_YCbCr, heif_chroma_444, 8},
        {"monochrome", [] { return testing::libheifHeic({.width = 70, .height = 50, .layout = Layout::monochrome}); },
         heif_colorspace_YCbCr, heif_chroma_monochrome, 8},
        {"10 bits",
         [] { return testing::libheifHeic({.width = 70, .height = 50, .layout = Layout::yuv420, .bitDepth = 10}); },
         heif_colorspace_YCbCr, heif_chroma_420, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto heic = c.make();
        if (!heic) {
            if (!c.mayBeUnwritable) ADD_FAILURE() << "libheif wrote no such HEIC here";
            continue;
        }
        // Ours runs strictly, so anything libheif would only warn about counts as a failure here.
        // The reference is decoded leniently, as it only supplies the expected samples.
        const Decoded ours = decode(*heic, nullptr, true, c.colorspace, c.chroma);
        const Decoded theirs = decode(*heic, libheifDecoderId, false, c.colorspace, c.chroma);
        ASSERT_TRUE(ours.picture) << ours.message;
        ASSERT_TRUE(theirs.picture) << theirs.message;
        // The checks that follow take the front plane, which must not be done on an empty list.
        ASSERT_FALSE(ours.picture->planes.empty());
        EXPECT_EQ(ours.picture->planes.front().channel, heif_channel_Y);
        // Tied to the depth the case asks for: if the 10-bit file had been written with 8 bits,
        // both decoders would still agree and only this check would notice.
        EXPECT_EQ(ours.picture->planes.front().depth, c.depth);
        // This one comparison covers every field; the checks after it repeat the parts one by one
        // so that a failure tells which of them differs.
        EXPECT_TRUE(*ours.picture == *theirs.picture);
        EXPECT_EQ(ours.picture->colorspace, theirs.picture->colorspace);
        EXPECT_EQ(ours.picture->chroma, theirs.picture->chroma);
        EXPECT_EQ(ours.picture->colour, theirs.picture->colour);
        // The loop indexes both lists with the same counter, so unequal lengths have to end the
        // test first.
        ASSERT_EQ(ours.picture->planes.size(), theirs.picture->planes.size());
        for (std::size_t i = 0; i < ours.picture->planes.size(); ++i) {
            EXPECT_EQ(ours.picture->planes[i].depth, theirs.picture->planes[i].depth);
            EXPECT_EQ(ours.picture->planes[i].width, theirs.picture->planes[i].width);
            EXPECT_EQ(ours.picture->planes[i].height, theirs.picture->planes[i].height);
            EXPECT_EQ(ours.picture->planes[i].channel, theirs.picture->planes[i].channel);
            EXPECT_EQ(ours.picture->planes[i].samples.size(), theirs.picture->planes[i].samples.size());
            EXPECT_TRUE(ours.picture->planes[i].samples == theirs.picture->planes[i].samples);
        }
    }
}

TEST(HevcDecoder, DamagedDataFailsCleanly) {
    const Bytes heic = ourHeic(301, 203);
    // The third case exceeds the data by a single byte: the length field itself takes 4 bytes, so
    // a length of the payload less 4 would just fit and less 3 does not. The last case claims a
    // NAL with no content at all.
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"truncated", Bytes(heic.begin(), heic.begin() + static_cast<std::ptrdiff_t>(heic.size() * 2 / 3))},
        {"NAL length past the end", testing::withFirstNalLength(heic, 0x7FFFFFF0)},
        {"NAL length one past the end",
         testing::withFirstNalLength(heic, static_cast<std::uint32_t>(testing::mdatPayloadSize(heic) - 3))},
        {"empty NAL", testing::withFirstNalLength(heic, 0)},
    };
    for (const auto& [name, damaged] : cases) {
        SCOPED_TRACE(name);
        // Without strictness libheif may settle for a damaged picture with a warning, so the
        // decoder itself has to report the error for both settings to fail.
        for (bool strict : {false, true}) {
            const Decoded decoded = decode(damaged, nullptr, strict);
            EXPECT_FALSE(decoded.picture);
            EXPECT_NE(decoded.error, heif_error_Ok);
        }
        // libvips' loader goes through the same decoder.
        VipsBlob* blob = vips_blob_new(nullptr, damaged.data(), damaged.size());
        // Loading reads little more than the header, so copy_memory is needed to force the pixels
        // to be decoded. The blob was made without a free function and only borrows the bytes of
        // damaged.
        EXPECT_THROW(vips::VImage::heifload_buffer(blob).copy_memory(), vips::VError);
        // Drops the reference taken when the blob was made; the bytes stay with the vector.
        vips_area_unref(VIPS_AREA(blob));
    }
}

TEST(HevcDecoder, WorkersGrowWithThePictureUpToTheHardwareThreads) {
    EXPECT_EQ(hevcWorkerThreads(512, 512, 8), 1);  // a grid tile: libheif runs tiles side by side
    EXPECT_EQ(hevcWorkerThreads(4032, 3024, 8), 8);
    EXPECT_EQ(hevcWorkerThreads(4032, 3024, 2), 2);
    // The hardware thread count may be unknown, which the standard library reports as 0; there is
    // still one worker then, as there is for a picture without any width.
    EXPECT_EQ(hevcWorkerThreads(4032, 3024, 0), 1);
    EXPECT_EQ(hevcWorkerThreads(0, 3024, 8), 1);
    // The product of these sides would be 2 to the power of 80, beyond 64 bits, so the result must
    // not rest on a plain multiplication; the thread count remains the cap.
    EXPECT_EQ(hevcWorkerThreads(std::int64_t{1} << 40, std::int64_t{1} << 40, 16), 16);
    int previous = 1;
    // Doubles the side from 64 to 8192 in eight steps at 4:3, with 64 threads on offer so that
    // they hardly limit the result. The count may stay level but not fall, and starting from 1
    // also rules out zero workers.
    for (std::int64_t side = 64; side <= 8192; side *= 2) {
        const int workers = hevcWorkerThreads(side, side * 3 / 4, 64);
        EXPECT_GE(workers, previous);
        previous = workers;
    }
    // At 8192 by 6144 more than 8 workers are expected, so growth must not stop at the number seen
    // for the smaller picture above.
    EXPECT_GT(previous, 8);
}

}  // namespace
}  // namespace vandrel
