/*
 * Checks how pictures in a PDF are measured, downsampled and encoded again as JPEG, and which ones
 * stay as they are. The usual test saves a source with one picture, rewrites it at a resolution
 * and quality, then reads width, filter, stored size or mean colour back. The expected width
 * follows from the drawn size in points: points / 72 x dpi. A picture left alone still yields
 * Done, so the outcome does not tell whether it changed; the assertions on the output do.
 */
#include "engines/pdf/pdf_image_rewriter.h"

#include "engines/pdf/pdf_document.h"
#include "tests/engines/pdf/pdf_engine_fixtures.h"

#include <gtest/gtest.h>

#include <fstream>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>

namespace vandrel {
namespace {

using testing::PDFFixture;
using testing::PictureCoding;
using testing::TempFolder;

// folder must stay the first member, because source and output are initialised from it in
// declaration order. A test has to write source before it calls rewrite, which reads that file and
// puts the result in output.
struct Written {
    TempFolder folder;
    std::filesystem::path source = folder.file("source.pdf");
    std::filesystem::path output = folder.file("output.pdf");

    Outcome<Done> rewrite(double dpi, double quality) {
        return PDFImageRewriter::rewrite(source, output, dpi, quality);
    }
};

TEST(PDFImageRewriter, MeasuresTheLargestDrawnSizeThroughSavedStatesAndForms) {
    PDFFixture fixture;
    QPDF& document = fixture.qpdf();
    QPDFObjectHandle picture = fixture.imageXObject(40, 20, true);
    QPDFObjectHandle other = fixture.imageXObject(10, 10, true);
    // The form has its own /Im1, a different picture from the page's, so names must be looked up
    // in the resources of the content being read and sizes kept by object id.
    QPDFObjectHandle form = fixture.formXObject("q 2 0 0 2 0 0 cm /Im1 Do Q");
    form.getDict().replaceKey("/Matrix", "[0.5 0 0 0.5 0 0]"_qpdf);
    form.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
    form.getDict().getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Im1", other}}));
    // A form that draws itself must not be followed forever.
    QPDFObjectHandle loop = fixture.formXObject("/Fx2 Do");
    loop.getDict().replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
    loop.getDict().getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Fx2", loop}}));

    // Q drops the 30 x 10 scale before the third draw, which therefore sees the unit matrix. The
    // quarter turn puts its 90s off the diagonal, so a size taken from the first and fourth matrix
    // numbers alone would come out as 0.
    fixture.addPage(
        "q 100 0 0 50 0 0 cm /Im1 Do Q q 0.5 0 0 0.5 0 0 cm q 300 0 0 80 0 0 cm /Im1 Do Q Q "
        "q 30 0 0 10 0 0 cm Q /Im1 Do 0 90 -90 0 0 0 cm /Fx1 Do /Fx2 Do",
        612, 792, {{"Im1", picture}, {"Fx1", form}, {"Fx2", loop}});
    const auto drawn = PDFImageRewriter::drawnPictures(document);

    // The form that draws itself adds no entry. The 150 x 50 expected next belongs to no single
    // draw: width and height are each the largest over all draws.
    ASSERT_EQ(drawn.size(), 2u);
    // 100 x 50, then 150 x 40 inside the half scale; the unscaled draw adds 1 x 1.
    EXPECT_EQ(drawn.at(picture.getObjGen()), (PDFImageRewriter::DrawnSize{150, 50}));
    // A quarter turn of 90, the form's half scale and its own double scale.
    EXPECT_EQ(drawn.at(other.getObjGen()), (PDFImageRewriter::DrawnSize{90, 90}));
}

TEST(PDFImageRewriter, DownsamplesToTheLevelAtTheLargestDrawnSizeAndReencodesAsJPEG) {
    Written written;
    {
        PDFFixture fixture;
        QPDFObjectHandle picture = testing::pictureXObject(fixture.qpdf(), 900, 600, 3, PictureCoding::jpeg);
        testing::addPicturePage(fixture, picture, 216, 144);
        fixture.write(written.source);
    }
    ASSERT_EQ(written.rewrite(150, 0.62), Outcome<Done>{Done{}});

    const auto before = testing::picturesOf(written.source);
    const auto after = testing::picturesOf(written.output);
    ASSERT_EQ(after.size(), 1u);
    // 3 x 2 inches at 150 dpi.
    EXPECT_EQ(after[0].width, 450);
    EXPECT_EQ(after[0].height, 300);
    EXPECT_EQ(after[0].filter, "/DCTDecode");
    EXPECT_LT(after[0].rawBytes, before.at(0).rawBytes);
    EXPECT_TRUE(testing::passesQPDFCheck(written.output));
    const auto original = testing::meanColour(written.source);
    const auto rewritten = testing::meanColour(written.output);
    // Resampling and JPEG change single pixels, so band averages are compared instead, within 4.
    for (std::size_t band = 0; band < original.size(); ++band) EXPECT_NEAR(rewritten.at(band), original[band], 4);
}

TEST(PDFImageRewriter, KeepsAPictureWhoseNewStreamWouldBeLarger) {
    Written written;
    {
        PDFFixture fixture;
        // A flat grey picture deflates to almost nothing.
        QPDFObjectHandle picture = fixture.qpdf().newStream(std::string(400 * 400, '\x80'));
        picture.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        picture.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(400));
        picture.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(400));
        picture.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        picture.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        // 100 points at 300 dpi allow 417 pixels, more than the 400 there are, so there is nothing
        // to downsample and a JPEG would have to beat 160000 equal bytes deflated.
        testing::addPicturePage(fixture, picture, 100, 100);
        fixture.write(written.source);
    }
    ASSERT_EQ(written.rewrite(300, 0.8), Outcome<Done>{Done{}});
    const auto after = testing::picturesOf(written.output);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].width, 400);
    // The fixture sets no filter; /FlateDecode is what qpdf's writer adds when it saves an
    // uncompressed stream.
    EXPECT_EQ(after[0].filter, "/FlateDecode");
}

TEST(PDFImageRewriter, RewritesEveryColourModelItTakesAndKeepsTheColours) {
    const struct {
        int components;
        PictureCoding coding;
    } cases[] = {{1, PictureCoding::flate},
                 {1, PictureCoding::jpeg},
                 {3, PictureCoding::flate},
                 {4, PictureCoding::flate}};
    for (const auto& each : cases) {
        Written written;
        {
            PDFFixture fixture;
            QPDFObjectHandle picture = testing::pictureXObject(fixture.qpdf(), 600, 600, each.components, each.coding);
            // 600 pixels over 144 points, or 2 inches, come down to 300 at 150 dpi in every case.
            testing::addPicturePage(fixture, picture, 144, 144);
            fixture.write(written.source);
        }
        ASSERT_EQ(written.rewrite(150, 0.8), Outcome<Done>{Done{}});
        const auto after = testing::picturesOf(written.output);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].width, 300) << each.components;
        EXPECT_EQ(after[0].filter, "/DCTDecode");
        const auto original = testing::meanColour(written.source);
        const auto rewritten = testing::meanColour(written.output);
        for (std::size_t band = 0; band < original.size(); ++band) {
            EXPECT_NEAR(rewritten.at(band), original[band], 4) << each.components << " band " << band;
        }
    }
}

TEST(PDFImageRewriter, ExpandsIndexedPicturesToTheirBaseSpace) {
    Written written;
    {
        PDFFixture fixture;
        std::string indices(300 * 300, '\0');
        // 31 x 300 is a multiple of 4, so without the row term i / 300 all rows would be alike; 17
        // % 4 = 1 shifts each row by one index. Pixel 0 has index 0, and pixel 300 right below it
        // gets 9317 % 4 = 1.
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<char>((i * 31 + i / 300 * 17) % 4);
        QPDFObjectHandle picture = fixture.qpdf().newStream(indices);
        QPDFObjectHandle dict = picture.getDict();
        dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        dict.replaceKey("/Width", QPDFObjectHandle::newInteger(300));
        dict.replaceKey("/Height", QPDFObjectHandle::newInteger(300));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        // The 3 is the highest index, so the palette has four entries for indices 0 to 3. Indices
        // cannot be averaged, since a value between two of them names an unrelated colour;
        // downsampling needs the base colours first.
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::parse("[/Indexed /DeviceRGB 3 <FF000000FF000000FFFFFF00>]"));
        testing::addPicturePage(fixture, picture, 72, 72);
        fixture.write(written.source);
    }
    ASSERT_EQ(written.rewrite(100, 0.9), Outcome<Done>{Done{}});

    QPDF document;
    document.processFile(written.output.c_str());
    const auto pictures = testing::picturesOf(written.output);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 100);
    EXPECT_EQ(pictures[0].filter, "/DCTDecode");
    const auto original = testing::meanColour(written.source);
    const auto rewritten = testing::meanColour(written.output);
    for (std::size_t band = 0; band < original.size(); ++band) EXPECT_NEAR(rewritten.at(band), original[band], 6);
}

TEST(PDFImageRewriter, LeavesPicturesItMustNotTouchAsTheyAre) {
    // Each row gives the picture a trait that rules it out. A /Mask range, for example, compares
    // exact sample values, which lossy coding would shift, and /Decode [1 0] inverts what the
    // samples mean.
    const char* const dictionaries[] = {
        "<< /ImageMask true /BitsPerComponent 1 >>",
        "<< /BitsPerComponent 16 /ColorSpace /DeviceGray >>",
        "<< /BitsPerComponent 8 /ColorSpace /DeviceGray /Decode [1 0] >>",
        "<< /BitsPerComponent 8 /ColorSpace /DeviceGray /Mask [0 10] >>",
        "<< /BitsPerComponent 8 /ColorSpace /Lab >>",
        "<< /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /JPXDecode >>",
    };
    for (const char* extra : dictionaries) {
        Written written;
        {
            PDFFixture fixture;
            QPDFObjectHandle picture = fixture.imageXObject(400, 400, true);
            QPDFObjectHandle overrides = QPDFObjectHandle::parse(extra);
            for (const std::string& key : overrides.getKeys()) picture.getDict().replaceKey(key, overrides.getKey(key));
            testing::addPicturePage(fixture, picture, 72, 72);
            fixture.write(written.source);
        }
        // At 72 dpi a picture one inch wide needs only 72 of its 400 pixels, so an unchanged width
        // shows that it was passed over, not that it was small enough already.
        ASSERT_EQ(written.rewrite(72, 0.3), Outcome<Done>{Done{}}) << extra;
        const auto after = testing::picturesOf(written.output);
        ASSERT_EQ(after.size(), 1u) << extra;
        EXPECT_EQ(after[0].width, 400) << extra;
        EXPECT_NE(after[0].filter, "/DCTDecode") << extra;
    }
}

TEST(PDFImageRewriter, RefusesAJPEGLargerThanItsDictionarySays) {
    Written written;
    {
        PDFFixture fixture;
        QPDFObjectHandle picture = testing::pictureXObject(fixture.qpdf(), 800, 800, 1, PictureCoding::jpeg);
        // The stream holds 800 x 800 pixels while the dictionary claims 20 x 20. At 10 dpi the
        // inch needs 10 pixels, fewer than even the claimed 20, so by size alone the picture would
        // be downsampled; the mismatch is what keeps it.
        picture.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(20));
        picture.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(20));
        testing::addPicturePage(fixture, picture, 72, 72);
        fixture.write(written.source);
    }
    ASSERT_EQ(written.rewrite(10, 0.3), Outcome<Done>{Done{}});
    const auto before = testing::picturesOf(written.source);
    const auto after = testing::picturesOf(written.output);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].rawBytes, before.at(0).rawBytes);
}

TEST(PDFImageRewriter, KeepsTheSoftMaskAndTheEncryption) {
    Written written;
    {
        PDFFixture fixture;
        QPDFObjectHandle picture = testing::pictureXObject(fixture.qpdf(), 600, 600, 3, PictureCoding::jpeg);
        QPDFObjectHandle mask = fixture.imageXObject(600, 600, true);
        picture.getDict().replaceKey("/SMask", mask);
        testing::addPicturePage(fixture, picture, 144, 144);
        fixture.write(written.source, PDFFixture::Encryption::ownerRestricted);
    }
    ASSERT_EQ(written.rewrite(150, 0.6), Outcome<Done>{Done{}});

    PDFOpenResult opened = openPDF(written.output);
    ASSERT_TRUE(opened.document);
    // This kind of file opens without a password, so a successful open would not reveal that the
    // encryption was lost; hence the explicit check.
    EXPECT_TRUE(opened.document->isEncrypted());
    const auto pictures = testing::picturesOf(written.output);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].width, 300);
    QPDFObjectHandle page = opened.document->getAllPages().at(0);
    QPDFObjectHandle mask = page.getKey("/Resources").getKey("/XObject").getKey("/Im1").getDict().getKey("/SMask");
    ASSERT_TRUE(mask.isStream());
    // A soft mask is stretched over the picture's area whatever its pixel count, so it can stay at
    // 600 while the picture goes down to 300.
    EXPECT_EQ(mask.getDict().getKey("/Width").getIntValue(), 600);
    EXPECT_TRUE(testing::passesQPDFCheck(written.output));
}

// Every picture of every page, by page and resource name: its dictionary
// and its stored bytes.
std::map<std::string, std::pair<std::string, std::string>> storedPictures(const std::filesystem::path& file) {
    // A file that cannot be opened gives an empty map, which the caller's size check or at turns
    // into a failure.
    PDFOpenResult opened = openPDF(file);
    std::map<std::string, std::pair<std::string, std::string>> pictures;
    if (!opened.document) return pictures;
    int index = 0;
    for (QPDFObjectHandle page : opened.document->getAllPages()) {
        QPDFObjectHandle xobjects = page.getKey("/Resources").getKey("/XObject");
        for (const std::string& name : xobjects.getKeys()) {
            QPDFObjectHandle picture = xobjects.getKey(name);
            // The copy keeps removeKey away from the stream's own dictionary. /Length can go
            // because the stored bytes are compared in full.
            QPDFObjectHandle dictionary = picture.getDict().shallowCopy();
            dictionary.removeKey("/Length");
            const std::shared_ptr<Buffer> raw = picture.getRawStreamData();
            // Names keep their slash, so /A on the first page has the key 0/A, and a picture used
            // on two pages appears twice.
            pictures[std::to_string(index) + name] = {dictionary.unparseResolved(),
                                                      std::string(reinterpret_cast<const char*>(raw->getBuffer()),
                                                                  raw->getSize())};
        }
        ++index;
    }
    return pictures;
}

TEST(PDFImageRewriter, PicturesDoneSideBySideComeOutAsWhenDoneOneByOne) {
    TempFolder folder;
    const auto source = folder.file("source.pdf");
    {
        PDFFixture fixture;
        QPDF& document = fixture.qpdf();
        // Drawn 216 points wide on the first page and 400 on the third, this picture needs 400 /
        // 72 x 110 = 611 pixels, so all pages must be measured before it is resampled.
        QPDFObjectHandle shared = testing::pictureXObject(document, 900, 600, 3, PictureCoding::jpeg, 1);
        std::string samples(200 * 200, '\0');
        // The seed is fixed and mt19937 yields the same sequence everywhere, so the source is the
        // same in each run; % 3 stays within the palette of three entries.
        std::mt19937 random(5);
        for (char& sample : samples) sample = static_cast<char>(random() % 3);
        QPDFObjectHandle indices = document.newStream(samples);
        indices.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
        indices.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(200));
        indices.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(200));
        indices.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        indices.getDict().replaceKey("/ColorSpace",
                                     QPDFObjectHandle::parse("[/Indexed /DeviceRGB 2 <FF000000FF000000FF>]"));
        fixture.addPage("q 216 0 0 144 0 0 cm /A Do Q q 100 0 0 100 220 0 cm /B Do Q q 90 0 0 60 0 200 cm /C Do Q", 612,
                        792,
                        {{"A", shared},
                         {"B", testing::pictureXObject(document, 500, 500, 1, PictureCoding::jpeg, 2)},
                         {"C", testing::pictureXObject(document, 300, 200, 1, PictureCoding::flate, 3)}});
        fixture.addPage("q 100 0 0 100 0 0 cm /D Do Q q 150 0 0 150 200 0 cm /E Do Q", 612, 792,
                        {{"D", indices},
                         {"E", testing::pictureXObject(document, 400, 400, 4, PictureCoding::flate, 4)}});
        // The shared picture drawn larger on a later page.
        fixture.addPage("q 400 0 0 266 0 0 cm /A Do Q", 612, 792, {{"A", shared}});
        fixture.write(source);
    }
    // The two runs differ only in the output name and the last argument, 0 and 4, and neither the
    // dictionaries nor the bytes of the pictures may depend on it.
    ASSERT_EQ(PDFImageRewriter::rewrite(source, folder.file("alone.pdf"), 110, 0.5, {}, 0), Outcome<Done>{Done{}});
    ASSERT_EQ(PDFImageRewriter::rewrite(source, folder.file("side-by-side.pdf"), 110, 0.5, {}, 4),
              Outcome<Done>{Done{}});

    const auto before = storedPictures(source);
    const auto alone = storedPictures(folder.file("alone.pdf"));
    const auto sideBySide = storedPictures(folder.file("side-by-side.pdf"));
    // Three pictures on the first page, two on the second and the shared one again on the third
    // make 6 entries from 5 objects.
    ASSERT_EQ(alone.size(), 6u);
    EXPECT_EQ(sideBySide, alone);
    int rewritten = 0;
    // Two equal outputs would prove little if nothing had been rewritten, so every entry also has
    // to differ from the source.
    for (const auto& [name, picture] : alone) rewritten += picture != before.at(name) ? 1 : 0;
    EXPECT_EQ(rewritten, 6);
    // Only the written copies are left: the spooled streams leave no file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST(PDFImageRewriter, FailsForWhatIsNotAPDFAndStopsWhenCancelled) {
    Written written;
    testing::writeScannedPDF(written.source, 1);
    std::stop_source stop;
    // The stop is requested before the call, so the result does not depend on timing, and no
    // output file may be left behind.
    stop.request_stop();
    EXPECT_EQ(PDFImageRewriter::rewrite(written.source, written.output, 72, 0.3, stop.get_token()),
              Outcome<Done>{Cancelled{}});
    EXPECT_FALSE(std::filesystem::exists(written.output));

    std::ofstream(written.folder.file("text.pdf")) << "not a PDF at all";
    // The file exists, so what fails is reading it as a PDF, and that is reported as a failure
    // value rather than thrown.
    EXPECT_EQ(PDFImageRewriter::rewrite(written.folder.file("text.pdf"), written.output, 72, 0.3),
              Outcome<Done>{StageFailure{FileFailureReason::unreadable()}});
}

}  // namespace
}  // namespace vandrel
