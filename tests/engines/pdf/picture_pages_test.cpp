/*
 * Covers how a picture becomes a page of a PDF: first the arithmetic of the page and picture
 * boxes, then whole files that are written by picturePDFPage and read back with qpdf. The
 * PagePicture fixture carries a file test along one path: bytes go to a temporary folder, are
 * opened, turned into a PDF at one fixed destination and read from there. A test therefore has to
 * write before it asks for the page. The file tests tell apart the forms the image stream can
 * take: plain samples, samples with a soft mask, or JPEG data. The last one expects a refusal that
 * leaves no file.
 */
#include "engines/pdf/picture_pages.h"

#include "engines/pdf/pdf_document.h"
#include "engines/picture/image_cleanup.h"
#include "engines/picture/picture_libraries.h"
#include "tests/engines/pdf/pdf_engine_fixtures.h"
#include "tests/support/picture_fixtures.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace vandrel {
namespace {

using PageSize = Recipe::PDFOptions::PageSize;

// The order of the members matters: destination is initialised by calling folder.file, so folder
// has to be declared, and thus built, before it.
struct PagePicture {
    testing::TempFolder folder;
    std::filesystem::path destination = folder.file("page.pdf");

    // The tests that build pictures declare this fixture first, so the libraries are set up before
    // their first vips call.
    PagePicture() { initializePictureLibraries(); }

    OpenedImage open(const testing::Bytes& bytes, const std::string& name) {
        const auto file = folder.file(name);
        testing::writeFile(file, bytes);
        auto picture = OpenedImage::open(file);
        EXPECT_TRUE(picture);
        return *picture;
    }

    // Returns the number picturePDFPage reports on success, which the tests read as a frame count:
    // 1 for a still PNG, 3 for a GIF of three frames. A failure is recorded with its kind and
    // gives 0, a count none of the callers expects.
    std::int64_t write(const OpenedImage& picture, PageSize size = PageSize::matchImage) {
        auto written = picturePDFPage(picture, size, destination);
        if (const auto* failure = std::get_if<StageFailure>(&written)) {
            ADD_FAILURE() << rawValue(failure->reason.kind());
            return 0;
        }
        EXPECT_TRUE(testing::passesQPDFCheck(destination));
        return std::get<std::int64_t>(written);
    }

    // The page's media box and its one picture XObject.
    std::pair<std::vector<double>, QPDFObjectHandle> page(QPDF& document) {
        // The caller passes the QPDF in and keeps it, because the returned image handle refers to
        // an object inside that document and is of use only while it lives.
        document.processFile(destination.c_str());
        QPDFObjectHandle page = QPDFPageDocumentHelper(document).getAllPages().at(0).getObjectHandle();
        std::vector<double> box;
        // A PDF may store these numbers as integers or reals, and getNumericValue accepts both.
        for (auto& item : page.getKey("/MediaBox").getArrayAsVector()) box.push_back(item.getNumericValue());
        return {box, page.getKey("/Resources").getKey("/XObject").getKey("/Im0")};
    }
};

TEST(PicturePages, PointSizeAndLayout) {
    // Landscape A4 is 595.28 points high; a margin of 24 on either side leaves 547.28 for a
    // picture 631.5 high, a scale of about 0.867. The width then becomes about 729.7, which also
    // fits, so the height is what limits the scale.
    const double a4Scale = (595.28 - 48) / 631.5;
    // Expected sizes are in points. 3000 pixels at 300 dpi are 10 inches, so 720. Without a
    // resolution the longer side becomes 842, and 3000 * 842 / 4000 gives 631.5. Orientation 6
    // swaps the sides. On paper the page turns to suit the picture, and a small one is centred
    // without being enlarged: 144 wide on 792 starts at x = 324. An empty picture still gets a
    // page of 1 by 1.
    const struct {
        PixelSize stored;
        std::optional<double> dpi;
        int orientation;
        PageSize pageSize;
        PicturePageLayout layout;
    } cases[] = {
        {{3000, 2000}, 300, 1, PageSize::matchImage, {{0, 0, 720, 480}, {0, 0, 720, 480}}},
        {{4000, 3000}, std::nullopt, 1, PageSize::matchImage, {{0, 0, 842, 631.5}, {0, 0, 842, 631.5}}},
        {{4000, 3000}, std::nullopt, 6, PageSize::matchImage, {{0, 0, 631.5, 842}, {0, 0, 631.5, 842}}},
        {{4000, 3000},
         std::nullopt,
         1,
         PageSize::a4,
         {{0, 0, 841.89, 595.28}, {(841.89 - 842 * a4Scale) / 2, 24, 842 * a4Scale, 631.5 * a4Scale}}},
        {{300, 200}, 150, 1, PageSize::letter, {{0, 0, 792, 612}, {(792 - 144) / 2.0, (612 - 96) / 2.0, 144, 96}}},
        {{200, 300}, 150, 1, PageSize::a4, {{0, 0, 595.28, 841.89}, {(595.28 - 96) / 2, (841.89 - 144) / 2, 96, 144}}},
        {{0, 0}, std::nullopt, 1, PageSize::matchImage, {{0, 0, 1, 1}, {0, 0, 1, 1}}},
    };
    for (const auto& each : cases) {
        const PicturePageLayout layout = picturePageLayout(picturePointSize(each.stored, each.dpi, each.orientation),
                                                           each.pageSize);
        SCOPED_TRACE(std::to_string(each.stored.width) + " " + std::to_string(each.orientation));
        // Page sizes are compared exactly, while the picture's box gets a small tolerance, since
        // scaling and centring may round differently here and in the code under test.
        EXPECT_EQ(layout.page.width, each.layout.page.width);
        EXPECT_EQ(layout.page.height, each.layout.page.height);
        EXPECT_NEAR(layout.picture.x, each.layout.picture.x, 1e-9);
        EXPECT_NEAR(layout.picture.y, each.layout.picture.y, 1e-9);
        EXPECT_NEAR(layout.picture.width, each.layout.picture.width, 1e-9);
        EXPECT_NEAR(layout.picture.height, each.layout.picture.height, 1e-9);
    }
}

TEST(PicturePages, PictureAtItsOwnPrintedSizeStaysLossless) {
    PagePicture test;
    // libvips counts resolution in pixels per millimetre, hence the division by 25.4. At 150 dpi,
    // 300 by 200 pixels print as 144 by 96 points.
    const auto pixels = testing::gradient(300, 200).copy(
        vips::VImage::option()->set("xres", 150 / 25.4)->set("yres", 150 / 25.4));
    const auto picture = test.open(testing::saveAs(pixels, "pngsave"), "plain.png");
    EXPECT_EQ(test.write(picture), 1);

    QPDF document;
    auto [box, image] = test.page(document);
    // PNG keeps its resolution in whole pixels a metre.
    ASSERT_EQ(box.size(), 4u);
    // 150 dpi is about 5905.5 pixels a metre, so rounding to a whole number shifts the width by
    // roughly 0.01 points; the tolerance absorbs that.
    EXPECT_NEAR(box[2], 144, 0.05);
    EXPECT_NEAR(box[3], 96, 0.05);
    EXPECT_FALSE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    EXPECT_FALSE(image.getDict().hasKey("/SMask"));
    const auto samples = readStreamData(image);
    ASSERT_TRUE(samples);
    std::size_t size = 0;
    // The source pixels are laid out row after row without padding, so equality with the stream's
    // samples shows that no value changed on the way.
    void* memory = pixels.write_to_memory(&size);
    EXPECT_EQ(*samples, std::string(static_cast<const char*>(memory), size));
    // libvips hands over a buffer that the caller has to release with g_free.
    g_free(memory);
}

TEST(PicturePages, TransparentPictureGetsASoftMask) {
    PagePicture test;
    auto pixels = testing::gradient(64, 64);
    // The alpha band is the x coordinate times 4, so it runs from 0 in the left column to 252 in
    // the right one and no pixel is fully opaque.
    pixels = pixels.bandjoin(vips::VImage::xyz(64, 64)[0].cast(VIPS_FORMAT_UCHAR) * 4);
    // Multiplying widened the alpha band's format and the join brought the others along, so the
    // result is cast back to 8 bits before it is saved.
    pixels = pixels.cast(VIPS_FORMAT_UCHAR);
    test.write(test.open(testing::saveAs(pixels, "pngsave"), "clear.png"));

    QPDF document;
    auto [box, image] = test.page(document);
    QPDFObjectHandle mask = image.getDict().getKey("/SMask");
    // Asserted, not just expected, because the next check reads the mask's dictionary.
    ASSERT_TRUE(mask.isStream());
    EXPECT_TRUE(mask.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceGray"));
    EXPECT_TRUE(image.getDict().getKey("/ColorSpace").isNameAndEquals("/DeviceRGB"));
}

TEST(PicturePages, OpaqueWebPGoesThroughJPEG) {
    PagePicture test;
    test.write(test.open(testing::saveAs(testing::gradient(120, 80, true), "webpsave"), "photo.webp"));
    QPDF document;
    auto [box, image] = test.page(document);
    // PDF has no filter for WebP data, so the file cannot be embedded as it is; a JPEG stream
    // takes its place, and without transparency there is no mask to go with it.
    EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    EXPECT_FALSE(image.getDict().hasKey("/SMask"));
}

TEST(PicturePages, RotatedJPEGIsEmbeddedStrippedAndShownUpright) {
    PagePicture test;
    // Left half red, right half blue, stored sideways: orientation 6 turns the
    // left column to the top.
    const auto red = (vips::VImage::black(60, 40, vips::VImage::option()->set("bands", 3)) +
                      std::vector<double>{255, 0, 0});
    const auto blue = (vips::VImage::black(60, 40, vips::VImage::option()->set("bands", 3)) +
                       std::vector<double>{0, 0, 255});
    // The stored picture is 120 by 40. Adding the colour constants left the 8-bit format, hence
    // the cast, and the sRGB tag marks the three bands as colour.
    const auto stored = red.join(blue, VIPS_DIRECTION_HORIZONTAL)
                            .cast(VIPS_FORMAT_UCHAR)
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    // The orientation has to take effect on the page, while the GPS fields have to disappear. The
    // map datum is plain, distinctive text that can be searched for in the finished PDF.
    const auto bytes = testing::withMetadata(testing::saveAs(stored, "jpegsave"), [](PictureMetadata& metadata) {
        metadata.exif["Exif.Image.Orientation"] = uint16_t(6);
        metadata.exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
        metadata.exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URational(52, 1);
        metadata.exif["Exif.GPSInfo.GPSMapDatum"] = "TESTDATUM-WGS84";
    });
    const auto picture = test.open(bytes, "sideways.jpg");
    // If the orientation were not read back, the checks on the upright page would prove nothing,
    // so the test stops here.
    ASSERT_EQ(picture.orientation(), 6);
    test.write(picture);

    QPDF document;
    auto [box, image] = test.page(document);
    EXPECT_LT(box[2], box[3]);  // upright: taller than wide
    EXPECT_TRUE(image.getDict().getKey("/Filter").isNameAndEquals("/DCTDecode"));
    const auto stripped = ImageCleanUp::strip(picture, ImageCleanUp::Policy::removeAll);
    ASSERT_TRUE(stripped);
    // The raw stream data is the JPEG still compressed. Being equal byte for byte to the stripped
    // file, it shows that the picture was not encoded a second time.
    const auto embedded = image.getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(embedded->getBuffer()), embedded->getSize()),
              std::string(stripped->begin(), stripped->end()));
    // Searches the whole PDF, not just the image stream, so the text would also be found if it had
    // been copied elsewhere in the clear.
    EXPECT_EQ(testing::readFile(test.destination).find("TESTDATUM"), std::string::npos);

    // Without an output name pdftoppm writes the image to its standard output, and at 72 dpi one
    // pixel stands for one point.
    const std::string png = testing::runTool("pdftoppm -png -r 72 '" + test.destination.string() + "'");
    // The source does not copy the bytes, and pixels are read on demand, so png has to stay alive
    // as long as page is used.
    auto page = vips::VImage::pngload_source(vips::VSource::new_from_memory(png.data(), png.size()));
    // Only the outer thirds are measured. The border between red and blue lies in the middle
    // third, where JPEG smears the colours, and the wide thresholds leave room for the loss
    // elsewhere.
    const auto top = page.crop(0, 0, page.width(), page.height() / 3);
    const auto bottom = page.crop(0, page.height() * 2 / 3, page.width(), page.height() / 3);
    EXPECT_GT(top[0].avg(), 200);
    EXPECT_LT(top[2].avg(), 60);
    EXPECT_GT(bottom[2].avg(), 200);
    EXPECT_LT(bottom[0].avg(), 60);
}

TEST(PicturePages, AnimatedGIFGivesItsFrameCount) {
    PagePicture test;
    auto frames = testing::gradient(40, 120).copy();
    // libvips holds an animation as one tall strip: 120 rows with a page height of 40 make 3
    // frames. The field is set on a copy, so the image it came from keeps its metadata.
    frames.set("page-height", 40);
    EXPECT_EQ(test.write(test.open(testing::saveAs(frames, "gifsave"), "moving.gif")), 3);
    QPDF document;
    auto [box, image] = test.page(document);
    // A height of 40, not 120, shows that a single frame was embedded and not the strip.
    EXPECT_EQ(image.getDict().getKey("/Height").getIntValue(), 40);
}

TEST(PicturePages, PictureBeyondTheLimitsIsTooLargeForAPage) {
    PagePicture test;
    const auto picture = test.open(testing::pngHeaderOnly(30000, 10), "wide.png");
    // Called directly, since the fixture's write would record the expected refusal as a test
    // failure. Only one side is long here: 30000 by 10 is just 300,000 pixels.
    auto written = picturePDFPage(picture, PageSize::matchImage, test.destination);
    ASSERT_TRUE(std::holds_alternative<StageFailure>(written));
    EXPECT_EQ(std::get<StageFailure>(written).reason, FileFailureReason::tooLargeForFormat(FileFormat::pdf));
    EXPECT_FALSE(std::filesystem::exists(test.destination));
}

}  // namespace
}  // namespace vandrel
