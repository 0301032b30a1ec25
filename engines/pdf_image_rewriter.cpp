/*
 * Shrinks a PDF by re-encoding its drawn pictures as JPEGs at a resolution suited to their size on
 * the page. A Walker first reads page and form content, follows the transform operators and
 * records the largest drawn size per picture object. rewrite then hands each recorded picture to
 * rewriteImage, which checks format, colour space and limits, decodes, scales down and replaces
 * the stream when the result is smaller. Pictures the walk does not reach are left alone. The
 * picture libraries must be initialised before the first decode, and the document is written after
 * the last picture.
 */
#include "engines/pdf_image_rewriter.h"

#include "engines/jpeg_frame.h"
#include "engines/pdf_document.h"
#include "engines/pdf_operands.h"
#include "engines/picture_libraries.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::PDFImageRewriter {
namespace {

// A hostile file cannot make the walk unbounded: forms nest at most this
// deep, are entered at most this often, and the content read in all is capped.
constexpr int maximumFormDepth = 12;
// Counted per drawing, not per distinct form, because a form drawn twice is walked twice with two
// transforms. It bounds files in which each form draws several others and the total multiplies
// with depth.
constexpr int maximumFormVisits = 10000;
constexpr std::uint64_t maximumContentBytes = pdfDocumentLimit;
// Saved graphics states kept; deeper "q" nesting is counted, not stored.
constexpr std::size_t maximumSavedStates = 4096;

using pdf::Matrix;
using pdf::parseNumber;

std::optional<Matrix> matrixOf(QPDFObjectHandle array) {
    if (!array.isArray() || array.getArrayNItems() != 6) return std::nullopt;
    std::array<double, 6> values{};
    for (int index = 0; index < 6; ++index) {
        QPDFObjectHandle item = array.getArrayItem(index);
        if (!item.isNumber()) return std::nullopt;
        values[static_cast<std::size_t>(index)] = item.getNumericValue();
        if (!std::isfinite(values[static_cast<std::size_t>(index)])) return std::nullopt;
    }
    return Matrix{values[0], values[1], values[2], values[3], values[4], values[5]};
}

// Only the last six operands matter to the operators we follow.
class Operands {
public:
    void pushNumber(double value) { push({true, value, {}}); }
    void pushName(std::string name) { push({false, 0, std::move(name)}); }
    void pushOther() { push({false, 0, {}}); }
    void clear() { items_.clear(); }

    // Reads the newest six operands, so surplus earlier ones are ignored: 9 1 0 0 1 5 5 yields 1 0
    // 0 1 5 5. Too few operands, or a non-number among the six, give nullopt, and walk then leaves
    // the transform as it was.
    std::optional<Matrix> matrix() const {
        if (items_.size() < 6) return std::nullopt;
        std::array<double, 6> values{};
        for (std::size_t index = 0; index < 6; ++index) {
            const Item& item = items_[items_.size() - 6 + index];
            if (!item.isNumber) return std::nullopt;
            values[index] = item.number;
        }
        return Matrix{values[0], values[1], values[2], values[3], values[4], values[5]};
    }
    const std::string* lastName() const {
        if (items_.empty() || items_.back().name.empty()) return nullptr;
        return &items_.back().name;
    }

private:
    struct Item {
        bool isNumber = false;
        double number = 0;
        std::string name;
    };
    void push(Item item) {
        if (items_.size() == 6) items_.erase(items_.begin());
        items_.push_back(std::move(item));
    }
    std::vector<Item> items_;
};

// Measures how large each picture is drawn, in one pass over the pages. The form visits and the
// bytes read are counted across the whole document, while transforms, saved states and operands
// belong to a single walk call.
class Walker {
public:
    explicit Walker(QPDF& document) : document_(document) {}

    void walkPages() {
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document_).getAllPages()) {
            const std::optional<std::string> content = pageContent(page.getObjectHandle().getKey("/Contents"));
            if (!content) continue;
            walk(*content, page.getAttribute("/Resources", false), Matrix{}, 0);
        }
    }

    std::map<QPDFObjGen, DrawnSize> take() { return std::move(drawn_); }

private:
    // Charges each stream read against the document-wide byte cap, also when the same form is read
    // again. Once the cap is reached every later read fails, so the remaining pages and forms are
    // passed over and the sizes found so far stand.
    std::optional<std::string> read(QPDFObjectHandle stream) {
        if (!stream.isStream() || contentBytes_ >= maximumContentBytes) return std::nullopt;
        auto data = readStreamData(stream, std::min<std::uint64_t>(pdfStreamLimit, maximumContentBytes - contentBytes_));
        if (data) contentBytes_ += data->size();
        return data;
    }

    std::optional<std::string> pageContent(QPDFObjectHandle contents) {
        if (contents.isStream()) return read(contents);
        if (!contents.isArray()) return std::nullopt;
        std::string joined;
        for (int index = 0; index < contents.getArrayNItems(); ++index) {
            const auto part = read(contents.getArrayItem(index));
            if (!part) return std::nullopt;
            joined += *part;
            // The parts of a content array form one stream, and state such as q carries across
            // them. The newline keeps the last token of one part from merging with the first of
            // the next: Q and q would become Qq.
            joined += '\n';
        }
        return joined;
    }

    // Interprets just enough of the content to know the transform at each Do. saved is local, so
    // an unbalanced q or Q in a form cannot disturb its caller's transform. A bad token ends this
    // content, while sizes already recorded are kept.
    void walk(const std::string& content, QPDFObjectHandle resources, Matrix start, int depth) {
        auto input = std::make_shared<BufferInputSource>("content", content);
        QPDFTokenizer tokenizer;
        tokenizer.allowEOF();
        Matrix current = start;
        std::vector<Matrix> saved;
        std::size_t unsaved = 0;
        Operands operands;
        int nesting = 0;
        for (;;) {
            const QPDFTokenizer::Token token = tokenizer.readToken(input, "content", true);
            switch (token.getType()) {
            case QPDFTokenizer::tt_eof:
            case QPDFTokenizer::tt_bad:
                return;
            case QPDFTokenizer::tt_array_open:
            case QPDFTokenizer::tt_dict_open:
                ++nesting;
                break;
            case QPDFTokenizer::tt_array_close:
            case QPDFTokenizer::tt_dict_close:
                if (nesting > 0 && --nesting == 0) operands.pushOther();
                break;
            case QPDFTokenizer::tt_integer:
            case QPDFTokenizer::tt_real:
                if (nesting == 0) operands.pushNumber(parseNumber(token.getValue()));
                break;
            case QPDFTokenizer::tt_name:
                if (nesting == 0) operands.pushName(token.getValue());
                break;
            case QPDFTokenizer::tt_word: {
                if (nesting > 0) break;
                const std::string& word = token.getValue();
                if (word == "ID") {
                    // Inline image data is binary and can contain bytes that look like operators,
                    // so the tokenizer is told to take it as one token up to its end.
                    tokenizer.expectInlineImage(input);
                    if (tokenizer.readToken(input, "content", true).getType() != QPDFTokenizer::tt_inline_image) {
                        return;
                    }
                } else if (word == "q") {
                    if (saved.size() < maximumSavedStates) saved.push_back(current);
                    else ++unsaved;
                } else if (word == "Q") {
                    // Levels counted but not stored are the innermost, so their Q comes first and
                    // pops nothing. After 4097 q, the first Q lowers unsaved to 0 and the second
                    // restores the 4096th saved matrix.
                    if (unsaved > 0) --unsaved;
                    else if (!saved.empty()) {
                        current = saved.back();
                        saved.pop_back();
                    }
                } else if (word == "cm") {
                    if (const auto matrix = operands.matrix()) current = current.premultiplied(*matrix);
                } else if (word == "Do") {
                    if (const std::string* name = operands.lastName()) draw(*name, resources, current, depth);
                }
                operands.clear();
                break;
            }
            default:
                if (nesting == 0) operands.pushOther();
                break;
            }
        }
    }

    void draw(const std::string& name, QPDFObjectHandle resources, const Matrix& current, int depth) {
        if (!resources.isDictionary()) return;
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isDictionary()) return;
        QPDFObjectHandle object = xobjects.getKey(name);
        if (!object.isStream()) return;
        QPDFObjectHandle dictionary = object.getDict();
        QPDFObjectHandle subtype = dictionary.getKey("/Subtype");
        if (subtype.isNameAndEquals("/Image")) {
            // A picture fills the unit square, so the lengths of its transformed sides are its
            // size in points, also when turned: 0 200 -100 0 gives width 200 and height 100. Each
            // side keeps its own maximum over the uses, so 200 by 50 and 100 by 300 record 200 by
            // 300.
            DrawnSize& size = drawn_[object.getObjGen()];
            const double width = std::hypot(current.a, current.b);
            const double height = std::hypot(current.c, current.d);
            if (std::isfinite(width)) size.width = std::max(size.width, width);
            if (std::isfinite(height)) size.height = std::max(size.height, height);
        } else if (subtype.isNameAndEquals("/Form")) {
            const QPDFObjGen id = object.getObjGen();
            // active_ holds the forms now being walked, from the page down to here. A form that
            // draws itself, directly or through others, is therefore refused, while drawing one
            // form twice side by side is allowed.
            if (depth >= maximumFormDepth || formVisits_ >= maximumFormVisits || active_.contains(id)) return;
            ++formVisits_;
            const std::optional<std::string> content = read(object);
            if (!content) return;
            Matrix placed = current;
            if (const auto matrix = matrixOf(dictionary.getKey("/Matrix"))) placed = current.premultiplied(*matrix);
            QPDFObjectHandle own = dictionary.getKey("/Resources");
            active_.insert(id);
            // A form without its own /Resources looks up names in those of the content that draws
            // it.
            walk(*content, own.isDictionary() ? own : resources, placed, depth + 1);
            active_.erase(id);
        }
    }

    QPDF& document_;
    std::map<QPDFObjGen, DrawnSize> drawn_;
    std::set<QPDFObjGen> active_;
    int formVisits_ = 0;
    std::uint64_t contentBytes_ = 0;
};

// How the samples of a picture are laid out, and the colour space its new
// stream declares.
struct Colour {
    int components = 0;  // of the new picture
    VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB;
    QPDFObjectHandle space;  // written as the new /ColorSpace
    // Indexed pictures: the palette, expanded to `components` per entry.
    std::optional<std::string> palette;
    int paletteEntries = 0;
};

// Accepts spaces with one, three or four components per sample: gray, RGB, CMYK, and ICC profiles
// by their /N. For others, such as Lab or Separation, nullopt makes rewriteImage leave the picture
// alone.
std::optional<Colour> directColour(QPDFObjectHandle space) {
    const auto withComponents = [&](int components) -> std::optional<Colour> {
        switch (components) {
        case 1:
            return Colour{1, VIPS_INTERPRETATION_B_W, space, std::nullopt, 0};
        case 3:
            return Colour{3, VIPS_INTERPRETATION_sRGB, space, std::nullopt, 0};
        case 4:
            return Colour{4, VIPS_INTERPRETATION_CMYK, space, std::nullopt, 0};
        default:
            return std::nullopt;
        }
    };
    if (space.isNameAndEquals("/DeviceGray")) return withComponents(1);
    if (space.isNameAndEquals("/DeviceRGB")) return withComponents(3);
    if (space.isNameAndEquals("/DeviceCMYK")) return withComponents(4);
    if (space.isArray() && space.getArrayNItems() == 2 && space.getArrayItem(0).isNameAndEquals("/ICCBased")) {
        QPDFObjectHandle profile = space.getArrayItem(1);
        if (!profile.isStream()) return std::nullopt;
        QPDFObjectHandle count = profile.getDict().getKey("/N");
        if (!count.isInteger()) return std::nullopt;
        return withComponents(static_cast<int>(count.getIntValue()));
    }
    return std::nullopt;
}

// For an Indexed picture, returns the base space with the palette attached, because the new JPEG
// stores expanded colours instead of indices. With highest index 15 over RGB, the table must hold
// 16 * 3 = 48 bytes; a shorter one is refused and a longer one cut, so expanded can copy whole
// entries.
std::optional<Colour> colourOf(QPDFObjectHandle space) {
    if (!space.isArray() || space.getArrayNItems() != 4 || !space.getArrayItem(0).isNameAndEquals("/Indexed")) {
        return directColour(space);
    }
    std::optional<Colour> base = directColour(space.getArrayItem(1));
    QPDFObjectHandle highest = space.getArrayItem(2);
    if (!base || !highest.isInteger() || highest.getIntValue() < 0 || highest.getIntValue() > 255) return std::nullopt;
    const int entries = static_cast<int>(highest.getIntValue()) + 1;
    const std::size_t needed = static_cast<std::size_t>(entries) * static_cast<std::size_t>(base->components);
    QPDFObjectHandle lookup = space.getArrayItem(3);
    std::optional<std::string> table;
    if (lookup.isString()) table = lookup.getStringValue();
    else if (lookup.isStream()) table = readStreamData(lookup, 4096);
    if (!table || table->size() < needed) return std::nullopt;
    table->resize(needed);
    base->palette = std::move(table);
    base->paletteEntries = entries;
    return base;
}

// The samples are used at face value, so a /Decode that remaps them rules the picture out. An
// absent array counts as default, as does 0 255 for palette indices and 0 1 for each component
// otherwise.
bool isDefaultDecode(QPDFObjectHandle decode, const Colour& colour) {
    if (decode.isNull()) return true;
    const int pairs = colour.palette ? 1 : colour.components;
    if (!decode.isArray() || decode.getArrayNItems() != 2 * pairs) return false;
    const double high = colour.palette ? 255 : 1;
    for (int index = 0; index < 2 * pairs; ++index) {
        QPDFObjectHandle item = decode.getArrayItem(index);
        if (!item.isNumber() || item.getNumericValue() != (index % 2 == 0 ? 0 : high)) return false;
    }
    return true;
}

// Gives the filters in the order they are listed. Entries that are not names become an empty
// string, which decodable rejects, whereas a missing /Filter gives an empty list and passes as
// plain data.
std::vector<std::string> filtersOf(QPDFObjectHandle filter) {
    std::vector<std::string> names;
    if (filter.isName()) names.push_back(filter.getName());
    else if (filter.isArray()) {
        for (int index = 0; index < filter.getArrayNItems(); ++index) {
            QPDFObjectHandle item = filter.getArrayItem(index);
            names.push_back(item.isName() ? item.getName() : std::string());
        }
    } else if (!filter.isNull()) {
        names.emplace_back();
    }
    return names;
}

bool decodable(const std::vector<std::string>& filters) {
    static const std::set<std::string> known = {
        "/FlateDecode",   "/Fl",  "/LZWDecode",       "/LZW", "/ASCIIHexDecode", "/AHx",
        "/ASCII85Decode", "/A85", "/RunLengthDecode", "/RL",  "/DCTDecode",      "/DCT",
    };
    return std::all_of(filters.begin(), filters.end(), [](const std::string& name) { return known.contains(name); });
}

// A JPEG stream must declare the size and components its dictionary does, so
// that a small dictionary cannot hide a huge picture from the decoder. The
// coded stream, when it does.
std::optional<std::string> matchingJPEG(QPDFObjectHandle image, std::int64_t width, std::int64_t height,
                                        int components) {
    auto coded = readStreamData(image, pdfStreamLimit);
    if (!coded) return std::nullopt;
    const auto frame =
        jpeg::frameOf(std::span(reinterpret_cast<const std::uint8_t*>(coded->data()), coded->size()));
    if (!frame || frame->precision != 8 || frame->width != width || frame->height != height ||
        frame->components != components) {
        return std::nullopt;
    }
    return coded;
}

// Counts the bytes as stored, without decoding: the size the new JPEG has to beat. Failure gives
// -1, which rewriteImage treats like an empty stream and stops.
std::int64_t rawLength(QPDFObjectHandle stream) {
    Pl_Discard discard;
    Pl_Count count("raw length", &discard);
    try {
        if (!stream.pipeStreamData(&count, nullptr, 0, qpdf_dl_none, true, false)) return -1;
    } catch (const std::exception&) {
        return -1;
    }
    return static_cast<std::int64_t>(count.getCount());
}

std::string expanded(const std::string& indices, const Colour& colour) {
    const auto components = static_cast<std::size_t>(colour.components);
    std::string pixels(indices.size() * components, '\0');
    const auto highest = static_cast<std::size_t>(colour.paletteEntries - 1);
    for (std::size_t index = 0; index < indices.size(); ++index) {
        // Indices past the palette use its last entry: with four RGB entries, index 7 becomes 3
        // and copies bytes 9 to 11.
        const std::size_t entry = std::min<std::size_t>(static_cast<unsigned char>(indices[index]), highest);
        colour.palette->copy(pixels.data() + index * components, components, entry * components);
    }
    return pixels;
}

QPDFObjectHandle numbers(std::initializer_list<int> values) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (int value : values) array.appendItem(QPDFObjectHandle::newInteger(value));
    return array;
}

// Re-encodes one picture; leaves it untouched whenever anything does not fit.
void rewriteImage(QPDFObjectHandle image, const DrawnSize& drawn, double dpi, double quality) {
    QPDFObjectHandle dictionary = image.getDict();
    if (dictionary.getKey("/ImageMask").isBool() && dictionary.getKey("/ImageMask").getBoolValue()) return;
    // A /Mask array names ranges of sample values to hide, and JPEG loss would shift samples in or
    // out of them. /SMaskInData concerns JPEG 2000 data, which is not handled here.
    if (dictionary.getKey("/Mask").isArray() || dictionary.hasKey("/SMaskInData")) return;
    QPDFObjectHandle bits = dictionary.getKey("/BitsPerComponent");
    QPDFObjectHandle widthObject = dictionary.getKey("/Width");
    QPDFObjectHandle heightObject = dictionary.getKey("/Height");
    if (!bits.isInteger() || bits.getIntValue() != 8 || !widthObject.isInteger() || !heightObject.isInteger()) return;
    const std::int64_t width = widthObject.getIntValue();
    const std::int64_t height = heightObject.getIntValue();
    if (width < 1 || height < 1 || width > pdfBitmapSideLimit || height > pdfBitmapSideLimit ||
        width * height > pdfBitmapAreaLimit) {
        return;
    }
    const std::vector<std::string> filters = filtersOf(dictionary.getKey("/Filter"));
    if (!decodable(filters)) return;
    std::optional<Colour> colour = colourOf(dictionary.getKey("/ColorSpace"));
    if (!colour || !isDefaultDecode(dictionary.getKey("/Decode"), *colour)) return;

    // A palette picture stores one index per pixel however many components its colours have, so
    // its stream is checked and sized with 1.
    const int storedComponents = colour->palette ? 1 : colour->components;
    const bool isJPEG = std::any_of(filters.begin(), filters.end(),
                                    [](const std::string& name) { return name == "/DCTDecode" || name == "/DCT"; });
    std::optional<std::string> coded;
    if (isJPEG) {
        coded = matchingJPEG(image, width, height, storedComponents);
        if (!coded) return;
    }
    const std::int64_t before = rawLength(image);
    if (before < 1) return;

    // A point is 1/72 inch: 100 points at 150 dpi need 208.33 pixels, rounded up to 209. The clamp
    // below gives a picture drawn at size 0 one pixel and keeps a low-resolution one from being
    // enlarged.
    const auto target = [dpi](double points) { return static_cast<std::int64_t>(std::ceil(points / 72.0 * dpi)); };
    const std::int64_t newWidth = std::clamp<std::int64_t>(target(drawn.width), 1, width);
    const std::int64_t newHeight = std::clamp<std::int64_t>(target(drawn.height), 1, height);

    // A JPEG alone (not CMYK, whose inversion libjpeg's loaders treat
    // differently) decodes straight at a half, quarter or eighth of its size.
    std::optional<std::string> data;
    // Declared after data and so destroyed first: new_from_memory does not copy, and the picture
    // reads from data until it is encoded.
    vips::VImage picture;
    if (coded && filters.size() == 1 && colour->components != 4 && !colour->palette) {
        // Doubles while both sides stay at or above the target. For 2000 by 1000 with a target of
        // 300 by 150, shrink ends at 4 (500 by 250), since 8 would give a width of 250; resize
        // does the rest.
        int shrink = 1;
        while (shrink < 8 && width / (shrink * 2) >= newWidth && height / (shrink * 2) >= newHeight) shrink *= 2;
        VipsBlob* source = vips_blob_new(nullptr, coded->data(), coded->size());
        // libvips evaluates lazily, so copy_memory forces the decode while the source blob still
        // exists. The blob has no free function; the bytes stay owned by coded.
        picture = vips::VImage::jpegload_buffer(source, vips::VImage::option()->set("shrink", shrink))
                      .copy_memory();
        vips_area_unref(VIPS_AREA(source));
        if (picture.bands() != colour->components || picture.format() != VIPS_FORMAT_UCHAR) return;
    } else {
        const auto samples = static_cast<std::uint64_t>(width * height * storedComponents);
        // The extra 4096 bytes leave room for some padding after the samples, which is then cut
        // off; too few samples end the attempt.
        data = decodeStreamData(image, samples + 4096);
        if (!data || data->size() < samples) return;
        data->resize(samples);
        if (colour->palette) data = expanded(*data, *colour);
        picture = vips::VImage::new_from_memory(data->data(), data->size(), static_cast<int>(width),
                                                static_cast<int>(height), colour->components, VIPS_FORMAT_UCHAR);
    }
    picture = picture.copy(vips::VImage::option()->set("interpretation", colour->interpretation));
    if (newWidth < picture.width() || newHeight < picture.height()) {
        picture = picture.resize(static_cast<double>(newWidth) / picture.width(),
                                 vips::VImage::option()->set("vscale",
                                                             static_cast<double>(newHeight) / picture.height()));
    }
    const int jpegQuality = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    // Progressive scans with optimised tables: the smallest baseline-library JPEG.
    VipsBlob* blob = picture.jpegsave_buffer(vips::VImage::option()
                                                 ->set("Q", jpegQuality)
                                                 ->set("strip", true)
                                                 ->set("optimize_coding", true)
                                                 ->set("interlace", true));
    std::size_t length = 0;
    const auto* bytes = static_cast<const char*>(vips_blob_get(blob, &length));
    std::string encoded(bytes, length);
    vips_area_unref(VIPS_AREA(blob));
    // Up to here the document is unchanged, so an early return or an exception leaves the picture
    // intact. An equal size is refused too, as it would cost quality for no gain.
    if (static_cast<std::int64_t>(encoded.size()) >= before) return;

    // The null clears the old decode parameters, which were meant for the previous filters and
    // would not fit the new one.
    image.replaceStreamData(encoded, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    // The size is taken from the scaled picture, not from newWidth, so the dictionary agrees with
    // the JPEG even if scaling rounded differently.
    dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width()));
    dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height()));
    dictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dictionary.replaceKey("/ColorSpace", colour->space);
    // libvips stores CMYK inverted, as Adobe applications do, and says so
    // with an APP14 marker; PDF readers take the samples as they are, so
    // the inversion is undone by the decode array.
    if (colour->components == 4) dictionary.replaceKey("/Decode", numbers({1, 0, 1, 0, 1, 0, 1, 0}));
    else dictionary.removeKey("/Decode");
}

}  // namespace

std::map<QPDFObjGen, DrawnSize> drawnPictures(QPDF& document) {
    Walker walker(document);
    try {
        walker.walkPages();
    } catch (const std::exception&) {
        // What was measured before a broken page tree still counts.
    }
    return walker.take();
}

// The stop request is polled before each picture and once more before writing, so a run cancelled
// there writes no output, though a picture in progress is completed first. A picture that throws
// costs only its own saving; failed means that opening or writing did not succeed.
Outcome rewrite(const std::filesystem::path& source, const std::filesystem::path& output, double dpi, double quality,
                std::stop_token stop) {
    initializePictureLibraries();
    PDFOpenResult opened = openPDF(source);
    if (!opened.document) return Outcome::failed;
    QPDF& document = *opened.document;
    for (const auto& [id, drawn] : drawnPictures(document)) {
        if (stop.stop_requested()) return Outcome::cancelled;
        try {
            rewriteImage(document.getObjectByObjGen(id), drawn, dpi, quality);
        } catch (const std::exception&) {
            // A picture that cannot be read or encoded stays as it was.
        }
    }
    if (stop.stop_requested()) return Outcome::cancelled;
    return writePDF(document, output) ? Outcome::written : Outcome::failed;
}

}  // namespace vandrel::PDFImageRewriter
