/*
 * Rebuilds a PDF as one JPEG per page with the page's text laid invisibly over it, for documents
 * heavy in vector paths. isSuitable judges whether a document fits this treatment; write does the
 * work and does not call it, so the choice stays with the caller. In write, poppler draws each
 * page and supplies its text, while qpdf supplies boxes, links and bookmarks and builds the new
 * document in memory. Links and bookmarks refer to pages by name, and those names are registered
 * page by page and attached at the end. The output file is written last, after all pages have
 * succeeded.
 */
#include "engines/pdf/pdf_page_images.h"

#include "core/pixel_size.h"
#include "engines/pdf/invisible_text_font.h"
#include "engines/picture/jpeg_encoder.h"
#include "engines/pdf/pdf_assembler.h"
#include "engines/pdf/pdf_content_scan.h"
#include "engines/pdf/pdf_destinations.h"
#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_text.h"
#include "engines/picture/picture_encoders.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <set>

namespace vandrel::PDFPageImages {
namespace {

// /Rotate may be inherited from the page tree, hence getAttribute. C++ keeps the sign of a
// remainder, so 360 is added before the second one: -90 becomes 270, and 450 becomes 90. A missing
// or non-integer value counts as 0.
int normalisedRotation(QPDFPageObjectHelper& page) {
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    const long long value = rotate.isInteger() ? rotate.getIntValue() : 0;
    return static_cast<int>(((value % 360) + 360) % 360);
}

// Poppler's 24-bit pixels, bytes R G B, to JPEG.
std::optional<std::string> encodeJPEG(const poppler::image& bitmap, double quality) {
    const int width = bitmap.width();
    const int height = bitmap.height();
    if (bitmap.format() != poppler::image::format_rgb24 || width < 1 || height < 1 ||
        bitmap.bytes_per_row() < width * 3) {
        return std::nullopt;
    }
    // Poppler pads its rows; libvips wants them back to back.
    const auto rowBytes = static_cast<std::size_t>(width) * 3;
    // libvips reads this buffer in place instead of copying it, so it must outlive the picture
    // made from it below.
    std::vector<unsigned char> pixels(rowBytes * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Source rows lie bytes_per_row apart, but only the pixels are taken: a row 5 pixels wide
        // gives 15 bytes, and any padding after them is skipped.
        const char* from = bitmap.const_data() + static_cast<std::size_t>(row) * bitmap.bytes_per_row();
        std::memcpy(pixels.data() + static_cast<std::size_t>(row) * rowBytes, from, rowBytes);
    }
    try {
        const auto picture = vips::VImage::new_from_memory(pixels.data(), pixels.size(), width, height, 3,
                                                           VIPS_FORMAT_UCHAR);
        const auto bytes = jpeg::encode(picture, {jpegQuality(quality), std::nullopt, {}, nullptr});
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

// Writes a number for a content stream, where PDF allows no exponent and wants a point whatever
// the locale: 595.2756 becomes "595.276". A value too long for the buffer becomes "0".
std::string number(double value) {
    char buffer[32];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    return error == std::errc() ? std::string(buffer, end) : "0";
}

// A PDF hex string, high half of each byte first: bytes 00 41 become "<0041>". This form needs no
// escaping of brackets or backslashes.
std::string hexString(const std::string& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xf]);
    }
    return out + ">";
}

// Maps default user space to the page as shown: crop box at the origin,
// page rotation applied.
struct ShownPage {
    // write orders the corners first, so that x0 <= x1 and y0 <= y1 and the sizes below cannot be
    // negative.
    double x0, y0, x1, y1;  // crop box
    int rotation;

    // A quarter turn swaps the sides: a 612 x 792 crop box turned by 90 is shown 792 wide and 612
    // high.
    double width() const { return rotation % 180 == 0 ? x1 - x0 : y1 - y0; }
    double height() const { return rotation % 180 == 0 ? y1 - y0 : x1 - x0; }

    // Rotation is clockwise, with y still pointing up in the result. On a 612 x 792 page at the
    // origin turned by 90, the lower left corner (0, 0) goes to (0, 612), the upper left of the
    // shown page.
    std::pair<double, double> map(double x, double y) const {
        switch (rotation) {
            case 90: return {y - y0, x1 - x};
            case 180: return {x1 - x, y1 - y};
            case 270: return {y1 - y, x - x0};
            default: return {x - x0, y - y0};
        }
    }

    // Two opposite corners are enough, because quarter turns keep the sides parallel to the axes,
    // but they may change places, so they are sorted again. On that same page, [100 200 300 250]
    // maps to (200, 512) and (250, 312), giving [200 312 250 512]. Anything that is not a
    // rectangle gives nullopt, and links skips it.
    std::optional<QPDFObjectHandle> mapRect(QPDFObjectHandle rect) const {
        if (!rect.isRectangle()) return std::nullopt;
        const QPDFObjectHandle::Rectangle r = rect.getArrayAsRectangle();
        const auto [ax, ay] = map(r.llx, r.lly);
        const auto [bx, by] = map(r.urx, r.ury);
        return QPDFObjectHandle::newArray(
            QPDFObjectHandle::Rectangle(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)));
    }
};

// The destination name of a page, from its 0-based index. Links, bookmarks and the name tree in
// write must all take it from here, or the references would not resolve.
std::string pageName(int index) { return "page-" + std::to_string(index); }

// The invisible text of one page: each line scaled across its box.
std::string textLayer(const poppler::page& page, double pageHeight, InvisibleTextFont& font) {
    // Text mode 3 neither fills nor strokes, so the text can be selected and searched without
    // showing over the picture. The mode outlasts ET, which is why the closing line sets it back
    // to 0.
    std::string content = "BT 3 Tr\n";
    for (const PDFTextLine& line : pageTextLines(page)) {
        const std::string codes = font.encode(line.text);
        if (codes.empty()) continue;
        const double size = std::max(line.height * 0.8, 4.0);
        // Each code is two bytes, so half the length is the glyph count, and each glyph has the
        // same advance. Tz is a percentage: a line naturally 200 wide in a box of 150 gets 75.
        const double natural = static_cast<double>(codes.size() / 2) * InvisibleTextFont::advance * size;
        const double scale = natural > 0 ? line.width / natural * 100 : 100;
        const double x = line.left;
        // Line boxes are measured from the top, PDF from the bottom. The baseline sits a fifth of
        // the line height above the box's lower edge: page height 792, top 100 and line height 20
        // give 792 - 120 + 4 = 676.
        const double y = pageHeight - (line.top + line.height) + 0.2 * line.height;
        // Tm sets an absolute position, so no line depends on where the previous one ended.
        content += "/T0 " + number(size) + " Tf " + number(scale) + " Tz 1 0 0 1 " + number(x) + " " + number(y) +
                   " Tm " + hexString(codes) + " Tj\n";
    }
    return content + "0 Tr ET\n";
}

QPDFObjectHandle linkAnnotation(QPDFObjectHandle rect) {
    // A zero border width keeps viewers from drawing a frame around the link.
    QPDFObjectHandle link = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Border [0 0 0] >>");
    link.replaceKey("/Rect", rect);
    return link;
}

// URL links as URL links, links into the document to the named
// destination of their page; nothing else is carried.
QPDFObjectHandle links(QPDF& output, QPDFObjectHandle sourcePage, const ShownPage& shown,
                       PDFDestinations& destinations) {
    QPDFObjectHandle result = QPDFObjectHandle::newArray();
    QPDFObjectHandle annots = sourcePage.getKey("/Annots");
    if (!annots.isArray()) return result;
    for (QPDFObjectHandle annotation : annots.getArrayAsVector()) {
        if (!annotation.isDictionary()) continue;
        const auto rect = shown.mapRect(annotation.getKey("/Rect"));
        if (!rect) continue;
        QPDFObjectHandle action = annotation.getKey("/A");
        if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/URI") && action.getKey("/URI").isString()) {
            QPDFObjectHandle link = linkAnnotation(*rect);
            // The action is built anew from the string alone, so no object owned by the source
            // document enters the output, and other keys of the action are left behind.
            link.replaceKey("/A", QPDFObjectHandle::newDictionary(
                                      {{"/S", QPDFObjectHandle::newName("/URI")},
                                       {"/URI", QPDFObjectHandle::newString(action.getKey("/URI").getStringValue())}}));
            result.appendItem(output.makeIndirectObject(link));
        } else if (const auto found = PDFDestinations::destinationOf(annotation)) {
            const int target = destinations.pageOf(found->first);
            if (target < 0) continue;
            QPDFObjectHandle link = linkAnnotation(*rect);
            // A name rather than a page object lets an early page link to a later one that has not
            // been built yet.
            link.replaceKey("/Dest", QPDFObjectHandle::newString(pageName(target)));
            result.appendItem(output.makeIndirectObject(link));
        }
    }
    return result;
}

// The source's bookmarks, titles and tree kept, each pointing at the named
// destination of its page. Bounded against loops and absurd trees.
class OutlineCopy {
public:
    OutlineCopy(QPDF& output, PDFDestinations& destinations) : output_(output), destinations_(destinations) {}

    void copy(QPDFObjectHandle sourceRoot) {
        if (!sourceRoot.isDictionary()) return;
        QPDFObjectHandle root = output_.makeIndirectObject("<< /Type /Outlines >>"_qpdf);
        // The outline is attached only when at least one item was copied; otherwise the new root
        // stays unreferenced.
        if (copyChildren(sourceRoot, root, 0) > 0) output_.getRoot().replaceKey("/Outlines", root);
    }

private:
    static constexpr int maxDepth = 32;
    static constexpr std::size_t maxItems = 10000;

    // Copies the children of one source item under parent and returns how many items now lie below
    // it, at all levels. Children deeper than maxDepth are dropped while their ancestors stay.
    int copyChildren(QPDFObjectHandle sourceParent, QPDFObjectHandle parent, int depth) {
        if (depth >= maxDepth) return 0;
        std::vector<QPDFObjectHandle> items;
        for (QPDFObjectHandle item = sourceParent.getKey("/First"); item.isDictionary() && items.size() < maxItems;
             item = item.getKey("/Next")) {
            // visited_ spans the whole tree, so an item met again, through a looping /Next or a
            // child pointing back up, ends its sibling list. The object number is what identifies
            // an item, so direct items end it too. The set's size also bounds the total over all
            // levels, not just one list.
            if (!item.isIndirect() || !visited_.insert(item.getObjGen()).second || visited_.size() > maxItems) break;
            QPDFObjectHandle copy = output_.makeIndirectObject(QPDFObjectHandle::newDictionary());
            QPDFObjectHandle title = item.getKey("/Title");
            copy.replaceKey("/Title", QPDFObjectHandle::newUnicodeString(title.isString() ? title.getUTF8Value() : ""));
            copy.replaceKey("/Parent", parent);
            QPDFObjectHandle destination = item.getKey("/Dest");
            QPDFObjectHandle action = item.getKey("/A");
            // /Dest takes precedence; a /GoTo action is consulted only without it. An item that
            // leads to no page is still copied with its title, so its children keep their place.
            if (destination.isNull() && action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo")) {
                destination = action.getKey("/D");
            }
            const int target = destination.isNull() ? -1 : destinations_.pageOf(destination);
            if (target >= 0) copy.replaceKey("/Dest", QPDFObjectHandle::newString(pageName(target)));
            const int descendants = copyChildren(item, copy, depth + 1);
            // A positive /Count marks the item as open, so the copied tree appears fully expanded.
            if (descendants > 0) copy.replaceKey("/Count", QPDFObjectHandle::newInteger(descendants));
            items.push_back(copy);
        }
        // Siblings are joined in a second pass, since /Next needs a copy that does not exist while
        // the first loop is still on the item before it.
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) items[i].replaceKey("/Prev", items[i - 1]);
            if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
        }
        if (!items.empty()) {
            parent.replaceKey("/First", items.front());
            parent.replaceKey("/Last", items.back());
        }
        // Direct children plus what each already counts: two items, the first with three leaves
        // below it, give 2 + 3 = 5.
        int open = static_cast<int>(items.size());
        for (QPDFObjectHandle item : items) {
            if (item.getKey("/Count").isInteger()) open += static_cast<int>(item.getKey("/Count").getIntValue());
        }
        return open;
    }

    QPDF& output_;
    PDFDestinations& destinations_;
    std::set<QPDFObjGen> visited_;
};

void carryInformation(QPDF& source, QPDF& output) {
    QPDFObjectHandle info = source.getTrailer().getKey("/Info");
    if (!info.isDictionary()) return;
    QPDFObjectHandle carried = QPDFObjectHandle::newDictionary();
    // Only these four entries are carried, rebuilt as new strings; the rest of the source's
    // dictionary is left out. With none of them present, no /Info is written.
    for (const char* key : {"/Title", "/Author", "/Subject", "/Creator"}) {
        QPDFObjectHandle value = info.getKey(key);
        if (value.isString()) carried.replaceKey(key, QPDFObjectHandle::newUnicodeString(value.getUTF8Value()));
    }
    if (!carried.getKeys().empty()) output.getTrailer().replaceKey("/Info", output.makeIndirectObject(carried));
}

// Points are 1/72 inch: 612 x 792 at 150 dpi gives 1275 x 1650 pixels. A tiny page still gets one
// pixel a side, and one above the pixel limits gives nullopt.
std::optional<std::pair<int, int>> bitmapSize(double widthPoints, double heightPoints, double dpi) {
    const double width = std::round(widthPoints * dpi / 72.0);
    const double height = std::round(heightPoints * dpi / 72.0);
    // Tested before the limits, because NaN would pass every > comparison and converting it to int
    // is undefined.
    if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const double w = std::max(width, 1.0);
    const double h = std::max(height, 1.0);
    // The area is multiplied as double, so two large sides cannot overflow an int.
    if (w > maxPixelSide || h > maxPixelSide || w * h > static_cast<double>(maxPixelArea)) {
        return std::nullopt;
    }
    return std::pair{static_cast<int>(w), static_cast<int>(h)};
}

}  // namespace

bool isSuitable(QPDF& document, std::int64_t pathOperators, std::int64_t textOperators, std::int64_t pages) {
    // Integer division makes this an average of at least 2000 path operators a page: 3999 on two
    // pages gives 1999 and fails, 4000 passes. These cheap tests come before the walk over the
    // pages.
    if (pages <= 0 || pathOperators < 0 || textOperators < 0 || pathOperators / pages <= 1999) return false;
    // path >= 20 x text, without the product overflowing.
    if (textOperators > pathOperators / 20) return false;
    try {
        if (document.isEncrypted()) return false;
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document).getAllPages()) {
            if (normalisedRotation(page) != 0) return false;
            QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
            if (!annots.isArray()) continue;
            for (QPDFObjectHandle annotation : annots.getArrayAsVector()) {
                // write carries over links and nothing else, so a document with a form field, note
                // or other annotation is turned down rather than losing it.
                if (!annotation.isDictionary() || !annotation.getKey("/Subtype").isNameAndEquals("/Link")) return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Outcome<Done> write(QPDF& source, const std::filesystem::path& sourceFile, const std::filesystem::path& output,
                    double dpi, double quality, std::stop_token stop) {
    // Written as !(dpi > 0) so that NaN is refused along with zero and negative values.
    if (!(dpi > 0) || !std::isfinite(dpi)) return StageFailure{FileFailureReason::encodeFailed()};
    std::unique_ptr<poppler::document> drawing = openPopplerDocument(sourceFile, source);
    if (!drawing || drawing->is_locked()) return StageFailure{FileFailureReason::encodeFailed()};
    try {
        PDFDestinations destinations(source);
        // Both libraries are addressed with the same page index below, so their page counts must
        // agree, or one page's picture could get another page's links.
        if (drawing->pages() != destinations.pageCount()) return StageFailure{FileFailureReason::encodeFailed()};
        QPDF out;
        out.setSuppressWarnings(true);
        out.emptyPDF();
        carryInformation(source, out);
        InvisibleTextFont font(out);
        QPDFNameTreeObjectHelper names = QPDFNameTreeObjectHelper::newEmpty(out);
        QPDFPageDocumentHelper outPages(out);
        poppler::page_renderer renderer;
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
        // Opaque white paper, since JPEG has no transparency to keep.
        renderer.set_paper_color(0xffffffff);
        renderer.set_image_format(poppler::image::format_rgb24);

        for (int i = 0; i < destinations.pageCount(); ++i) {
            // A stop is noticed between pages, not within one. Nothing has been written to output
            // by then.
            if (stop.stop_requested()) return Cancelled{};
            std::unique_ptr<poppler::page> page(drawing->create_page(i));
            if (!page) return StageFailure{FileFailureReason::encodeFailed()};
            QPDFPageObjectHelper& sourcePage = destinations.page(i);
            const QPDFObjectHandle::Rectangle crop = sourcePage.getCropBox(false, false).getArrayAsRectangle();
            const ShownPage shown{std::min(crop.llx, crop.urx), std::min(crop.lly, crop.ury),
                                  std::max(crop.llx, crop.urx), std::max(crop.lly, crop.ury),
                                  normalisedRotation(sourcePage)};
            const auto size = bitmapSize(shown.width(), shown.height(), dpi);
            if (!size || !pdfPageDrawable(sourcePage)) return StageFailure{FileFailureReason::encodeFailed()};
            std::optional<std::string> jpeg;
            {
                // The bitmap lives only for this block.
                const poppler::image bitmap = renderer.render_page(page.get(), dpi, dpi, 0, 0, size->first,
                                                                   size->second);
                // The exact size matters: size is written as /Width and /Height below and must
                // match the JPEG. One failed page fails the whole document.
                if (!bitmap.is_valid() || bitmap.width() != size->first || bitmap.height() != size->second) {
                    return StageFailure{FileFailureReason::encodeFailed()};
                }
                jpeg = encodeJPEG(bitmap, quality);
            }
            if (!jpeg) return StageFailure{FileFailureReason::encodeFailed()};

            QPDFObjectHandle picture = out.newStream(std::move(*jpeg));
            picture.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
            picture.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
            picture.getDict().replaceKey("/Width", QPDFObjectHandle::newInteger(size->first));
            picture.getDict().replaceKey("/Height", QPDFObjectHandle::newInteger(size->second));
            picture.getDict().replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            picture.getDict().replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            // The stream already holds JPEG data, and this entry tells readers how to decode it.
            picture.getDict().replaceKey("/Filter", QPDFObjectHandle::newName("/DCTDecode"));

            const double width = shown.width();
            const double height = shown.height();
            // A picture fills the unit square, so cm stretches it over the page. q and Q confine
            // that matrix, leaving the text layer to work in plain points.
            const std::string content = "q " + number(width) + " 0 0 " + number(height) + " 0 0 cm /P0 Do Q\n" +
                                        textLayer(*page, height, font);
            QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
            resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/P0", picture}}));
            resources.replaceKey("/Font", QPDFObjectHandle::newDictionary({{"/T0", font.font()}}));
            QPDFObjectHandle newPage = QPDFObjectHandle::newDictionary();
            newPage.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
            // The box starts at the origin and already has the turned sides, so the new page needs
            // no /Rotate.
            newPage.replaceKey("/MediaBox",
                               QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, width, height)));
            newPage.replaceKey("/Resources", resources);
            newPage.replaceKey("/Contents", out.newStream(content));
            newPage = out.makeIndirectObject(newPage);
            outPages.addPage(QPDFPageObjectHelper(newPage), false);
            // Read back from the page list, so that the annotations and the destination attach to
            // the page the document actually holds.
            newPage = outPages.getAllPages().back().getObjectHandle();
            newPage.replaceKey("/Annots", links(out, sourcePage.getObjectHandle(), shown, destinations));

            // Jumps to the upper left corner of the page; the null zoom leaves the reader's
            // magnification unchanged.
            QPDFObjectHandle destination = QPDFObjectHandle::newArray(
                {newPage, QPDFObjectHandle::newName("/XYZ"), QPDFObjectHandle::newInteger(0),
                 QPDFObjectHandle::newReal(height, 3, true), QPDFObjectHandle::newNull()});
            names.insert(pageName(i), destination);
        }
        // Comes after the loop, when no more text will be encoded with the font.
        font.finish();
        out.getRoot().replaceKey("/Names", QPDFObjectHandle::newDictionary({{"/Dests", names.getObjectHandle()}}));
        OutlineCopy(out, destinations).copy(source.getRoot().getKey("/Outlines"));
        // Only a false result here reports writeFailed; exceptions caught below become
        // encodeFailed.
        if (!writePDF(out, output)) return StageFailure{FileFailureReason::writeFailed()};
        return Done{};
    } catch (const std::exception&) {
        return StageFailure{FileFailureReason::encodeFailed()};
    }
}

}  // namespace vandrel::PDFPageImages
