/*
 * Turns one picture into a PDF of a single page. The picture is first prepared as a JPEG stream,
 * the original bytes where they can be used, or as 8-bit samples with an optional soft mask. Its
 * size in points and the page size then give a layout, and writePage builds the document from
 * both. Pixels embedded from the original file are not turned upright; their orientation travels
 * along and is applied by the page's drawing commands.
 */
#include "engines/pdf/picture_pages.h"

#include "engines/formats/jpeg_frame.h"
#include "engines/picture/image_cleanup.h"
#include "engines/pdf/pdf_document.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {
namespace {

// Past this a JPEG file is not read whole to be embedded.
constexpr std::size_t largestEmbeddedJPEG = 512u * 1024 * 1024;

// What goes into the picture XObject.
struct Prepared {
    // For samples this holds width × height × components bytes, rows from the top without padding.
    std::string data;  // a JPEG stream, or 8-bit samples written with Flate
    bool isJPEG = false;
    int width = 0;  // the picture's pixels as the stream holds them
    int height = 0;
    int components = 0;  // 1 grey, 3 RGB, 4 CMYK
    // Set for a four-component JPEG with an Adobe marker, whose ink values are stored inverted;
    // writePage turns them back with /Decode.
    bool invertedCMYK = false;
    // Has the same width and height as the picture, since writePage gives the mask those
    // dimensions.
    std::optional<std::string> alpha;   // 8-bit soft mask samples
    std::vector<std::uint8_t> profile;  // ICC profile matching the components
    int orientation = 1;                // how the stream's pixels are turned upright
};

// PDF numbers have no exponent form, so the value is written in fixed notation with up to six
// decimals: 2.5 stays "2.5", 842 becomes "842", and -0.0000001 is rounded to "-0" and given as
// "0".
std::string number(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    std::string text(buffer.data(), result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text == "-0" ? "0" : text;
}

// The ICC profile's colour space must be the one the samples are in.
std::vector<std::uint8_t> profileFor(const std::vector<std::uint8_t>& profile, int components) {
    // An ICC header names its colour space in bytes 16 to 19, so anything shorter than 20 bytes
    // has none. With an empty result writePage uses the plain device colour space.
    if (profile.size() < 20) return {};
    const std::string space(reinterpret_cast<const char*>(profile.data()) + 16, 4);
    const bool matches = (components == 1 && space == "GRAY") || (components == 3 && space == "RGB ") ||
                         (components == 4 && space == "CMYK");
    return matches ? profile : std::vector<std::uint8_t>{};
}

// Wraps a complete JPEG file without decoding it. The frame header supplies the size and component
// count, because the image dictionary must agree with the stream. With none returned, prepare
// decodes the picture instead, and fromPixels reports a failed encoding.
std::optional<Prepared> embedded(std::vector<std::uint8_t> bytes, int orientation,
                                 const std::vector<std::uint8_t>& profile) {
    const std::optional<jpeg::Frame> frame = jpeg::frameOf(bytes);
    // imageStream declares 8 bits per component, so a 12-bit JPEG cannot be described by it.
    if (!frame || frame->precision != 8 || frame->width < 1 || frame->height < 1 ||
        (frame->components != 1 && frame->components != 3 && frame->components != 4)) {
        return std::nullopt;
    }
    Prepared prepared;
    prepared.data.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    prepared.isJPEG = true;
    prepared.width = frame->width;
    prepared.height = frame->height;
    prepared.components = frame->components;
    prepared.invertedCMYK = frame->components == 4 && frame->hasAdobeMarker;
    prepared.profile = profileFor(profile, frame->components);
    prepared.orientation = orientation;
    return prepared;
}

std::string samplesOf(const vips::VImage& picture) {
    std::size_t size = 0;
    // This runs the whole vips pipeline and returns a buffer that belongs to the caller, to be
    // released with g_free.
    void* memory = picture.write_to_memory(&size);
    std::string samples(static_cast<const char*>(memory), size);
    g_free(memory);
    return samples;
}

vips::VImage eightBits(const vips::VImage& picture) {
    if (picture.format() == VIPS_FORMAT_UCHAR) return picture;
    // 65535 / 257 is 255, so the full 16-bit range maps onto 8 bits and 32896 becomes 128. A bare
    // cast would clip everything above 255 to white.
    if (picture.format() == VIPS_FORMAT_USHORT) return (picture / 257).cast(VIPS_FORMAT_UCHAR);
    return picture.cast(VIPS_FORMAT_UCHAR);
}

// Decoded, upright pixels as grey, RGB or CMYK samples with an optional
// soft mask; through JPEG at `jpegQuality` when it is given.
Outcome<Prepared> fromPixels(const vips::VImage& decoded, const std::vector<std::uint8_t>& profile,
                             bool keepTransparency, std::optional<int> jpegQuality) {
    const bool hasAlpha = decoded.has_alpha();
    vips::VImage colour = hasAlpha ? decoded.extract_band(0, vips::VImage::option()->set("n", decoded.bands() - 1))
                                   : decoded;
    // Decided before the conversions below, since a profile describes the samples as decoded. A
    // picture that has to change colour space, such as Lab to sRGB, loses its profile because it
    // no longer fits.
    const bool keepsProfile = (colour.bands() == 1 && colour.interpretation() == VIPS_INTERPRETATION_B_W) ||
                              (colour.bands() == 3 && colour.interpretation() == VIPS_INTERPRETATION_sRGB) ||
                              (colour.bands() == 4 && colour.interpretation() == VIPS_INTERPRETATION_CMYK);
    if (colour.interpretation() == VIPS_INTERPRETATION_CMYK && colour.bands() == 4) {
        colour = eightBits(colour);
    } else if (colour.bands() <= 2) {
        // Every branch ends with 1, 3 or 4 bands, the counts that writePage has a device colour
        // space for.
        colour = eightBits(colour.colourspace(VIPS_INTERPRETATION_B_W).extract_band(0));
    } else {
        colour = eightBits(
            colour.colourspace(VIPS_INTERPRETATION_sRGB).extract_band(0, vips::VImage::option()->set("n", 3)));
    }
    Prepared prepared;
    prepared.width = colour.width();
    prepared.height = colour.height();
    prepared.components = colour.bands();
    if (keepsProfile) prepared.profile = profileFor(profile, prepared.components);
    // An alpha channel that is opaque throughout makes no mask, and so does not keep the picture
    // from being stored as JPEG below.
    if (hasAlpha && keepTransparency && hasVisibleTransparency(decoded)) {
        prepared.alpha = samplesOf(eightBits(decoded.extract_band(decoded.bands() - 1)));
    }
    // A picture with a mask stays as samples even when a quality is given. A WebP with see-through
    // parts is therefore stored without loss, an opaque one as JPEG at 90.
    if (jpegQuality && !prepared.alpha) {
        const VipsInterpretation interpretation = prepared.components == 1   ? VIPS_INTERPRETATION_B_W
                                                  : prepared.components == 4 ? VIPS_INTERPRETATION_CMYK
                                                                             : VIPS_INTERPRETATION_sRGB;
        // The copy only sets the colour space tag that the JPEG encoder goes by. Stripping removes
        // the metadata from the JPEG, so the profile is passed on separately to become a stream of
        // its own.
        VipsBlob* blob = colour.copy(vips::VImage::option()->set("interpretation", interpretation))
                             .jpegsave_buffer(vips::VImage::option()->set("Q", *jpegQuality)->set("strip", true));
        std::size_t length = 0;
        const void* bytes = vips_blob_get(blob, &length);
        std::vector<std::uint8_t> jpeg(static_cast<const std::uint8_t*>(bytes),
                                       static_cast<const std::uint8_t*>(bytes) + length);
        // The blob is a reference owned here, and it may be released now that its bytes have been
        // copied.
        vips_area_unref(VIPS_AREA(blob));
        // Orientation 1, because these pixels are already upright and must not be turned a second
        // time. Going through embedded also sets the inverted CMYK flag by the marker the encoder
        // really wrote.
        auto encoded = embedded(std::move(jpeg), 1, prepared.profile);
        if (!encoded) return StageFailure{FileFailureReason::encodeFailed()};
        return *encoded;
    }
    prepared.data = samplesOf(colour);
    return prepared;
}

Outcome<Prepared> decodedPicture(const OpenedImage& picture, bool keepTransparency, std::optional<int> jpegQuality) {
    const std::optional<DecodedPicture> decoded = picture.decode(0, true);
    if (!decoded) return StageFailure{FileFailureReason::unreadable()};
    return fromPixels(decoded->image, picture.properties().iccProfile, keepTransparency, jpegQuality);
}

// Chooses the way by file format. A JPEG keeps its own bytes where possible and so loses no
// quality; the formats listed first are encoded again at 90; the remaining ones are stored as
// samples.
Outcome<Prepared> prepare(const OpenedImage& picture) {
    const std::vector<std::uint8_t>& profile = picture.properties().iccProfile;
    switch (picture.format()) {
        case FileFormat::heic:
        case FileFormat::webp:
        case FileFormat::avif:
        case FileFormat::otherImage: return decodedPicture(picture, true, 90);
        case FileFormat::jpeg: {
            const FileFacts facts = picture.facts(0);
            std::optional<std::vector<std::uint8_t>> bytes;
            // The JPEG file is embedded whole, so metadata left in it would end up in the PDF.
            // Stripping comes first for that reason.
            if (facts.hasMetadata || facts.hasLocation) {
                bytes = ImageCleanUp::strip(picture, ImageCleanUp::Policy::removeAll);
            } else {
                bytes = picture.readBytes(largestEmbeddedJPEG);
            }
            if (bytes) {
                // The bytes are not turned, so the orientation read from the opened picture goes
                // with them. If there are no bytes, or embedded refuses them, control falls
                // through to the redraw.
                if (auto prepared = embedded(std::move(*bytes), picture.orientation(), profile)) return *prepared;
            }
            // Metadata that cannot be stripped goes with a redraw.
            return decodedPicture(picture, false, 95);
        }
        default: return decodedPicture(picture, true, std::nullopt);
    }
}

// The orientation transforms in PDF's bottom-left user space, for a picture
// of w x h pixels: [a b c d tx ty].
std::array<double, 6> orientationMatrix(int orientation, double w, double h) {
    // A point (x, y) goes to (a·x + c·y + tx, b·x + d·y + ty), and the translation brings the
    // result back into the quadrant above and to the right of the origin. For orientation 6 and a
    // 4 x 3 picture, the stored top left corner (0, 3) lands on (3, 4), the top right of the
    // upright 3 x 4 picture.
    switch (orientation) {
        case 2: return {-1, 0, 0, 1, w, 0};
        case 3: return {-1, 0, 0, -1, w, h};
        case 4: return {1, 0, 0, -1, 0, h};
        case 5: return {0, -1, -1, 0, h, w};
        case 6: return {0, -1, 1, 0, 0, w};
        case 7: return {0, 1, 1, 0, 0, 0};
        case 8: return {0, 1, -1, 0, h, 0};
        default: return {1, 0, 0, 1, 0, 0};
    }
}

QPDFObjectHandle rectangle(const PDFRect& rect) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    // A PDF rectangle is given by two opposite corners, not by a corner and a size.
    for (double value : {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height}) {
        array.appendItem(QPDFObjectHandle::newReal(number(value)));
    }
    return array;
}

QPDFObjectHandle imageStream(QPDF& document, const std::string& data, bool isJPEG, int width, int height,
                             QPDFObjectHandle colourSpace) {
    QPDFObjectHandle image = document.newStream();
    // JPEG data is labelled with its filter and left as it is. Samples get a null filter, meaning
    // that the data handed over is not encoded.
    image.replaceStreamData(data, isJPEG ? QPDFObjectHandle::newName("/DCTDecode") : QPDFObjectHandle::newNull(),
                            QPDFObjectHandle::newNull());
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(height));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dict.replaceKey("/ColorSpace", colourSpace);
    return image;
}

bool writePage(const Prepared& prepared, const PicturePageLayout& layout, const std::filesystem::path& destination) {
    QPDF document;
    document.emptyPDF();
    QPDFObjectHandle colourSpace = QPDFObjectHandle::newName(prepared.components == 1   ? "/DeviceGray"
                                                             : prepared.components == 4 ? "/DeviceCMYK"
                                                                                        : "/DeviceRGB");
    if (!prepared.profile.empty()) {
        QPDFObjectHandle profile = document.newStream(
            std::string(reinterpret_cast<const char*>(prepared.profile.data()), prepared.profile.size()));
        // /N must equal the number of components in the picture, which holds because profileFor
        // lets through only a profile of the matching colour space. /Alternate serves readers that
        // cannot use the profile.
        profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(prepared.components));
        profile.getDict().replaceKey("/Alternate", colourSpace);
        colourSpace = QPDFObjectHandle::newArray({QPDFObjectHandle::newName("/ICCBased"), profile});
    }
    QPDFObjectHandle image = imageStream(document, prepared.data, prepared.isJPEG, prepared.width, prepared.height,
                                         colourSpace);
    // Each pair reverses one ink, so a stored 255 means no ink and 0 means full ink.
    if (prepared.invertedCMYK) image.getDict().replaceKey("/Decode", "[1 0 1 0 1 0 1 0]"_qpdf);
    if (prepared.alpha) {
        image.getDict().replaceKey("/SMask", imageStream(document, *prepared.alpha, false, prepared.width,
                                                         prepared.height, QPDFObjectHandle::newName("/DeviceGray")));
    }

    const double w = prepared.width;
    const double h = prepared.height;
    // Orientations 5 to 8 swap the sides, so scaling must start from the swapped size or the
    // picture would be stretched.
    const bool turned = prepared.orientation >= 5 && prepared.orientation <= 8;
    const double uprightWidth = turned ? h : w;
    const double uprightHeight = turned ? w : h;
    const auto o = orientationMatrix(prepared.orientation, w, h);
    // Each cm applies before the ones written above it, so the drawing is read from the bottom up:
    // the unit square grows to w x h, is turned upright, scaled to the layout and moved into
    // place. A 4000 x 3000 picture with orientation 6 becomes 3000 x 4000, and a layout of 631.5 x
    // 842 points scales it by 0.2105 both ways.
    std::string content = "q\n1 0 0 1 " + number(layout.picture.x) + " " + number(layout.picture.y) + " cm\n";
    content += number(layout.picture.width / uprightWidth) + " 0 0 " + number(layout.picture.height / uprightHeight) +
               " 0 0 cm\n";
    content += number(o[0]) + " " + number(o[1]) + " " + number(o[2]) + " " + number(o[3]) + " " + number(o[4]) + " " +
               number(o[5]) + " cm\n";
    content += number(w) + " 0 0 " + number(h) + " 0 0 cm\n/Im0 Do\nQ\n";

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary(
        {{"/XObject", QPDFObjectHandle::newDictionary({{"/Im0", image}})}});
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary({
        {"/Type", QPDFObjectHandle::newName("/Page")},
        {"/MediaBox", rectangle(layout.page)},
        {"/Resources", resources},
        {"/Contents", document.newStream(content)},
    });
    QPDFPageDocumentHelper(document).addPage(QPDFPageObjectHelper(document.makeIndirectObject(page)), false);
    return writePDF(document, destination);
}

}  // namespace

PointSize picturePointSize(PixelSize storedSize, std::optional<double> dpi, int orientation) {
    // A resolution that is missing, zero, negative or not finite counts as 72, one point for each
    // pixel.
    const double resolution = dpi && std::isfinite(*dpi) && *dpi > 0 ? *dpi : 72.0;
    double width = static_cast<double>(storedSize.width) * 72.0 / resolution;
    double height = static_cast<double>(storedSize.height) * 72.0 / resolution;
    if (orientation >= 5) std::swap(width, height);
    const double longer = std::max(width, height);
    // The longer side is limited to 842 points with the proportions kept. 3000 x 2000 pixels at
    // 300 dpi give 720 x 480 points and stay so; at 72 dpi they are reduced to 842 x 561.33.
    if (longer > 842) {
        width *= 842 / longer;
        height *= 842 / longer;
    }
    // A very thin picture would shrink to almost nothing: 10000 x 1 pixels at 72 dpi come to 0.08
    // points in height, which is raised to 1.
    return {std::max(width, 1.0), std::max(height, 1.0)};
}

PointSize picturePointSize(const OpenedImage& picture) {
    return picturePointSize(picture.storedSize(), picture.properties().dpi, picture.orientation());
}

PicturePageLayout picturePageLayout(PointSize picture, Recipe::PDFOptions::PageSize pageSize) {
    const double w = picture.width;
    const double h = picture.height;
    if (pageSize == Recipe::PDFOptions::PageSize::matchImage) return {{0, 0, w, h}, {0, 0, w, h}};
    double pageWidth = pageSize == Recipe::PDFOptions::PageSize::a4 ? 595.28 : 612;
    double pageHeight = pageSize == Recipe::PDFOptions::PageSize::a4 ? 841.89 : 792;
    // The page turns to landscape for a picture wider than it is high; a square one keeps it
    // upright.
    if (h < w) std::swap(pageWidth, pageHeight);
    // The 48 points leave at least 24 on every side, and the 1.0 prevents enlargement. On A4, a
    // picture of 842 x 561.33 points turns the page to 841.89 x 595.28 and is scaled by 0.943 to
    // 793.89 x 529.26, with its corner at (24, 33).
    const double scale = std::min({(pageHeight - 48) / h, (pageWidth - 48) / w, 1.0});
    return {{0, 0, pageWidth, pageHeight},
            {(pageWidth - w * scale) / 2, (pageHeight - h * scale) / 2, w * scale, h * scale}};
}

Outcome<std::int64_t> picturePDFPage(const OpenedImage& picture, Recipe::PDFOptions::PageSize pageSize,
                                     const std::filesystem::path& destination) {
    // Checked before anything is decoded, so an oversized picture is refused without the memory
    // for its pixels being taken.
    if (!withinPixelLimits(picture.storedSize()) || !picture.drawableWhole()) {
        return StageFailure{FileFailureReason::tooLargeForFormat(FileFormat::pdf)};
    }
    // Outcome needs a value before the try block; prepare replaces this one, or the catch returns
    // first.
    Outcome<Prepared> prepared = StageFailure{FileFailureReason::encodeFailed()};
    try {
        prepared = prepare(picture);
    } catch (const std::exception&) {
        return StageFailure{FileFailureReason::unreadable()};
    }
    if (const auto* failure = std::get_if<StageFailure>(&prepared)) return *failure;
    const PicturePageLayout layout = picturePageLayout(picturePointSize(picture), pageSize);
    try {
        if (!writePage(std::get<Prepared>(prepared), layout, destination)) {
            return StageFailure{FileFailureReason::writeFailed()};
        }
    } catch (const std::exception&) {
        return StageFailure{FileFailureReason::writeFailed()};
    }
    // On success the result is the number of frames in the source, though the PDF has one page
    // whatever that number is.
    return picture.frames();
}

}  // namespace vandrel
