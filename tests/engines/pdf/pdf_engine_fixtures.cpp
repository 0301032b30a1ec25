/*
 * Makes the pictures and PDFs that the compressor and engine tests work on, and reads finished
 * files back to judge them. Noise pixels are encoded, wrapped as an image XObject and placed on a
 * page, and the writers repeat this for each page of a document. The readers go the other way: one
 * lists the pictures stored in a file, one draws a page and averages its colours, and one lets the
 * qpdf tool check the structure. Seeds are fixed, so a test gets the same input on every run.
 */
#include "tests/engines/pdf/pdf_engine_fixtures.h"

#include "engines/picture/picture_libraries.h"

#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <vips/vips8>

#include <random>
#include <set>
#include <stdexcept>

namespace vandrel::testing {

// Returns width * height * bands bytes with the channels interleaved. Blurring the noise makes
// neighbouring pixels alike, as in a photo, so JPEG can compress it; the cast clips values outside
// 0 to 255.
std::string photoPixels(int width, int height, int bands, unsigned seed) {
    initializePictureLibraries();
    std::vector<vips::VImage> channels;
    for (int band = 0; band < bands; ++band) {
        channels.push_back(vips::VImage::gaussnoise(width, height,
                                                    vips::VImage::option()
                                                        ->set("mean", 128.0)
                                                        ->set("sigma", 90.0)
                                                        ->set("seed", static_cast<int>(seed * 7 + band)))
                               .gaussblur(2.5)
                               .cast(VIPS_FORMAT_UCHAR));
    }
    vips::VImage picture = vips::VImage::bandjoin(channels);
    std::size_t size = 0;
    void* memory = picture.write_to_memory(&size);
    std::string pixels(static_cast<const char*>(memory), size);
    // libvips allocates this buffer with GLib and hands it to the caller, so it is released with
    // g_free once the bytes are copied.
    g_free(memory);
    return pixels;
}

std::string jpegOf(const std::string& pixels, int width, int height, int bands, int quality) {
    initializePictureLibraries();
    // libvips does not copy this memory, so `pixels` must outlive the image. It does, because the
    // JPEG is encoded in full before the function returns.
    vips::VImage picture = vips::VImage::new_from_memory(const_cast<char*>(pixels.data()), pixels.size(), width, height,
                                                         bands, VIPS_FORMAT_UCHAR);
    // Raw bytes carry no colour meaning, so it is derived from the band count. Without it the
    // encoder could not tell four-channel CMYK from RGB with an extra channel.
    const VipsInterpretation interpretation = bands == 1   ? VIPS_INTERPRETATION_B_W
                                              : bands == 4 ? VIPS_INTERPRETATION_CMYK
                                                           : VIPS_INTERPRETATION_sRGB;
    picture = picture.copy(vips::VImage::option()->set("interpretation", interpretation));
    VipsBlob* blob = picture.jpegsave_buffer(vips::VImage::option()->set("Q", quality)->set("strip", true));
    std::size_t length = 0;
    const void* data = vips_blob_get(blob, &length);
    // The pointer belongs to the blob, so the bytes are copied out before the reference is
    // dropped.
    std::string bytes(static_cast<const char*>(data), length);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

QPDFObjectHandle pictureXObject(QPDF& document, int width, int height, int components, PictureCoding coding,
                                unsigned seed) {
    const std::string pixels = photoPixels(width, height, components, seed);
    QPDFObjectHandle picture = document.newStream();
    if (coding == PictureCoding::jpeg) {
        picture.replaceStreamData(jpegOf(pixels, width, height, components), QPDFObjectHandle::newName("/DCTDecode"),
                                  QPDFObjectHandle::newNull());
    } else {
        // The pixels are stored without a filter here. QPDFWriter compresses unfiltered streams
        // with Flate by default, so the filter appears when the document is written.
        picture.replaceStreamData(pixels, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }
    // The handle shares the stream's own dictionary, so the keys set below end up in the picture
    // without storing it back.
    QPDFObjectHandle dict = picture.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(components == 1   ? "/DeviceGray"
                                                             : components == 4 ? "/DeviceCMYK"
                                                                               : "/DeviceRGB"));
    if (coding == PictureCoding::jpeg && components == 4) {
        // libvips writes Adobe-style inverted CMYK.
        dict.replaceKey("/Decode", "[1 0 1 0 1 0 1 0]"_qpdf);
    }
    return picture;
}

QPDFObjectHandle addPicturePage(PDFFixture& fixture, QPDFObjectHandle picture, double width, double height,
                                const std::string& text) {
    // An image fills the unit square, so the matrix stretches it to the full page. Q restores the
    // plain page units before the text, which would otherwise be scaled by the same matrix. The
    // text becomes a literal PDF string, so it should hold no backslashes or unbalanced
    // parentheses.
    const std::string content = "q " + std::to_string(width) + " 0 0 " + std::to_string(height) +
                                " 0 0 cm /Im1 Do Q BT /F1 10 Tf 10 10 Td (" + text + ") Tj ET\n";
    return fixture.addPage(content, width, height, {{"Im1", picture}});
}

void writeScannedPDF(const std::filesystem::path& file, int pages) {
    PDFFixture fixture;
    for (int page = 0; page < pages; ++page) {
        // 900 x 600 pixels on 216 x 144 points, which is 3 x 2 inches, gives 300 dpi both ways. A
        // seed per page keeps the pictures different, so they cannot be merged as duplicates.
        QPDFObjectHandle picture = pictureXObject(fixture.qpdf(), 900, 600, 3, PictureCoding::jpeg,
                                                  static_cast<unsigned>(page + 1));
        addPicturePage(fixture, picture, 216, 144, "Scanned page " + std::to_string(page + 1));
    }
    fixture.write(file);
}

void writeVectorPDF(const std::filesystem::path& file, int pages, int paths) {
    PDFFixture fixture;
    // One generator serves all pages, so each page gets different lines while the fixed seed makes
    // the sequence repeatable.
    std::mt19937 random(5);
    std::uniform_real_distribution<double> place(0, 200);
    for (int page = 0; page < pages; ++page) {
        std::string content = "0.3 w\n";
        char line[96];
        for (int index = 0; index < paths; ++index) {
            // The longest line, with four times "200.00", takes 34 characters, well within the
            // buffer. C++ does not fix the order in which the four arguments are evaluated, so the
            // lines may differ between compilers; tests should not rely on exact coordinates.
            std::snprintf(line, sizeof line, "%.2f %.2f m %.2f %.2f l S\n", place(random), place(random), place(random),
                          place(random));
            content += line;
        }
        content += "BT /F1 10 Tf 10 10 Td (Drawing " + std::to_string(page + 1) + ") Tj ET\n";
        fixture.addPage(content, 200, 200);
    }
    fixture.write(file);
}

std::vector<PictureInfo> picturesOf(const std::filesystem::path& file) {
    QPDF document;
    document.setSuppressWarnings(true);
    document.processFile(file.c_str());
    std::vector<PictureInfo> pictures;
    std::set<QPDFObjGen> seen;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
        // Resources may be inherited from a parent in the page tree, which getAttribute follows
        // and a plain key lookup on the page would not.
        QPDFObjectHandle xobjects = page.getAttribute("/Resources", false).getKey("/XObject");
        if (!xobjects.isDictionary()) continue;
        for (const std::string& name : xobjects.getKeys()) {
            QPDFObjectHandle picture = xobjects.getKey(name);
            if (!picture.isStream() || !picture.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
            // A picture shared by several pages or names is one object, so it is reported once, at
            // its first use. Within a page the order is that of the sorted names. Pictures inside
            // forms are not visited.
            if (!seen.insert(picture.getObjGen()).second) continue;
            QPDFObjectHandle dict = picture.getDict();
            PictureInfo info;
            info.width = dict.getKey("/Width").getIntValueAsInt();
            info.height = dict.getKey("/Height").getIntValueAsInt();
            QPDFObjectHandle filter = dict.getKey("/Filter");
            if (filter.isName()) info.filter = filter.getName();
            if (filter.isArray() && filter.getArrayNItems() > 0) info.filter = filter.getArrayItem(0).getName();
            Pl_Discard discard;
            Pl_Count count("count", &discard);
            // With no decoding the stream passes through as stored, so the count is the size of
            // the compressed data in the file, which is what compression tests need to compare.
            // The data itself is thrown away.
            picture.pipeStreamData(&count, 0, qpdf_dl_none);
            info.rawBytes = static_cast<std::int64_t>(count.getCount());
            pictures.push_back(info);
        }
    }
    return pictures;
}

std::vector<double> meanColour(const std::filesystem::path& file, int page) {
    initializePictureLibraries();
    const std::string number = std::to_string(page);
    const std::string png = runTool("pdftoppm -png -r 20 -f " + number + " -l " + number + " '" + file.string() + "'");
    if (png.empty()) throw std::runtime_error("pdftoppm gave nothing");
    // The PNG is decoded lazily from this memory, so `png` has to stay alive until the averages
    // below are taken.
    vips::VImage picture = vips::VImage::pngload_source(vips::VSource::new_from_memory(png.data(), png.size()));
    std::vector<double> means;
    for (int band = 0; band < picture.bands(); ++band) means.push_back(picture.extract_band(band).avg());
    return means;
}

bool passesQPDFCheck(const std::filesystem::path& file) {
    // Starting at -1 means a run that reports no status counts as a failure. qpdf exits with a
    // non-zero code for warnings too, so a file passes only when it has neither errors nor
    // warnings.
    int status = -1;
    runTool("qpdf --check '" + file.string() + "'", &status);
    return status == 0;
}

}  // namespace vandrel::testing
