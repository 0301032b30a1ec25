#include "engines/picture/picture_encoders.h"

#include "tests/support/picture_fixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <string>

namespace vandrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(const vips::VImage& picture, FileFormat format, const PictureMetadata* metadata = nullptr,
             std::optional<double> dpi = std::nullopt, double quality = 0.9) {
    std::optional<PictureMetadata> carried;
    if (metadata != nullptr) carried = *metadata;
    auto result = PictureEncoder(format, carried, dpi).encode(picture, quality);
    EXPECT_TRUE(std::holds_alternative<Bytes>(result)) << rawValue(format);
    if (auto* bytes = std::get_if<Bytes>(&result)) return *bytes;
    return {};
}

struct Read {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

Read readMetadata(const Bytes& bytes) {
    auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
    image->readMetadata();
    return {image->exifData(), image->iptcData(), image->xmpData()};
}

std::string exifText(const Read& read, const char* key) {
    const auto found = read.exif.findKey(Exiv2::ExifKey(key));
    return found == read.exif.end() ? std::string() : found->toString();
}

const char* loaderOf(FileFormat format) {
    switch (format) {
        case FileFormat::jpeg: return "jpegload_buffer";
        case FileFormat::png: return "pngload_buffer";
        case FileFormat::tiff: return "tiffload_buffer";
        default: return "heifload_buffer";
    }
}

PictureMetadata cameraMetadata() {
    PictureMetadata metadata;
    metadata.exif["Exif.Image.Model"] = "Vandrel Test Camera";
    metadata.exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(6);
    metadata.exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:00:00";
    metadata.iptc["Iptc.Application2.Headline"] = "Harbour at dawn";
    metadata.xmp["Xmp.dc.title"] = "Harbour";
    return metadata;
}

TEST(PictureEncodersTest, EveryFormatWritesAPictureOfTheDrawnSize) {
    const auto picture = testing::detailedPicture(40, 30);
    for (FileFormat format : {FileFormat::jpeg, FileFormat::png, FileFormat::tiff, FileFormat::heic}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        const Bytes bytes = encode(picture, format);
        ASSERT_FALSE(bytes.empty());
        const auto back = testing::loadBuffer(bytes, loaderOf(format));
        EXPECT_EQ(back.width(), 40);
        EXPECT_EQ(back.height(), 30);
    }
}

TEST(PictureEncodersTest, MetadataIsCarriedUprightIntoEveryFormat) {
    const PictureMetadata metadata = cameraMetadata();
    const auto picture = testing::detailedPicture(32, 24);
    for (FileFormat format : {FileFormat::jpeg, FileFormat::png, FileFormat::tiff}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        const Read read = readMetadata(encode(picture, format, &metadata));
        EXPECT_EQ(exifText(read, "Exif.Image.Model"), "Vandrel Test Camera");
        EXPECT_EQ(exifText(read, "Exif.Photo.DateTimeOriginal"), "2024:05:01 10:00:00");
        EXPECT_EQ(exifText(read, "Exif.Image.Orientation"), "1");
        const auto title = read.xmp.findKey(Exiv2::XmpKey("Xmp.dc.title"));
        ASSERT_NE(title, read.xmp.end());
        EXPECT_NE(title->toString().find("Harbour"), std::string::npos);
        if (format != FileFormat::png) {
            const auto headline = read.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Headline"));
            ASSERT_NE(headline, read.iptc.end());
            EXPECT_EQ(headline->toString(), "Harbour at dawn");
        }
    }
    // exiv2 0.27 does not read HEIF from memory; exiftool checks it instead.
    const Bytes heic = encode(picture, FileFormat::heic, &metadata);
    EXPECT_EQ(testing::exiftool(heic, "Model"), "Vandrel Test Camera");
    EXPECT_EQ(testing::exiftool(heic, "Orientation"), "1");
    EXPECT_EQ(testing::exiftool(heic, "DateTimeOriginal"), "2024:05:01 10:00:00");
    EXPECT_EQ(testing::exiftool(heic, "Title"), "Harbour");
    EXPECT_EQ(testing::exiftool(heic, "Headline"), "Harbour at dawn");
}

TEST(PictureEncodersTest, JpegMetadataTooLargeForOneSegmentLeavesAPicture) {
    PictureMetadata metadata = cameraMetadata();
    metadata.exif["Exif.Photo.UserComment"] = "charset=Ascii " + std::string(70000, 'x');
    const auto picture = testing::detailedPicture(32, 24);
    const Bytes bytes = encode(picture, FileFormat::jpeg, &metadata);
    const auto back = testing::loadBuffer(bytes, "jpegload_buffer");
    EXPECT_EQ(back.width(), 32);
    EXPECT_EQ(back.height(), 24);
    EXPECT_NE(readMetadata(bytes).xmp.findKey(Exiv2::XmpKey("Xmp.dc.title")), readMetadata(bytes).xmp.end());
}

TEST(PictureEncodersTest, ResolutionIsWrittenTheWayEachFormatKeepsIt) {
    const auto picture = testing::detailedPicture(32, 24);
    for (FileFormat format : {FileFormat::jpeg, FileFormat::png, FileFormat::tiff}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        const Bytes bytes = encode(picture, format, nullptr, 300.0);
        const auto back = testing::loadBuffer(bytes, loaderOf(format));
        EXPECT_NEAR(back.xres() * 25.4, 300, 0.5);
        EXPECT_NEAR(back.yres() * 25.4, 300, 0.5);
    }
    const Read jpeg = readMetadata(encode(picture, FileFormat::jpeg, nullptr, 300.0));
    EXPECT_EQ(exifText(jpeg, "Exif.Image.XResolution"), "300/1");
    EXPECT_EQ(exifText(jpeg, "Exif.Image.ResolutionUnit"), "2");
    const Read tiff = readMetadata(encode(picture, FileFormat::tiff, nullptr, 300.0));
    EXPECT_EQ(exifText(tiff, "Exif.Image.ResolutionUnit"), "2");
    const Bytes heic = encode(picture, FileFormat::heic, nullptr, 300.0);
    EXPECT_EQ(testing::exiftool(heic, "XResolution"), "300");
    EXPECT_EQ(testing::exiftool(heic, "ResolutionUnit"), "2");
}

TEST(PictureEncodersTest, TiffIsLZWCompressed) {
    const Read read = readMetadata(encode(testing::detailedPicture(32, 24), FileFormat::tiff));
    EXPECT_EQ(exifText(read, "Exif.Image.Compression"), "5");
}

TEST(PictureEncodersTest, SixteenBitsStayForPngAndTiffOnly) {
    const auto deep = (testing::detailedPicture(16, 16).cast(VIPS_FORMAT_USHORT) * 257)
                          .cast(VIPS_FORMAT_USHORT)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    EXPECT_EQ(testing::loadBuffer(encode(deep, FileFormat::png), "pngload_buffer").format(), VIPS_FORMAT_USHORT);
    EXPECT_EQ(testing::loadBuffer(encode(deep, FileFormat::tiff), "tiffload_buffer").format(), VIPS_FORMAT_USHORT);
    EXPECT_EQ(testing::loadBuffer(encode(deep, FileFormat::jpeg), "jpegload_buffer").format(), VIPS_FORMAT_UCHAR);
}

// Rows are filtered or not by what the picture holds; either way the PNG
// holds the same pixels, bands, depth and profile.
TEST(PictureEncodersTest, PngKeepsPixelsDepthAlphaAndProfileWhateverItsRowFilter) {
    auto flat = testing::plainPicture(48, 32, {40, 120, 200, 255});
    flat = flat.insert(testing::plainPicture(16, 32, {0, 0, 0, 0}), 32, 0);
    const auto deep = (testing::detailedPicture(16, 16).cast(VIPS_FORMAT_USHORT) * 257)
                          .cast(VIPS_FORMAT_USHORT)
                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    const struct {
        const char* name;
        vips::VImage picture;
    } cases[] = {
        {"few colours with alpha", flat},
        {"few colours with a profile", testing::plainPicture(24, 24, {200, 30, 30}).icc_transform("p3")},
        {"grey", testing::detailedPicture(24, 16).extract_band(0).copy(
                     vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))},
        {"many colours", testing::textured(40, 30, true)},
        {"sixteen bits", deep},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto back = testing::loadBuffer(encode(each.picture, FileFormat::png), "pngload_buffer");
        ASSERT_EQ(back.bands(), each.picture.bands());
        EXPECT_EQ(back.format(), each.picture.format());
        EXPECT_EQ((back == each.picture).min(), 255);
        EXPECT_EQ(back.get_typeof(VIPS_META_ICC_NAME) != 0, each.picture.get_typeof(VIPS_META_ICC_NAME) != 0);
    }
}

TEST(PictureEncodersTest, TheProfileOfUnconvertedColoursIsKept) {
    const auto p3 = testing::detailedPicture(16, 16).icc_transform("p3");
    const auto profile = testing::builtInProfile("p3");
    for (FileFormat format : {FileFormat::jpeg, FileFormat::png, FileFormat::tiff}) {
        SCOPED_TRACE(std::string(rawValue(format)));
        const auto back = testing::loadBuffer(encode(p3, format), loaderOf(format));
        ASSERT_NE(back.get_typeof(VIPS_META_ICC_NAME), 0u);
        std::size_t length = 0;
        const auto* data = static_cast<const std::uint8_t*>(back.get_blob(VIPS_META_ICC_NAME, &length));
        EXPECT_EQ(Bytes(data, data + length), profile);
    }
    const std::string heicProfile = testing::exiftool(encode(p3, FileFormat::heic), "ICC_Profile", true);
    EXPECT_EQ(Bytes(heicProfile.begin(), heicProfile.end()), profile);
}

TEST(PictureEncodersTest, QualityMapsOntoEachEncoderScale) {
    EXPECT_EQ(jpegQuality(0), 1);
    EXPECT_EQ(jpegQuality(0.004), 1);
    EXPECT_EQ(jpegQuality(0.904), 90);
    EXPECT_EQ(jpegQuality(3), 100);
    EXPECT_EQ(heicQuality(0), 0);
    EXPECT_EQ(heicQuality(0.555), 56);
    const auto picture = testing::detailedPicture(64, 64);
    EXPECT_LT(encode(picture, FileFormat::jpeg, nullptr, std::nullopt, 0.2).size(),
              encode(picture, FileFormat::jpeg, nullptr, std::nullopt, 0.95).size());
    EXPECT_LT(encode(picture, FileFormat::heic, nullptr, std::nullopt, 0.2).size(),
              encode(picture, FileFormat::heic, nullptr, std::nullopt, 0.95).size());
}

TEST(PictureEncodersTest, FormatsWithoutAnEncoderHereAreRefused) {
    const auto picture = testing::detailedPicture(8, 8);
    for (FileFormat format : {FileFormat::gif, FileFormat::webp, FileFormat::bmp, FileFormat::pdf}) {
        const auto result = PictureEncoder(format, std::nullopt, std::nullopt).encode(picture, 0.9);
        ASSERT_TRUE(std::holds_alternative<StageFailure>(result));
        EXPECT_EQ(std::get<StageFailure>(result).reason, FileFailureReason::unsupportedOutput(format));
    }
}

// The heap in use as glibc counts it, small blocks and mapped ones.
[[maybe_unused]] long long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

TEST(PictureEncodersTest, AnEncodedPictureLeavesNothingBehindInTheHeap) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps a heap of its own";
#else
    const vips::VImage picture = testing::noisyPhoto(800, 600, 40).copy_memory();
    for (const FileFormat format : {FileFormat::png, FileFormat::tiff}) {
        const auto size = static_cast<long long>(encode(picture, format).size());  // the libraries warm up
        const long long before = heapInUse();
        for (int round = 0; round < 8; ++round) encode(picture, format);
        EXPECT_LT(heapInUse() - before, 2 * size) << rawValue(format);
    }
#endif
}

}  // namespace
}  // namespace vandrel
