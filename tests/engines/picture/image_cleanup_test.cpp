#include "engines/picture/image_cleanup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engines/formats/jpeg_segments.h"
#include "tests/support/picture_fixtures.h"

namespace vandrel {
namespace {

using ImageCleanUp::Policy;
using testing::Bytes;
using testing::contains;
using testing::scanData;

void addLocationAndCamera(PictureMetadata& m) {
    m.exif["Exif.Image.Model"] = "VandrelCam X100";
    m.exif["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:00:00";
    m.exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    m.exif["Exif.GPSInfo.GPSLatitude"] = "45/1 30/1 0/1";
    m.exif["Exif.GPSInfo.GPSLongitude"] = "9/1 10/1 0/1";
    m.exif["Exif.GPSInfo.GPSMapDatum"] = "WGS-84";
    m.iptc["Iptc.Application2.City"] = "Castelnuovo";
    m.xmp["Xmp.photoshop.State"] = "Lombardia Region";
}

Bytes photoWithLocation() {
    auto picture = testing::gradient(64, 48).copy();
    const Bytes icc = testing::srgbProfile("sRGB built-in");
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    return testing::withMetadata(testing::saveAs(picture, "jpegsave"), addLocationAndCamera);
}

Recipe cleanUpRecipe(Recipe::CleanUp step) {
    Recipe recipe;
    recipe.cleanUp = {step};
    return recipe;
}

TEST(MetadataCleanUp, RemoveLocationKeepsScansCameraAndDate) {
    testing::TempFolder folder;
    const Bytes source = photoWithLocation();
    testing::writeFile(folder / "photo.jpg", source);
    const auto image = OpenedImage::open(folder / "photo.jpg");
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->facts(0).hasLocation);
    const auto stripped = ImageCleanUp::strip(*image, Policy::removeLocation);
    ASSERT_TRUE(stripped);
    EXPECT_FALSE(contains(*stripped, "Castelnuovo"));
    EXPECT_FALSE(contains(*stripped, "Lombardia Region"));
    EXPECT_FALSE(contains(*stripped, "WGS-84"));
    EXPECT_TRUE(contains(*stripped, "VandrelCam X100"));
    EXPECT_TRUE(contains(*stripped, "2024:05:01 10:00:00"));
    EXPECT_EQ(scanData(*stripped), scanData(source));
    const auto result = OpenedImage::open(*stripped);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->facts(0).hasLocation);
    EXPECT_TRUE(result->facts(0).hasMetadata);
    EXPECT_EQ(result->properties().iccProfile, image->properties().iccProfile);
    if (testing::exiftoolAvailable()) {
        testing::writeFile(folder / "stripped.jpg", *stripped);
        EXPECT_EQ(testing::exiftoolTag(folder / "stripped.jpg", "GPSLatitude"), "");
        EXPECT_EQ(testing::exiftoolTag(folder / "stripped.jpg", "City"), "");
        EXPECT_EQ(testing::exiftoolTag(folder / "stripped.jpg", "Model"), "VandrelCam X100");
    }
}

TEST(MetadataCleanUp, RemoveAllKeepsOrientationSizeAndProfileAndDropsTrailingImages) {
    testing::TempFolder folder;
    auto picture = testing::gradient(64, 48).copy();
    const Bytes icc = testing::displayP3Profile();
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    Bytes source = testing::withMetadata(testing::saveAs(picture, "jpegsave"), [](PictureMetadata& m) {
        addLocationAndCamera(m);
        m.exif["Exif.Image.Orientation"] = uint16_t(6);
    });
    // A secondary image after EOI, as MPF writers leave it, with its own GPS.
    const Bytes trailer = testing::withMetadata(testing::saveAs(testing::gradient(16, 16), "jpegsave"),
                                                [](PictureMetadata& m) {
                                                    m.exif["Exif.GPSInfo.GPSLatitude"] = "45/1 30/1 0/1";
                                                    m.exif["Exif.Image.ImageDescription"] = "TrailingGainMap";
                                                });
    source.insert(source.end(), trailer.begin(), trailer.end());
    testing::writeFile(folder / "photo.jpg", source);
    const auto image = OpenedImage::open(folder / "photo.jpg");
    ASSERT_TRUE(image);
    const auto stripped = ImageCleanUp::strip(*image, Policy::removeAll);
    ASSERT_TRUE(stripped);
    const auto result = OpenedImage::open(*stripped);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->orientation(), 6);
    EXPECT_EQ(result->storedSize(), (PixelSize{64, 48}));
    EXPECT_EQ(result->properties().iccProfile, icc);
    EXPECT_FALSE(result->facts(0).hasMetadata);
    EXPECT_FALSE(result->facts(0).hasLocation);
    for (const char* gone : {"TrailingGainMap", "VandrelCam X100", "Castelnuovo", "2024:05:01"}) {
        EXPECT_FALSE(contains(*stripped, gone)) << gone;
    }
    if (testing::exiftoolAvailable()) {
        testing::writeFile(folder / "stripped.jpg", *stripped);
        EXPECT_EQ(testing::exiftoolTag(folder / "stripped.jpg", "Orientation#"), "6");
        EXPECT_EQ(testing::exiftoolTag(folder / "stripped.jpg", "GPSLatitude"), "");
    }
}

Bytes heicWithLocation() {
    auto picture = testing::gradient(64, 48).copy();
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = "VandrelCam X100";
    exif["Exif.GPSInfo.GPSLatitude"] = "45/1 30/1 0/1";
    exif["Exif.GPSInfo.GPSMapDatum"] = "WGS-84";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    Bytes exifBlock{'E', 'x', 'i', 'f', 0, 0};
    exifBlock.insert(exifBlock.end(), blob.begin(), blob.end());
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_EXIF_NAME, exifBlock.data(), exifBlock.size());
    Exiv2::XmpData xmp;
    xmp["Xmp.photoshop.City"] = "Castelnuovo";
    xmp["Xmp.dc.creator"] = "Someone Creative";
    std::string packet;
    Exiv2::XmpParser::encode(packet, xmp);
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_XMP_NAME, packet.data(), packet.size());
    return testing::saveAs(picture, "heifsave",
                           vips::VImage::option()->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
}

class HeicCleanUp : public ::testing::TestWithParam<Policy> {};

TEST_P(HeicCleanUp, SamePixelsNoRemovedText) {
    testing::TempFolder folder;
    testing::writeFile(folder / "photo.heic", heicWithLocation());
    const auto image = OpenedImage::open(folder / "photo.heic");
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->facts(0).hasLocation);
    const auto stripped = ImageCleanUp::strip(*image, GetParam());
    ASSERT_TRUE(stripped);
    for (const char* gone : {"Castelnuovo", "WGS-84"}) EXPECT_FALSE(contains(*stripped, gone)) << gone;
    EXPECT_EQ(contains(*stripped, "Someone Creative"), GetParam() == Policy::removeLocation);
    const auto result = OpenedImage::open(*stripped);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->facts(0).hasLocation);
    const auto before = image->decode(0, true)->image;
    const auto after = result->decode(0, true)->image;
    EXPECT_EQ((before - after).abs().max(), 0);
    if (testing::exiftoolAvailable()) {
        testing::writeFile(folder / "stripped.heic", *stripped);
        EXPECT_EQ(testing::exiftoolTag(folder / "stripped.heic", "GPSLatitude"), "");
        EXPECT_EQ(testing::exiftoolTag(folder / "stripped.heic", "Model"),
                  GetParam() == Policy::removeLocation ? "VandrelCam X100" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Policies, HeicCleanUp, ::testing::Values(Policy::removeLocation, Policy::removeAll));

TEST(MetadataCleanUp, OnlyJpegAndHeicOfOneRgbOrGreyFrameTakeTheLosslessRoad) {
    testing::TempFolder folder;
    struct Case {
        std::string name;
        Bytes bytes;
        Recipe recipe;
        FileFormat output;
        bool expected;
    };
    Recipe withQuality = cleanUpRecipe(Recipe::CleanUp::removeLocation);
    withQuality.quality = 0.8;
    Recipe rotated = cleanUpRecipe(Recipe::CleanUp::removeMetadata);
    rotated.rotation = Recipe::Rotation::half;
    Recipe safeNameOnly = cleanUpRecipe(Recipe::CleanUp::safeFilename);
    auto frames = vips::VImage::black(8, 24).cast(VIPS_FORMAT_UCHAR).copy();
    frames.set("page-height", 8);
    const std::vector<Case> cases{
        {"JPEG", photoWithLocation(), cleanUpRecipe(Recipe::CleanUp::removeLocation), FileFormat::jpeg, true},
        {"HEIC", heicWithLocation(), cleanUpRecipe(Recipe::CleanUp::removeMetadata), FileFormat::heic, true},
        {"PNG", testing::saveAs(testing::gradient(8, 8), "pngsave"), cleanUpRecipe(Recipe::CleanUp::removeLocation),
         FileFormat::png, false},
        {"CMYK JPEG",
         testing::saveAs(testing::gradient(8, 8).bandjoin_const({0}).copy(
                             vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK)),
                         "jpegsave"),
         cleanUpRecipe(Recipe::CleanUp::removeLocation), FileFormat::jpeg, false},
        {"multi-frame TIFF", testing::saveAs(frames, "tiffsave"), cleanUpRecipe(Recipe::CleanUp::removeLocation),
         FileFormat::tiff, false},
        {"converted JPEG", photoWithLocation(), cleanUpRecipe(Recipe::CleanUp::removeLocation), FileFormat::png, false},
        {"quality asked", photoWithLocation(), withQuality, FileFormat::jpeg, false},
        {"rotation asked", photoWithLocation(), rotated, FileFormat::jpeg, false},
        {"no metadata step", photoWithLocation(), safeNameOnly, FileFormat::jpeg, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::writeFile(folder / "input", c.bytes);
        const auto image = OpenedImage::open(folder / "input");
        ASSERT_TRUE(image);
        EXPECT_EQ(ImageCleanUp::canStripLosslessly(c.recipe, image->facts(0), *image, c.output), c.expected);
    }
}

TEST(MetadataCleanUp, StripThatLeavesARemovedTextIsRejected) {
    const Bytes source = photoWithLocation();
    const auto image = OpenedImage::open(source);
    ASSERT_TRUE(image);
    EXPECT_FALSE(ImageCleanUp::verifyStrip(source, *image, Policy::removeLocation));
    // Location gone from the metadata but the city's text still in the file: rejected.
    jpeg::MetadataBlocks blocks;
    blocks.xmp = Bytes{};
    const std::string note = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><!-- Castelnuovo --></x:xmpmeta>";
    blocks.xmp->assign(note.begin(), note.end());
    const auto leaky = jpeg::rewriteMetadata(source, blocks);
    ASSERT_TRUE(leaky);
    EXPECT_FALSE(OpenedImage::open(*leaky)->facts(0).hasLocation);
    EXPECT_FALSE(ImageCleanUp::verifyStrip(*leaky, *image, Policy::removeLocation));
}

TEST(MetadataCleanUp, RemovedTextsAreLongerThanFiveCharacters) {
    const Bytes shortCity = testing::withMetadata(testing::saveAs(testing::gradient(8, 8), "jpegsave"),
                                                  [](PictureMetadata& m) {
                                                      m.iptc["Iptc.Application2.City"] = "Rome";
                                                      m.iptc["Iptc.Application2.ProvinceState"] = "Lazio Region";
                                                      m.exif["Exif.Image.Model"] = "VandrelCam X100";
                                                  });
    const auto image = OpenedImage::open(shortCity);
    ASSERT_TRUE(image);
    const auto location = ImageCleanUp::removedTexts(*image, Policy::removeLocation);
    EXPECT_EQ(location, (std::set<std::string>{"Lazio Region"}));
    const auto all = ImageCleanUp::removedTexts(*image, Policy::removeAll);
    EXPECT_TRUE(all.count("VandrelCam X100"));
    EXPECT_FALSE(all.count("Rome"));
}

TEST(MetadataCleanUp, MetadataForRedrawDropsPixelSizeAndTurnsUpright) {
    const Bytes source = testing::withMetadata(photoWithLocation(), [](PictureMetadata& m) {
        m.exif["Exif.Image.Orientation"] = uint16_t(6);
        m.exif["Exif.Photo.PixelXDimension"] = uint32_t(64);
        m.exif["Exif.Photo.PixelYDimension"] = uint32_t(48);
        m.exif["Exif.Photo.ExposureTime"] = "1/125";
    });
    const auto image = OpenedImage::open(source);
    ASSERT_TRUE(image);
    for (bool removeLocation : {false, true}) {
        SCOPED_TRACE(removeLocation);
        const auto metadata = ImageCleanUp::metadataForRedraw(*image, removeLocation, true);
        ASSERT_TRUE(metadata);
        ASSERT_TRUE(metadata->exif);
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, metadata->exif->data(), static_cast<std::uint32_t>(metadata->exif->size()));
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")), exif.end());
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelYDimension")), exif.end());
        EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1);
        EXPECT_EQ(exif["Exif.Image.Model"].toString(), "VandrelCam X100");
        EXPECT_EQ(exif["Exif.Photo.ExposureTime"].toString(), "1/125");
        EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")) == exif.end(), removeLocation);
    }
    EXPECT_FALSE(
        ImageCleanUp::metadataForRedraw(*OpenedImage::open(testing::saveAs(testing::gradient(8, 8), "pngsave")), false,
                                        true));
}

TEST(MetadataCleanUp, AttachedMetadataIsWhatASaveWrites) {
    const auto image = OpenedImage::open(photoWithLocation());
    const auto metadata = ImageCleanUp::metadataForRedraw(*image, true, true);
    auto picture = image->decode(0, true)->image;
    const Bytes saved = testing::saveAs(ImageCleanUp::attachMetadata(picture, &*metadata), "jpegsave");
    const auto result = OpenedImage::open(saved);
    EXPECT_FALSE(result->facts(0).hasLocation);
    EXPECT_TRUE(contains(saved, "VandrelCam X100"));
    const Bytes bare = testing::saveAs(ImageCleanUp::attachMetadata(picture, nullptr), "jpegsave");
    EXPECT_FALSE(OpenedImage::open(bare)->facts(0).hasMetadata);
}

}  // namespace
}  // namespace vandrel
