#include "engines/picture/picture_reader.h"
#include "engines/picture/image_pipeline.h"

#include "engines/picture/picture_libraries.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/picture_fixtures.h"

namespace vandrel {
namespace {

using testing::Bytes;

vips::VImage tagged(vips::VImage picture, const Bytes& icc) {
    picture = picture.copy();
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    return picture;
}

Bytes jpegOf(const vips::VImage& picture) { return testing::saveAs(picture, "jpegsave"); }

Bytes withExif(const Bytes& picture, const std::function<void(Exiv2::ExifData&)>& edit) {
    return testing::withMetadata(picture, [&](PictureMetadata& metadata) { edit(metadata.exif); });
}

struct FactsCase {
    std::string name;
    std::function<Bytes()> make;
    FileFormat format;
    PixelSize dimensions;
    bool hasLocation = false;
    bool hasMetadata = false;
    bool hasTransparency = false;
    std::optional<std::string> colorProfile = std::nullopt;
    bool isSRGB = true;
    std::int64_t frames = 1;
    // libjxl tags its sRGB output with a profile named "RGB_D65_SRG_Rel_SRG".
    bool checksColour = true;
};

Bytes pnm(int width, int height) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    for (int i = 0; i < width * height * 3; ++i) bytes.push_back(static_cast<std::uint8_t>(i % 251));
    return bytes;
}

// The PNG with an animation control chunk declaring `frames` frames after its header.
Bytes animatedPng(const Bytes& png, std::uint32_t frames) {
    Bytes chunk{0, 0, 0, 8, 'a', 'c', 'T', 'L'};
    for (std::uint32_t value : {frames, 0u}) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    Bytes animated = png;
    animated.insert(animated.begin() + 33, chunk.begin(), chunk.end());  // after the signature and IHDR
    return animated;
}

std::vector<FactsCase> factsCases() {
    const auto small = [] { return testing::gradient(40, 30); };
    return {
        {"orientation 6 shows upright",
         [] {
             return withExif(jpegOf(testing::gradient(4000, 3000)),
                             [](auto& exif) { exif["Exif.Image.Orientation"] = uint16_t(6); });
         },
         FileFormat::jpeg,
         {3000, 4000}},
        {"orientation 9 reads as 1",
         [=] { return withExif(jpegOf(small()), [](auto& exif) { exif["Exif.Image.Orientation"] = uint16_t(9); }); },
         FileFormat::jpeg,
         {40, 30}},
        {"altitude-only GPS is location by its XMP name",
         [=] {
             return withExif(jpegOf(small()),
                             [](auto& exif) { exif["Exif.GPSInfo.GPSAltitude"] = Exiv2::URational(120, 1); });
         },
         FileFormat::jpeg,
         {40, 30},
         true,
         true},
        {"IPTC city is location",
         [=] {
             return testing::withMetadata(jpegOf(small()),
                                          [](PictureMetadata& m) { m.iptc["Iptc.Application2.City"] = "Castelnuovo"; });
         },
         FileFormat::jpeg,
         {40, 30},
         true,
         true},
        {"IPTC country code is location",
         [=] {
             return testing::withMetadata(jpegOf(small()),
                                          [](PictureMetadata& m) { m.iptc["Iptc.Application2.CountryCode"] = "ITA"; });
         },
         FileFormat::jpeg,
         {40, 30},
         true,
         true},
        {"technical EXIF keys are not metadata",
         [=] {
             return withExif(jpegOf(small()), [](auto& exif) {
                 exif["Exif.Photo.PixelXDimension"] = uint32_t(40);
                 exif["Exif.Photo.ColorSpace"] = uint16_t(1);
             });
         },
         FileFormat::jpeg,
         {40, 30}},
        {"a capture date is metadata",
         [=] {
             return withExif(jpegOf(small()),
                             [](auto& exif) { exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:00:00"; });
         },
         FileFormat::jpeg,
         {40, 30},
         false,
         true},
        {"PNG author text is metadata",
         [=] { return testing::withPngText(testing::saveAs(small(), "pngsave"), "Author", "Someone"); },
         FileFormat::png,
         {40, 30},
         false,
         true},
        {"16-bit PNG",
         [=] {
             return testing::saveAs((small().cast(VIPS_FORMAT_USHORT) * 256)
                                        .cast(VIPS_FORMAT_USHORT)
                                        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16)),
                                    "pngsave");
         },
         FileFormat::png,
         {40, 30}},
        {"alpha declared but opaque",
         [] { return testing::saveAs(testing::gradient(40, 30, true), "pngsave"); },
         FileFormat::png,
         {40, 30},
         false,
         false,
         true},
        {"untagged CMYK is not sRGB",
         [=] {
             return jpegOf(small().bandjoin_const({0}).copy(
                 vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK)));
         },
         FileFormat::jpeg,
         {40, 30},
         false,
         false,
         false,
         std::nullopt,
         false},
        {"Display P3 is not sRGB",
         [=] { return jpegOf(tagged(small(), testing::displayP3Profile())); },
         FileFormat::jpeg,
         {40, 30},
         false,
         false,
         false,
         "Display P3",
         false},
        {"sRGB profile is sRGB",
         [=] { return jpegOf(tagged(small(), testing::srgbProfile("sRGB built-in"))); },
         FileFormat::jpeg,
         {40, 30},
         false,
         false,
         false,
         "sRGB built-in",
         true},
        {"linear sRGB profile is not sRGB",
         [=] { return jpegOf(tagged(small(), testing::srgbProfile("sRGB linear"))); },
         FileFormat::jpeg,
         {40, 30},
         false,
         false,
         false,
         "sRGB linear",
         false},
        {"animated GIF counts its frames",
         [] {
             auto frames = vips::VImage::black(8, 24).cast(VIPS_FORMAT_UCHAR).copy();
             frames.set("page-height", 8);
             return testing::saveAs(frames, "gifsave");
         },
         FileFormat::gif,
         {8, 8},
         false,
         false,
         true,
         std::nullopt,
         true,
         3},
        {"animated PNG counts its frames",
         [=] { return animatedPng(testing::saveAs(small(), "pngsave"), 4); },
         FileFormat::png,
         {40, 30},
         false,
         false,
         false,
         std::nullopt,
         true,
         4},
        {"multi-page TIFF counts its pages and has no metadata",
         [] {
             auto pages = testing::gradient(40, 60).copy();
             pages.set("page-height", 30);
             return testing::saveAs(pages, "tiffsave");
         },
         FileFormat::tiff,
         {40, 30},
         false,
         false,
         false,
         std::nullopt,
         true,
         2},
        {"JPEG 2000 is one picture, not its resolution levels",
         [=] { return testing::saveAs(testing::gradient(400, 300), "jp2ksave"); },
         FileFormat::otherImage,
         {400, 300},
         false,
         false,
         false,
         std::nullopt,
         true,
         1,
         false},
        {"HEIC",
         [=] {
             return testing::saveAs(small(), "heifsave",
                                    vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
         },
         FileFormat::heic,
         {40, 30}},
        {"AVIF",
         [=] {
             return testing::saveAs(small(), "heifsave",
                                    vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_AV1));
         },
         FileFormat::avif,
         {40, 30}},
        {"WebP", [=] { return testing::saveAs(small(), "webpsave"); }, FileFormat::webp, {40, 30}},
        {"BMP", [] { return testing::bmp24(40, 30); }, FileFormat::bmp, {40, 30}},
        {"TIFF", [=] { return testing::saveAs(small(), "tiffsave"); }, FileFormat::tiff, {40, 30}},
        {"JPEG XL is another picture",
         [=] { return testing::saveAs(small(), "jxlsave"); },
         FileFormat::otherImage,
         {40, 30},
         false,
         false,
         false,
         std::nullopt,
         true,
         1,
         false},
        {"PNM is another picture", [] { return pnm(40, 30); }, FileFormat::otherImage, {40, 30}},
        {"DNG is another picture, never its TIFF",
         [] { return testing::linearDng(40, 30); },
         FileFormat::otherImage,
         {40, 30},
         false,
         true},
    };
}

TEST(PictureFacts, FactsOfEachFixture) {
    testing::TempFolder folder;
    for (const auto& c : factsCases()) {
        SCOPED_TRACE(c.name);
        const auto path = folder / "picture";
        const Bytes bytes = c.make();
        testing::writeFile(path, bytes);
        const auto facts = readFileFacts(path);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->format, c.format);
        EXPECT_EQ(facts->bytes, static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(facts->dimensions, c.dimensions);
        EXPECT_EQ(facts->hasLocation, c.hasLocation);
        if (c.format != FileFormat::otherImage) {
            EXPECT_EQ(facts->hasMetadata, c.hasMetadata);
        }
        EXPECT_EQ(facts->hasTransparency, c.hasTransparency);
        if (c.checksColour) {
            EXPECT_EQ(facts->colorProfile, c.colorProfile);
            EXPECT_EQ(facts->isSRGB, c.isSRGB);
        }
        EXPECT_EQ(facts->frames, c.frames);
        EXPECT_EQ(facts->pages, std::nullopt);
        // Every fixture decodes whole at its upright size.
        const auto image = OpenedImage::open(path);
        ASSERT_TRUE(image);
        const auto decoded = image->decode(0, true);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->image.width(), c.dimensions.width);
        EXPECT_EQ(decoded->image.height(), c.dimensions.height);
    }
}

long statusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

// Opening a HEIC reads its top-level box headers, its meta box and its
// metadata items, never the rest: padded to 1000 MiB by a (sparse) free box,
// its facts and location come out while the peak resident memory grows by far
// less than the file.
TEST(PictureFacts, HeicMetadataIsReadWithoutTheRestOfTheFile) {
    auto picture = testing::gradient(40, 30).copy();
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "VandrelCam X100";
    exif["Exif.GPSInfo.GPSLatitude"] = "45/1 30/1 0/1";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    Bytes exifBlock{'E', 'x', 'i', 'f', 0, 0};
    exifBlock.insert(exifBlock.end(), blob.begin(), blob.end());
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_EXIF_NAME, exifBlock.data(), exifBlock.size());
    Bytes heic = testing::saveAs(picture, "heifsave",
                                 vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
    constexpr std::uint64_t padded = 1000ull << 20;
    const std::uint64_t pad = padded - heic.size();
    for (int shift = 24; shift >= 0; shift -= 8) heic.push_back(static_cast<std::uint8_t>(pad >> shift));
    heic.insert(heic.end(), {'f', 'r', 'e', 'e'});
    testing::TempFolder folder;
    const auto path = folder / "padded.heic";
    testing::writeFile(path, heic);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(padded)), 0);

    // Writing 5 resets the peak resident memory to the current one.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    if (!clear) GTEST_SKIP() << "the peak resident memory cannot be reset here";
    const long before = statusKiB("VmRSS:");
    const auto facts = readFileFacts(path);
    const long peak = statusKiB("VmHWM:");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->format, FileFormat::heic);
    EXPECT_EQ(facts->dimensions, (PixelSize{40, 30}));
    EXPECT_TRUE(facts->hasLocation);
    EXPECT_LT(peak - before, 100 * 1024) << "KiB read beyond the boxes needed";
}

TEST(PictureFacts, PdfSignatureAfterLeadingBytesIsPdf) {
    testing::TempFolder folder;
    Bytes bytes(300, ' ');
    const std::string pdf = "%PDF-1.7\n";
    bytes.insert(bytes.end(), pdf.begin(), pdf.end());
    testing::writeFile(folder / "scan.jpg", bytes);
    EXPECT_TRUE(looksLikePDF(folder / "scan.jpg"));
    EXPECT_EQ(readFileFacts(folder / "scan.jpg")->format, FileFormat::pdf);
    Bytes late(1100 + pdf.size(), ' ');
    std::copy(pdf.begin(), pdf.end(), late.begin() + 1100);
    testing::writeFile(folder / "late", late);
    EXPECT_FALSE(looksLikePDF(folder / "late"));
}

TEST(PictureFacts, MissingFileHasNoFactsAndOddFilesOnlyTheirSize) {
    testing::TempFolder folder;
    EXPECT_EQ(readFileFacts(folder / "missing.jpg"), std::nullopt);
    testing::writeFile(folder / "notes.txt", Bytes(12, 'a'));
    EXPECT_EQ(readFileFacts(folder / "notes.txt"), FileFacts::sizeOnly(12));
    // An icon only ImageMagick reads stays unreadable.
    testing::writeFile(folder / "icon.ico", Bytes{0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0});
    EXPECT_EQ(readFileFacts(folder / "icon.ico")->format, std::nullopt);
}

TEST(PictureFacts, OnlyTheLibvipsModulesWeReadWithAreLoaded) {
    initializePictureLibraries();
    for (const char* loaded : {"heifload", "jxlload"}) {
        EXPECT_NE(vips_type_find("VipsOperation", loaded), 0u) << loaded;
    }
    for (const char* absent : {"magickload", "pdfload", "openslideload"}) {
        EXPECT_EQ(vips_type_find("VipsOperation", absent), 0u) << absent;
    }
}

TEST(PictureFacts, FifoNeverBlocks) {
    testing::TempFolder folder;
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    const auto facts = readFileFacts(folder / "pipe.jpg");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->format, std::nullopt);
    EXPECT_FALSE(OpenedImage::open(folder / "pipe.jpg"));
    EXPECT_FALSE(looksLikePDF(folder / "pipe.jpg"));
}

TEST(PictureFacts, HugeDeclaredPictureGivesFactsButNeverDecodes) {
    testing::TempFolder folder;
    testing::writeFile(folder / "huge.png", testing::pngHeaderOnly(100000, 100000));
    const auto facts = readFileFacts(folder / "huge.png");
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->format, FileFormat::png);
    EXPECT_EQ(facts->dimensions, (PixelSize{100000, 100000}));
    const auto image = OpenedImage::open(folder / "huge.png");
    ASSERT_TRUE(image);
    EXPECT_FALSE(image->decode(0, true));
    EXPECT_FALSE(image->decode(132, false));
}

TEST(PictureDecode, ThumbnailsComeOutUprightAndWholeWhenAskedLarge) {
    testing::TempFolder folder;
    testing::writeFile(folder / "turned.jpg", withExif(jpegOf(testing::gradient(400, 300)), [](auto& exif) {
                           exif["Exif.Image.Orientation"] = uint16_t(6);
                       }));
    const auto image = OpenedImage::open(folder / "turned.jpg");
    ASSERT_TRUE(image);
    const auto thumbnail = image->decode(100, false);
    ASSERT_TRUE(thumbnail);
    EXPECT_FALSE(thumbnail->isComplete);
    EXPECT_EQ(thumbnail->image.width(), 75);
    EXPECT_EQ(thumbnail->image.height(), 100);
    const auto whole = image->decode(400, false);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(whole->isComplete);
    EXPECT_EQ(whole->image.width(), 300);
    EXPECT_EQ(whole->image.height(), 400);
    // Orientation 6 turns the stored top-left corner to the top-right.
    const auto stored = OpenedImage::open(jpegOf(testing::gradient(400, 300)))->decode(0, true);
    const auto storedCorner = stored->image.getpoint(0, 0);
    const auto uprightCorner = whole->image.getpoint(299, 0);
    for (std::size_t band = 0; band < 3; ++band) EXPECT_NEAR(storedCorner[band], uprightCorner[band], 3);
}

// A thumbnail for looking at shrinks a box at a time before its last
// lanczos3 step; it must look like the exact one, whatever the picture.
TEST(PictureDecode, PreviewThumbnailsLookLikeExactOnes) {
    struct Case {
        std::string name;
        Bytes file;
        int side;
        PixelSize size;
    };
    const Bytes turned = withExif(jpegOf(testing::textured(3000, 2000)),
                                  [](auto& exif) { exif["Exif.Image.Orientation"] = uint16_t(6); });
    const std::vector<Case> cases = {
        {"photo-like PNG", testing::saveAs(testing::textured(3000, 2000), "pngsave"), 132, {132, 88}},
        {"half transparent PNG", testing::saveAs(testing::textured(3000, 2000, true), "pngsave"), 132, {132, 88}},
        {"long thin strip", testing::saveAs(testing::gradient(20000, 40), "pngsave"), 132, {132, 1}},
        {"turned JPEG shrunk on load", turned, 132, {88, 132}},
        {"a factor below the box filter's", testing::saveAs(testing::textured(300, 200), "pngsave"), 200, {200, 133}},
    };
    testing::TempFolder folder;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testing::writeFile(folder / "picture", test.file);
        const auto image = OpenedImage::open(folder / "picture");
        ASSERT_TRUE(image);
        const auto exact = image->decode(test.side, false);
        const auto preview = image->decode(test.side, false, OpenedImage::Shrinking::preview);
        ASSERT_TRUE(exact && preview);
        EXPECT_FALSE(preview->isComplete);
        EXPECT_EQ((PixelSize{preview->image.width(), preview->image.height()}), test.size);
        ASSERT_EQ(exact->image.width(), preview->image.width());
        ASSERT_EQ(exact->image.height(), preview->image.height());
        ASSERT_EQ(exact->image.bands(), preview->image.bands());
        const vips::VImage difference = (exact->image.cast(VIPS_FORMAT_INT) - preview->image).abs();
        EXPECT_LT(difference.avg(), 1.5);
        EXPECT_LT(difference.max(), 24);
    }
}

// Colour under fully transparent pixels stays out of the visible ones.
TEST(PictureDecode, PreviewThumbnailsDoNotBleedHiddenColour) {
    const vips::VImage hiddenRed = testing::plainPicture(1500, 1000, {255, 0, 0, 0});
    const vips::VImage blue = testing::plainPicture(1500, 1000, {0, 0, 255, 255});
    const auto image = OpenedImage::open(testing::saveAs(hiddenRed.join(blue, VIPS_DIRECTION_HORIZONTAL), "pngsave"));
    ASSERT_TRUE(image);
    const auto preview = image->decode(120, false, OpenedImage::Shrinking::preview);
    ASSERT_TRUE(preview);
    ASSERT_EQ(preview->image.bands(), 4);
    for (int x = 0; x < preview->image.width(); ++x) {
        const auto pixel = testing::pixelAt(preview->image, x, 20);
        if (pixel[3] == 0) continue;
        EXPECT_LE(pixel[0], 2) << "at x " << x;
        EXPECT_GE(pixel[2], 250) << "at x " << x;
    }
}

TEST(PictureDecode, BasePictureReusesLargeEnoughThumbnails) {
    testing::TempFolder folder;
    testing::writeFile(folder / "big.jpg", jpegOf(testing::gradient(1000, 800)));
    BasePicture base(*OpenedImage::open(folder / "big.jpg"));
    const auto first = std::get<BasePicture::Lookup>(base.forLongerSide(100));
    ASSERT_TRUE(first.picture);
    EXPECT_TRUE(first.isNew);
    EXPECT_FALSE(first.picture->isComplete);
    EXPECT_EQ(first.picture->image.width(), 200);  // twice the needed size
    EXPECT_FALSE(std::get<BasePicture::Lookup>(base.forLongerSide(150)).isNew);
    const auto larger = std::get<BasePicture::Lookup>(base.forLongerSide(450));  // 0.8 x 1000 < 900: the whole picture
    EXPECT_TRUE(larger.isNew);
    EXPECT_TRUE(larger.picture->isComplete);
    std::stop_source stop;
    stop.request_stop();
    BasePicture cancelled(*OpenedImage::open(folder / "big.jpg"));
    EXPECT_TRUE(std::holds_alternative<Cancelled>(cancelled.forLongerSide(100, stop.get_token())));
}

TEST(PictureColour, TransparencyAndSRGBTests) {
    const auto opaque = testing::gradient(8, 8, true);
    EXPECT_TRUE(opaque.has_alpha());
    EXPECT_FALSE(hasVisibleTransparency(opaque));
    const auto seeThrough = testing::gradient(8, 8).bandjoin_const({128}).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    EXPECT_TRUE(hasVisibleTransparency(seeThrough));
    EXPECT_FALSE(hasVisibleTransparency(testing::gradient(8, 8)));
    EXPECT_TRUE(factsSayISRGB(std::nullopt, "RGB"));
    EXPECT_FALSE(factsSayISRGB(std::nullopt, std::nullopt));
    EXPECT_FALSE(factsSayISRGB("sRGB linear", "RGB"));
    EXPECT_FALSE(factsSayISRGB("Extended sRGB", "RGB"));
    EXPECT_TRUE(factsSayISRGB("SRGB IEC61966-2.1", "Gray"));
    EXPECT_TRUE(isSRGB(testing::gradient(8, 8)));
    EXPECT_FALSE(isSRGB(tagged(testing::gradient(8, 8), testing::displayP3Profile())));
}

}  // namespace
}  // namespace vandrel
