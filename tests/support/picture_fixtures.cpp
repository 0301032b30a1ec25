/*
 * Makes picture files in memory for tests and reads back what other code did to them. HEIC files
 * come from libheif, pixels and most encodings from libvips, colour profiles from Little CMS, and
 * PNG chunks, BMP and DNG are put together byte by byte with the small put helpers. A typical path
 * draws a picture, encodes it with saveAs, and adds metadata or text to the bytes. A global test
 * environment prepares the libraries before the first test, so the libvips helpers belong inside
 * tests and not in static initialisers.
 */
#include "tests/support/picture_fixtures.h"

#include <lcms2.h>
#include <libheif/heif.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "engines/formats/jpeg_segments.h"
#include "engines/picture/picture_libraries.h"

namespace vandrel::testing {
namespace {

// Prepares the picture libraries once per test program, before its first test.
class PictureLibraries : public ::testing::Environment {
public:
    void SetUp() override {
        // Has to come first: libvips looks the blocked operation up by its class name, which is
        // registered during initialisation.
        initializePictureLibraries();
        // Fixtures only: the app never writes JPEG XL.
        vips_operation_block_set("VipsForeignSaveJxlBuffer", FALSE);
    }
};

// Registered during static initialisation, so it is in place before the tests are run. GoogleTest
// owns the object and deletes it; the variable exists only to make the call happen.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PictureLibraries);

// Low byte first, as BMP and the "II" kind of TIFF want it: 0x1234 becomes 34 12. Higher bits are
// dropped.
void put16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// High byte first, as PNG stores its lengths, sizes and checksums.
void putBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk is length, type, data, checksum. The length counts the data alone, while the checksum
// covers type and data, which is why those two are joined first. `type` needs four characters.
void appendChunk(Bytes& out, const char* type, const Bytes& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBig32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Takes over `profile` and closes it, so callers must not use it afterwards. The description is
// replaced before saving; the tag keeps its own copy of the text, which can then be freed.
Bytes profileBytes(cmsHPROFILE profile, const std::string& description) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description.c_str());
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    // The first save, without a buffer, only reports the size needed; the second fills the bytes.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A pattern with edges and texture, so the encoder has real work in every
// plane; channel 3 is alpha, clear on the left half.
int patternSample(int x, int y, int channel, int width, int maxValue) {
    if (channel == 3) return x < width / 2 ? 0 : maxValue;
    // At x 8, y 4, channel 1 this is 9 + 20 + 41 + 72 = 142. The channel term shifts the pattern,
    // so that planes differ from one another.
    const int value = (x * x / 7 + y * 5 + channel * 41 + ((x ^ y) & 12) * 6) % 256;
    // Stretches 0 to 255 over the sample range: 142 becomes 569 when the maximum is 1023, and 255
    // reaches the maximum exactly.
    return value * maxValue / 255;
}

// Depths above 8 bits take two bytes in the machine's own order. Copying them avoids writing
// through a 16-bit pointer into a byte buffer.
void putSample(std::uint8_t* at, int value, int bitDepth) {
    if (bitDepth <= 8) {
        *at = static_cast<std::uint8_t>(value);
        return;
    }
    const auto sample = static_cast<std::uint16_t>(value);
    std::memcpy(at, &sample, 2);
}

// Adds one plane to the image and fills it with the pattern. An interleaved plane holds several
// samples per pixel; a separate one holds one and names its pattern channel through firstChannel.
// False means libheif gave no plane, and the caller still owns the image.
bool fillPlane(heif_image* image, heif_channel channel, int width, int height, int bitDepth, int samplesPerPixel,
               int firstChannel, int fullWidth) {
    if (heif_image_add_plane(image, channel, width, height, bitDepth).code != heif_error_Ok) return false;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, channel, &stride);
    if (plane == nullptr) return false;
    const int sampleBytes = bitDepth <= 8 ? 1 : 2;
    const int maxValue = (1 << bitDepth) - 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < samplesPerPixel; ++c) {
                // Subsampled chroma planes take the pattern at full-size coordinates.
                const int fullX = x * fullWidth / width;
                // Rows start `stride` bytes apart, which may be more than the samples need. In a
                // row with three two-byte samples per pixel, sample 1 of pixel 3 sits at byte (9 +
                // 1) * 2 = 20. With a 50-wide chroma plane for a 100-wide picture, column 10 takes
                // the pattern's column 20.
                putSample(plane + y * stride + (x * samplesPerPixel + c) * sampleBytes,
                          patternSample(fullX, y, firstChannel + c, fullWidth, maxValue), bitDepth);
            }
        }
    }
    return true;
}

// The callback libheif writes through. It appends, so output that arrives in several pieces stays
// in order; `userdata` is the Bytes given to heif_context_write.
heif_error appendTo(heif_context*, const void* data, size_t size, void* userdata) {
    auto* bytes = static_cast<Bytes*>(userdata);
    bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Where a box's contents begin in the file and how long they are, without the box header.
struct BoxPayload {
    std::size_t at = 0;
    std::size_t size = 0;
};

// Walks the top-level boxes to the first "mdat". A box starts with a big-endian size that includes
// its own 8 header bytes, so a 100-byte mdat at offset 0 gives a payload of 92 bytes at offset 8.
std::optional<BoxPayload> mdatPayload(const Bytes& heif) {
    std::size_t at = 0;
    while (at + 8 <= heif.size()) {
        const std::size_t size = (std::size_t{heif[at]} << 24) | (std::size_t{heif[at + 1]} << 16) |
                                 (std::size_t{heif[at + 2]} << 8) | heif[at + 3];
        // A size below 8 could stall the walk, and one beyond the bytes left would run past the
        // end. The special sizes 0 and 1 fall under this too, so such boxes end the search.
        if (size < 8 || size > heif.size() - at) break;
        if (std::memcmp(heif.data() + at + 4, "mdat", 4) == 0) return BoxPayload{at + 8, size - 8};
        at += size;
    }
    return std::nullopt;
}

// Draws the pattern in the layout asked for. The caller must release the image; null means libheif
// refused to create or fill it.
heif_image* patternImage(const HeicSpec& spec) {
    using Layout = HeicSpec::Layout;
    // Above 8 bits the interleaved layouts need libheif's two-byte formats, which are separate
    // chroma values.
    const bool deep = spec.bitDepth > 8;
    heif_colorspace colorspace = heif_colorspace_RGB;
    heif_chroma chroma = heif_chroma_interleaved_RGB;
    switch (spec.layout) {
        case Layout::rgb: chroma = deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB; break;
        case Layout::rgba: chroma = deep ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RGBA; break;
        case Layout::yuv420: colorspace = heif_colorspace_YCbCr, chroma = heif_chroma_420; break;
        case Layout::yuv444: colorspace = heif_colorspace_YCbCr, chroma = heif_chroma_444; break;
        case Layout::monochrome: colorspace = heif_colorspace_monochrome, chroma = heif_chroma_monochrome; break;
    }
    heif_image* image = nullptr;
    if (heif_image_create(spec.width, spec.height, colorspace, chroma, &image).code != heif_error_Ok) return nullptr;
    const int w = spec.width;
    const int h = spec.height;
    bool filled = false;
    switch (spec.layout) {
        case Layout::rgb: filled = fillPlane(image, heif_channel_interleaved, w, h, spec.bitDepth, 3, 0, w); break;
        case Layout::rgba: filled = fillPlane(image, heif_channel_interleaved, w, h, spec.bitDepth, 4, 0, w); break;
        case Layout::monochrome: filled = fillPlane(image, heif_channel_Y, w, h, spec.bitDepth, 1, 0, w); break;
        case Layout::yuv420:
        case Layout::yuv444: {
            const bool half = spec.layout == Layout::yuv420;
            // Halves round up, so that an odd last column or row still has chroma: a width of 5
            // gives 3 chroma columns.
            const int cw = half ? (w + 1) / 2 : w;
            const int ch = half ? (h + 1) / 2 : h;
            filled = fillPlane(image, heif_channel_Y, w, h, spec.bitDepth, 1, 0, w) &&
                     fillPlane(image, heif_channel_Cb, cw, ch, spec.bitDepth, 1, 1, w) &&
                     fillPlane(image, heif_channel_Cr, cw, ch, spec.bitDepth, 1, 2, w);
            break;
        }
    }
    // No smart pointer owns the image yet, so it is released by hand.
    if (!filled) {
        heif_image_release(image);
        return nullptr;
    }
    return image;
}

}  // namespace

// Encodes the pattern as a HEIC file. A libheif step that is checked and fails gives nullopt, for
// instance when no HEVC encoder is installed. The smart pointers take over libheif's objects as
// they appear, so the early returns leak nothing, and the encoder is released before the context
// it came from.
std::optional<Bytes> libheifHeic(const HeicSpec& spec) {
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> image(patternImage(spec), heif_image_release);
    if (!image) return std::nullopt;
    if (!spec.iccProfile.empty() &&
        heif_image_set_raw_color_profile(image.get(), "prof", spec.iccProfile.data(), spec.iccProfile.size()).code !=
            heif_error_Ok) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code != heif_error_Ok) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    heif_encoder_set_lossy_quality(encoder.get(), 90);
    // Full chroma planes alone do not settle this, because an encoder may subsample by default; a
    // refusal ends the attempt rather than giving a file of another layout.
    if (spec.layout == HeicSpec::Layout::yuv444 &&
        heif_encoder_set_parameter_string(encoder.get(), "chroma", "444").code != heif_error_Ok) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_encoding_options, void (*)(heif_encoding_options*)> options(
        heif_encoding_options_alloc(), heif_encoding_options_free);
    // The value is cast unchecked, so the spec must hold one that heif_orientation knows, 1 to 8
    // as in EXIF.
    options->image_orientation = static_cast<heif_orientation>(spec.orientation);
    if (heif_context_encode_image(context.get(), image.get(), encoder.get(), options.get(), nullptr).code !=
        heif_error_Ok) {
        return std::nullopt;
    }
    Bytes bytes;
    heif_writer writer{1, appendTo};
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok || bytes.empty()) return std::nullopt;
    return bytes;
}

// Zero stands for a file without an mdat box as well as for an empty one.
std::size_t mdatPayloadSize(const Bytes& heif) {
    const auto payload = mdatPayload(heif);
    return payload ? payload->size : 0;
}

// Overwrites the first four payload bytes with `length`, high byte first, and leaves the file's
// size alone: 0x01020304 is written as 1, 2, 3, 4.
Bytes withFirstNalLength(Bytes heif, std::uint32_t length) {
    const auto payload = mdatPayload(heif);
    EXPECT_TRUE(payload && payload->size >= 4);
    // EXPECT_TRUE records the failure but lets the function run on, so this check keeps the write
    // inside the payload.
    if (!payload || payload->size < 4) return heif;
    for (std::size_t i = 0; i < 4; ++i) heif[payload->at + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return heif;
}

// Red rises from left to right, green from top to bottom, and blue is their mean. Dividing by the
// size minus one makes the last column reach 255, and the floor of 1 avoids dividing by zero for a
// picture one pixel wide or high. Alpha, when asked for, is opaque throughout.
vips::VImage gradient(int width, int height, bool alpha) {
    auto xy = vips::VImage::xyz(width, height);
    auto x = xy[0] * (255.0 / std::max(1, width - 1));
    auto y = xy[1] * (255.0 / std::max(1, height - 1));
    auto picture = x.bandjoin(y).bandjoin((x + y) / 2).cast(VIPS_FORMAT_UCHAR);
    picture = picture.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (alpha) picture = picture.bandjoin_const({255});
    return picture;
}

vips::VImage textured(int width, int height, bool alpha) {
    // The noise has libvips's default mean of 128, and 128 * 0.5 - 64 = 0, so it roughens the
    // gradient without brightening it. One noise band is added to the three colours alike.
    auto picture = (gradient(width, height) + vips::VImage::gaussnoise(width, height).linear(0.5, -64))
                       .cast(VIPS_FORMAT_UCHAR)
                       .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    if (alpha) {
        const auto x = vips::VImage::xyz(width, height)[0];
        // Unlike in gradient, alpha varies here: the left half is clear and the rest opaque.
        picture = picture.bandjoin((x >= width / 2).ifthenelse(255, 0).cast(VIPS_FORMAT_UCHAR));
    }
    return picture;
}

// Each colour gets noise of its own, so the grain is coloured, unlike the shared grain in
// textured. A larger sigma makes the picture harder to compress.
vips::VImage noisyPhoto(int width, int height, double sigma) {
    const auto channel = [&] {
        return vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", sigma));
    };
    const vips::VImage photo = channel().bandjoin({channel(), channel()}).cast(VIPS_FORMAT_UCHAR);
    return photo.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

Bytes srgbProfile(const std::string& description) { return profileBytes(cmsCreate_sRGBProfile(), description); }

// Builds the profile from its white point and primaries, with one plain 2.2 gamma curve shared by
// the three channels. The profile keeps copies of the curve, so it is freed once, before
// profileBytes saves and closes the profile.
Bytes displayP3Profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return profileBytes(profile, "Display P3");
}

// `saver` is the operation's name without its ending: "pngsave" calls "pngsave_buffer". The call
// uses up `options`, so the caller must not use or delete them afterwards. A failing saver throws.
Bytes saveAs(const vips::VImage& picture, const std::string& saver, vips::VOption* options) {
    if (options == nullptr) options = vips::VImage::option();
    VipsBlob* blob = nullptr;
    options->set("in", picture)->set("buffer", &blob);
    vips::VImage::call((saver + "_buffer").c_str(), options);
    // The blob belongs to this function after the call, so its bytes are copied before the
    // reference is dropped.
    const auto* data = static_cast<const std::uint8_t*>(VIPS_AREA(blob)->data);
    Bytes bytes(data, data + VIPS_AREA(blob)->length);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// Opens the picture from memory, lets `edit` change copies of its metadata and writes them back.
// Only the Exif, IPTC and XMP parts are stored again.
Bytes withMetadata(const Bytes& picture, const std::function<void(PictureMetadata&)>& edit) {
    auto image = Exiv2::ImageFactory::open(picture.data(), static_cast<long>(picture.size()));
    image->readMetadata();
    PictureMetadata metadata{image->exifData(), image->iptcData(), image->xmpData(), {}};
    edit(metadata);
    image->setExifData(metadata.exif);
    image->setIptcData(metadata.iptc);
    image->setXmpData(metadata.xmp);
    image->writeMetadata();
    auto& io = image->io();
    // Writing leaves the position wherever it ended, so go back to the start to read the whole
    // picture.
    io.seek(0, Exiv2::BasicIo::beg);
    const auto data = io.read(static_cast<long>(io.size()));
    return Bytes(data.pData_, data.pData_ + data.size_);
}

// Adds a position to the metadata already there. The fractions are degrees, minutes and seconds:
// 45/1 30/1 0/1 is 45.5 degrees north, and 9/1 10/1 0/1 about 9.17 degrees east.
Bytes withLocation(const Bytes& picture) {
    return withMetadata(picture, [](PictureMetadata& m) {
        m.exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        m.exif["Exif.GPSInfo.GPSLatitude"] = "45/1 30/1 0/1";
        m.exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
        m.exif["Exif.GPSInfo.GPSLongitude"] = "9/1 10/1 0/1";
        m.exif["Exif.Image.Model"] = "Test Camera";
    });
}

Bytes withPngText(const Bytes& png, const std::string& keyword, const std::string& text) {
    // Signature (8) and IHDR (25) first; the text chunk goes right after them.
    Bytes out(png.begin(), png.begin() + 33);
    // The contents are the keyword, a zero byte and the text as it stands, uncompressed. `png`
    // must hold at least the 33 bytes copied above.
    Bytes data(keyword.begin(), keyword.end());
    data.push_back(0);
    data.insert(data.end(), text.begin(), text.end());
    appendChunk(out, "tEXt", data);
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// A PNG that announces any size without holding its pixels, for tests of what is decided from the
// header. The file is 65 bytes long whatever the width and height.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    putBig32(header, width);
    putBig32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    appendChunk(out, "IHDR", header);
    appendChunk(out, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    appendChunk(out, "IEND", {});
    return out;
}

Bytes bmp24(int width, int height) {
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
    Bytes out{'B', 'M'};
    // The file's size: 54 header bytes and the rows, so 2 by 2 pixels give 54 + 2 * 8 = 70.
    put32(out, 54 + stride * static_cast<std::uint32_t>(height));
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, 1);
    put16(out, 24);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    // A positive height means the bottom row comes first. Pixels are stored blue, green, red, so
    // green tells the row and red the column, ten levels a step, wrapping from 26 on.
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x)
            out.insert(out.end(), {0, static_cast<std::uint8_t>(row * 10), static_cast<std::uint8_t>(x * 10)});
        out.resize(out.size() + (stride - static_cast<std::uint32_t>(width) * 3), 0);
    }
    return out;
}

// Writes a little-endian TIFF with a single directory: 8 header bytes, the entries, the values too
// long to sit in an entry, then the pixels. Entries point forward to offsets, so the layout is
// computed in full before anything is written.
Bytes linearDng(int width, int height) {
    // One directory entry. `count` is in units of `type`, not in bytes, and `value` holds the
    // encoded bytes.
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count;
        Bytes value;
    };
    auto shorts = [](std::initializer_list<std::uint16_t> values) {
        Bytes b;
        for (auto v : values) put16(b, v);
        return b;
    };
    auto longs = [](std::initializer_list<std::uint32_t> values) {
        Bytes b;
        for (auto v : values) put32(b, v);
        return b;
    };
    auto ascii = [](const std::string& text) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        return b;
    };
    Bytes matrix;
    // Positions 0, 4 and 8 get 1/1 and the others 0/1, which makes a 3 by 3 identity matrix of
    // fractions.
    for (int i = 0; i < 9; ++i) {
        put32(matrix, i % 4 == 0 ? 1 : 0);
        put32(matrix, 1);
    }
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(width * height * 3);
    // TIFF wants entries in rising tag order, and the pixel offset is filled in by position, so a
    // new tag below 273 also moves the index used further down. Text counts include the closing
    // zero byte.
    std::vector<Entry> entries{
        {254, 4, 1, longs({0})},
        {256, 4, 1, longs({static_cast<std::uint32_t>(width)})},
        {257, 4, 1, longs({static_cast<std::uint32_t>(height)})},
        {258, 3, 3, shorts({8, 8, 8})},
        {259, 3, 1, shorts({1})},
        {262, 3, 1, shorts({34892})},
        {271, 2, 8, ascii("Vandrel")},
        {272, 2, 9, ascii("Test DNG")},
        {273, 4, 1, longs({0})},  // filled below
        {274, 3, 1, shorts({1})},
        {277, 3, 1, shorts({3})},
        {278, 4, 1, longs({static_cast<std::uint32_t>(height)})},
        {279, 4, 1, longs({pixelBytes})},
        {284, 3, 1, shorts({1})},
        {50706, 1, 4, {1, 4, 0, 0}},
        {50708, 2, 13, ascii("Vandrel Test")},
        {50721, 10, 9, matrix},
        {50778, 3, 1, shorts({21})},
    };
    // A two-byte count, 12 bytes per entry and a four-byte link to the next directory: 18 entries
    // take 222 bytes, so the long values start at 230.
    const std::uint32_t ifdSize = 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    std::uint32_t extra = 8 + ifdSize;
    std::vector<std::uint32_t> extraOffsets;
    for (const auto& entry : entries) {
        // An offset is noted for short values too, though unused, to keep this list in step with
        // `entries`.
        extraOffsets.push_back(extra);
        // Long values are padded to an even length, so that the next one starts on an even offset.
        // Here they take 6 + 8 + 10 + 14 + 72 = 110 bytes, which puts the pixels at 340.
        if (entry.value.size() > 4) extra += static_cast<std::uint32_t>((entry.value.size() + 1) / 2 * 2);
    }
    const std::uint32_t pixelOffset = extra;
    entries[8].value = longs({pixelOffset});
    Bytes out{'I', 'I', 42, 0};
    put32(out, 8);
    put16(out, static_cast<std::uint16_t>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        put16(out, entry.tag);
        put16(out, entry.type);
        put32(out, entry.count);
        if (entry.value.size() <= 4) {
            // Values of up to four bytes sit in the entry itself, filled up with zeros.
            Bytes inline4 = entry.value;
            inline4.resize(4, 0);
            out.insert(out.end(), inline4.begin(), inline4.end());
        } else {
            put32(out, extraOffsets[i]);
        }
    }
    // A zero link says that no further directory follows.
    put32(out, 0);
    // Must follow the same order and padding as the offset pass above, or the entries point to the
    // wrong bytes.
    for (const auto& entry : entries) {
        if (entry.value.size() <= 4) continue;
        out.insert(out.end(), entry.value.begin(), entry.value.end());
        if (entry.value.size() % 2) out.push_back(0);
    }
    // The samples climb from 40 to 199 and start over, clear of both black and white.
    for (std::uint32_t i = 0; i < pixelBytes; ++i) out.push_back(static_cast<std::uint8_t>(40 + i % 160));
    return out;
}

bool contains(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// Joins the scan segments in file order, so that a JPEG with several scans can be compared as a
// whole. Bytes that do not parse give an empty result.
Bytes scanData(const Bytes& jpeg) {
    const auto layout = jpeg::parse(jpeg);
    Bytes scans;
    if (!layout) return scans;
    for (const auto& segment : layout->segments) {
        if (segment.marker != 0xDA) continue;
        const auto begin = jpeg.begin() + static_cast<std::ptrdiff_t>(segment.offset);
        scans.insert(scans.end(), begin, begin + static_cast<std::ptrdiff_t>(segment.size));
    }
    return scans;
}

// Lets tests find out beforehand whether the tool can be run; only its exit status is used.
bool exiftoolAvailable() { return std::system("exiftool -ver >/dev/null 2>&1") == 0; }

// The three -s options make exiftool print the bare value. Its messages are dropped, so a missing
// tag and a missing tool both give an empty string.
std::string exiftoolTag(const std::filesystem::path& file, const std::string& tag) {
    const std::string command = "exiftool -s -s -s -" + tag + " '" + file.string() + "' 2>/dev/null";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

vips::VImage pictureFrom(const std::vector<std::uint8_t>& values, int width, int height, int bands,
                         VipsInterpretation interpretation) {
    // new_from_memory only refers to the caller's values; copy_memory gives the picture pixels of
    // its own, so it can outlive them. `values` must hold width * height * bands bytes.
    return vips::VImage::new_from_memory(const_cast<std::uint8_t*>(values.data()), values.size(), width, height, bands,
                                         VIPS_FORMAT_UCHAR)
        .copy_memory()
        .copy(vips::VImage::option()->set("interpretation", interpretation));
}

// The number of values in `colour` sets the number of bands, so {128, 128, 128} gives a grey
// picture of three bands.
vips::VImage plainPicture(int width, int height, const std::vector<double>& colour, VipsInterpretation interpretation) {
    return (vips::VImage::black(width, height, vips::VImage::option()->set("bands", static_cast<int>(colour.size()))) +
            colour)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", interpretation));
}

// Bands are noise around 128, a left-to-right ramp and the mean of both. The ramp divides by the
// full width, so at 100 pixels it ends at 99 * 2.55, about 252. It is rendered into memory at the
// end, so later reads do not compute it again.
vips::VImage detailedPicture(int width, int height) {
    auto noise = vips::VImage::gaussnoise(width, height,
                                          vips::VImage::option()->set("sigma", 40.0)->set("mean", 128.0));
    auto gradient = vips::VImage::xyz(width, height).extract_band(0) * (255.0 / std::max(1, width));
    return noise.bandjoin(gradient)
        .bandjoin((noise + gradient) / 2)
        .cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

std::vector<int> pixelAt(const vips::VImage& picture, int x, int y) {
    std::vector<int> values;
    // libvips gives doubles, so they are rounded to the nearest whole number for exact comparison.
    for (double value : picture.getpoint(x, y)) values.push_back(static_cast<int>(std::lround(value)));
    return values;
}

// `loader` is the full operation name, such as "pngload_buffer", whereas saveAs adds the ending
// itself.
vips::VImage loadBuffer(const std::vector<std::uint8_t>& bytes, const char* loader) {
    vips::VImage out;
    VipsBlob* blob = vips_blob_copy(bytes.data(), bytes.size());
    auto* options = vips::VImage::option()->set("buffer", blob)->set("out", &out);
    // The options hold their own reference to the blob, so this one can go before the call.
    vips_area_unref(VIPS_AREA(blob));
    vips::VImage::call(loader, options);
    // Decodes everything now, so damaged pixel data throws here and not at a later read.
    return out.copy_memory();
}

std::vector<std::uint8_t> builtInProfile(const char* name) {
    // A picture converted to a built-in profile carries that profile.
    const auto tagged = plainPicture(1, 1, {128, 128, 128}).icc_transform(name);
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(tagged.get_blob(VIPS_META_ICC_NAME, &length));
    // The data belongs to `tagged`, so it is copied before that picture goes.
    return {data, data + length};
}

// Runs exiftool on bytes through a file in a temporary folder of its own. -n asks for plain
// numbers; `binary` chooses the raw value over the printed one. An empty string comes back if the
// folder cannot be made or nothing is printed.
std::string exiftool(const std::vector<std::uint8_t>& bytes, const std::string& tag, bool binary) {
    // mkdtemp writes the name it chose over the X's, so this has to be an array that can be
    // changed.
    char folder[] = "/tmp/vandrel-exiftool-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return {};
    const std::filesystem::path file = std::filesystem::path(folder) / "picture";
    writeFile(file, bytes);
    const std::string command = std::string("exiftool -q -n ") + (binary ? "-b -" : "-s3 -") + tag + " '" +
                                file.string() + "'";
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        // Read by length and not by line, so zero bytes in a binary value survive.
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
        ::pclose(pipe);
    }
    std::filesystem::remove_all(folder);
    // Only printed values lose their line end; in a binary value that last byte may be data.
    if (!binary && !output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

}  // namespace vandrel::testing
