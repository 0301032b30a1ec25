#include "engines/pdf/pdf_image_rewriter.h"

#include "engines/formats/jpeg_frame.h"
#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_operands.h"
#include "engines/pdf/pdf_stream_spool.h"
#include "engines/picture/picture_encoders.h"
#include "engines/picture/picture_libraries.h"
#include "engines/pdf/pixel_work_pool.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <vips/vips8>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <cmath>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vandrel::PDFImageRewriter {
namespace {

// A hostile file cannot make the walk unbounded: forms nest at most this
// deep, are entered at most this often, and the content read in all is capped.
constexpr int maximumFormDepth = 12;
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

// Every picture drawn, with its largest drawn size, and the pictures each
// page draws.
struct Drawing {
    std::map<QPDFObjGen, DrawnSize> sizes;
    std::vector<std::set<QPDFObjGen>> pages;
};

class Walker {
public:
    explicit Walker(QPDF& document) : document_(document) {}

    void walkPages() {
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(document_).getAllPages()) {
            drawing_.pages.emplace_back();
            const std::optional<std::string> content = pageContent(page.getObjectHandle().getKey("/Contents"));
            if (!content) continue;
            walk(*content, page.getAttribute("/Resources", false), Matrix{}, 0);
        }
    }

    Drawing take() { return std::move(drawing_); }

private:
    std::optional<std::string> read(QPDFObjectHandle stream) {
        if (!stream.isStream() || contentBytes_ >= maximumContentBytes) return std::nullopt;
        auto data = readStreamData(stream,
                                   std::min<std::uint64_t>(pdfStreamLimit, maximumContentBytes - contentBytes_));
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
            joined += '\n';
        }
        return joined;
    }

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
                case QPDFTokenizer::tt_bad: return;
                case QPDFTokenizer::tt_array_open:
                case QPDFTokenizer::tt_dict_open: ++nesting; break;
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
                        tokenizer.expectInlineImage(input);
                        if (tokenizer.readToken(input, "content", true).getType() != QPDFTokenizer::tt_inline_image) {
                            return;
                        }
                    } else if (word == "q") {
                        if (saved.size() < maximumSavedStates) saved.push_back(current);
                        else ++unsaved;
                    } else if (word == "Q") {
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
            DrawnSize& size = drawing_.sizes[object.getObjGen()];
            if (!drawing_.pages.empty()) drawing_.pages.back().insert(object.getObjGen());
            const double width = std::hypot(current.a, current.b);
            const double height = std::hypot(current.c, current.d);
            if (std::isfinite(width)) size.width = std::max(size.width, width);
            if (std::isfinite(height)) size.height = std::max(size.height, height);
        } else if (subtype.isNameAndEquals("/Form")) {
            const QPDFObjGen id = object.getObjGen();
            if (depth >= maximumFormDepth || formVisits_ >= maximumFormVisits || active_.contains(id)) return;
            ++formVisits_;
            const std::optional<std::string> content = read(object);
            if (!content) return;
            Matrix placed = current;
            if (const auto matrix = matrixOf(dictionary.getKey("/Matrix"))) placed = current.premultiplied(*matrix);
            QPDFObjectHandle own = dictionary.getKey("/Resources");
            active_.insert(id);
            walk(*content, own.isDictionary() ? own : resources, placed, depth + 1);
            active_.erase(id);
        }
    }

    QPDF& document_;
    Drawing drawing_;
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

std::optional<Colour> directColour(QPDFObjectHandle space) {
    const auto withComponents = [&](int components) -> std::optional<Colour> {
        switch (components) {
            case 1: return Colour{1, VIPS_INTERPRETATION_B_W, space, std::nullopt, 0};
            case 3: return Colour{3, VIPS_INTERPRETATION_sRGB, space, std::nullopt, 0};
            case 4: return Colour{4, VIPS_INTERPRETATION_CMYK, space, std::nullopt, 0};
            default: return std::nullopt;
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
    const auto frame = jpeg::frameOf(std::span(reinterpret_cast<const std::uint8_t*>(coded->data()), coded->size()));
    if (!frame || frame->precision != 8 || frame->width != width || frame->height != height ||
        frame->components != components) {
        return std::nullopt;
    }
    return coded;
}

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

std::string expanded(const std::string& indices, const std::string& palette, int components, int entries) {
    const auto width = static_cast<std::size_t>(components);
    std::string pixels(indices.size() * width, '\0');
    const auto highest = static_cast<std::size_t>(entries - 1);
    for (std::size_t index = 0; index < indices.size(); ++index) {
        const std::size_t entry = std::min<std::size_t>(static_cast<unsigned char>(indices[index]), highest);
        palette.copy(pixels.data() + index * width, width, entry * width);
    }
    return pixels;
}

QPDFObjectHandle numbers(std::initializer_list<int> values) {
    QPDFObjectHandle array = QPDFObjectHandle::newArray();
    for (int value : values) array.appendItem(QPDFObjectHandle::newInteger(value));
    return array;
}

// A picture's stored size and the size the level asks for: rounded up, and
// the whole pixels it holds, rounded down. A picture decoded shrunk by
// libjpeg may land anywhere between the two.
struct Sizes {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t newWidth = 0;
    std::int64_t newHeight = 0;
    std::int64_t leastWidth = 0;
    std::int64_t leastHeight = 0;
};

// What a picture's dictionary says, read before any of its data: a picture
// gets a plan only when it can be re-encoded.
struct Plan {
    Sizes size;
    Colour colour;
    std::vector<std::string> filters;
    bool isJPEG = false;

    // A JPEG alone (not CMYK, whose inversion libjpeg's loaders treat
    // differently) is decoded by libvips, which shrinks it while decoding;
    // anything else is decoded by qpdf.
    bool decodesItself() const { return isJPEG && filters.size() == 1 && colour.components != 4 && !colour.palette; }
    // The picture decoded whole (with its palette indices), which is about
    // the most a job holds.
    std::uint64_t decodedBytes() const {
        const int perPixel = colour.components + (colour.palette ? 1 : 0);
        return static_cast<std::uint64_t>(size.width * size.height) * static_cast<std::uint64_t>(perPixel);
    }
};

std::optional<Plan> planFor(QPDFObjectHandle image, const DrawnSize& drawn, double dpi) {
    QPDFObjectHandle dictionary = image.getDict();
    if (dictionary.getKey("/ImageMask").isBool() && dictionary.getKey("/ImageMask").getBoolValue()) {
        return std::nullopt;
    }
    if (dictionary.getKey("/Mask").isArray() || dictionary.hasKey("/SMaskInData")) return std::nullopt;
    QPDFObjectHandle bits = dictionary.getKey("/BitsPerComponent");
    QPDFObjectHandle widthObject = dictionary.getKey("/Width");
    QPDFObjectHandle heightObject = dictionary.getKey("/Height");
    if (!bits.isInteger() || bits.getIntValue() != 8 || !widthObject.isInteger() || !heightObject.isInteger()) {
        return std::nullopt;
    }
    Plan plan;
    Sizes& size = plan.size;
    size.width = widthObject.getIntValue();
    size.height = heightObject.getIntValue();
    if (!withinPixelLimits(PixelSize{size.width, size.height})) {
        return std::nullopt;
    }
    plan.filters = filtersOf(dictionary.getKey("/Filter"));
    if (!decodable(plan.filters)) return std::nullopt;
    std::optional<Colour> colour = colourOf(dictionary.getKey("/ColorSpace"));
    if (!colour || !isDefaultDecode(dictionary.getKey("/Decode"), *colour)) return std::nullopt;
    plan.colour = std::move(*colour);
    plan.isJPEG = std::any_of(plan.filters.begin(), plan.filters.end(),
                              [](const std::string& name) { return name == "/DCTDecode" || name == "/DCT"; });
    // Clamped before the conversion: a hostile matrix can draw a picture
    // at any finite size.
    const auto pixels = [dpi](double points, auto round, std::int64_t largest) {
        return static_cast<std::int64_t>(std::clamp(round(points / 72.0 * dpi), 1.0, static_cast<double>(largest)));
    };
    const auto up = [](double value) { return std::ceil(value); };
    const auto down = [](double value) { return std::floor(value); };
    size.newWidth = pixels(drawn.width, up, size.width);
    size.newHeight = pixels(drawn.height, up, size.height);
    size.leastWidth = pixels(drawn.width, down, size.width);
    size.leastHeight = pixels(drawn.height, down, size.height);
    return plan;
}

// A picture's data copied out of the document with what its pixel work
// needs, so that the work can run on another thread.
struct Pixels {
    bool isJPEG = false;  // `bytes` is a JPEG stream; otherwise samples, row by row
    std::string bytes;
    Sizes size;
    int components = 0;  // after a palette is expanded
    VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB;
    std::optional<std::string> palette;
    int paletteEntries = 0;
    int jpegQuality = 0;
};

struct Encoded {
    std::string jpeg;
    int width = 0;
    int height = 0;
};

// Reads what the pixel work needs; absent when the data does not match the
// dictionary. `before` is the stream's stored length.
std::optional<Pixels> pixelsOf(QPDFObjectHandle image, const Plan& plan, int jpegQuality, std::int64_t& before) {
    const int storedComponents = plan.colour.palette ? 1 : plan.colour.components;
    Pixels pixels;
    if (plan.isJPEG) {
        std::optional<std::string> coded = matchingJPEG(image, plan.size.width, plan.size.height, storedComponents);
        if (!coded) return std::nullopt;
        if (plan.decodesItself()) {
            // A lone filter: the coded bytes are the stored ones.
            before = static_cast<std::int64_t>(coded->size());
            pixels.isJPEG = true;
            pixels.bytes = std::move(*coded);
        }
    }
    if (!pixels.isJPEG) {
        before = rawLength(image);
        const auto samples = static_cast<std::uint64_t>(plan.size.width * plan.size.height * storedComponents);
        std::optional<std::string> data = decodeStreamData(image, samples + 4096);
        if (!data || data->size() < samples) return std::nullopt;
        data->resize(samples);
        pixels.bytes = std::move(*data);
    }
    if (before < 1) return std::nullopt;
    pixels.size = plan.size;
    pixels.components = plan.colour.components;
    pixels.interpretation = plan.colour.interpretation;
    pixels.palette = plan.colour.palette;
    pixels.paletteEntries = plan.colour.paletteEntries;
    pixels.jpegQuality = jpegQuality;
    return pixels;
}

// Decodes, down-samples and encodes one picture. The pipeline streams: a
// JPEG is decoded in bands as the encoder pulls them, so no decoded copy
// of the whole picture is ever made. `threads` caps libvips' threads for
// this picture (0: its default). Runs on any thread.
std::optional<Encoded> encode(Pixels& pixels, int threads) {
    const Sizes& size = pixels.size;
    vips::VImage picture;
    if (pixels.isJPEG) {
        // Shrinking while decoding is much cheaper than resampling after, and
        // a shrink that falls less than a pixel short of the level's size
        // still keeps its resolution.
        int shrink = 1;
        while (shrink < 8 && size.width / (shrink * 2) >= size.leastWidth &&
               size.height / (shrink * 2) >= size.leastHeight) {
            shrink *= 2;
        }
        VipsBlob* source = vips_blob_new(nullptr, pixels.bytes.data(), pixels.bytes.size());
        picture = vips::VImage::jpegload_buffer(
            source, vips::VImage::option()->set("shrink", shrink)->set("access", VIPS_ACCESS_SEQUENTIAL));
        vips_area_unref(VIPS_AREA(source));
        if (picture.bands() != pixels.components || picture.format() != VIPS_FORMAT_UCHAR) return std::nullopt;
    } else {
        if (pixels.palette) {
            pixels.bytes = expanded(pixels.bytes, *pixels.palette, pixels.components, pixels.paletteEntries);
        }
        picture = vips::VImage::new_from_memory(pixels.bytes.data(), pixels.bytes.size(), static_cast<int>(size.width),
                                                static_cast<int>(size.height), pixels.components, VIPS_FORMAT_UCHAR);
    }
    picture = picture.copy(vips::VImage::option()->set("interpretation", pixels.interpretation));
    // When pictures run side by side, libvips' own threads for each picture
    // would only crowd the cores and multiply its buffers.
    if (threads > 0) picture.set(VIPS_META_CONCURRENCY, threads);
    const std::int64_t width = std::min<std::int64_t>(size.newWidth, picture.width());
    const std::int64_t height = std::min<std::int64_t>(size.newHeight, picture.height());
    if (width < picture.width() || height < picture.height()) {
        picture = picture.resize(static_cast<double>(width) / picture.width(),
                                 vips::VImage::option()->set("vscale", static_cast<double>(height) / picture.height()));
    }
    // Progressive scans with optimised tables: the smallest baseline-library JPEG.
    VipsBlob* blob = picture.jpegsave_buffer(vips::VImage::option()
                                                 ->set("Q", pixels.jpegQuality)
                                                 ->set("strip", true)
                                                 ->set("optimize_coding", true)
                                                 ->set("interlace", true));
    std::size_t length = 0;
    const auto* bytes = static_cast<const char*>(vips_blob_get(blob, &length));
    Encoded encoded{std::string(bytes, length), picture.width(), picture.height()};
    vips_area_unref(VIPS_AREA(blob));
    return encoded;
}

// Puts the new picture in place of the old one when it is smaller.
void replace(QPDFObjectHandle image, const Plan& plan, std::int64_t before, const Encoded& encoded,
             const std::shared_ptr<PDFStreamSpool>& spool) {
    if (static_cast<std::int64_t>(encoded.jpeg.size()) >= before) return;
    spool->put(image.getObjGen(), encoded.jpeg);
    image.replaceStreamData(spool, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    QPDFObjectHandle dictionary = image.getDict();
    dictionary.replaceKey("/Width", QPDFObjectHandle::newInteger(encoded.width));
    dictionary.replaceKey("/Height", QPDFObjectHandle::newInteger(encoded.height));
    dictionary.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    dictionary.replaceKey("/ColorSpace", plan.colour.space);
    // libvips stores CMYK inverted, as Adobe applications do, and says so
    // with an APP14 marker; PDF readers take the samples as they are, so
    // the inversion is undone by the decode array.
    if (plan.colour.components == 4) dictionary.replaceKey("/Decode", numbers({1, 0, 1, 0, 1, 0, 1, 0}));
    else dictionary.removeKey("/Decode");
}

// The pictures of the page that holds the most, decoded whole: the memory
// the re-encoding may hold at once.
std::uint64_t largestPage(const Drawing& drawing, const std::map<QPDFObjGen, Plan>& plans) {
    std::uint64_t largest = 0;
    for (const std::set<QPDFObjGen>& page : drawing.pages) {
        std::uint64_t bytes = 0;
        for (const QPDFObjGen& id : page) {
            if (const auto plan = plans.find(id); plan != plans.end()) bytes += plan->second.decodedBytes();
        }
        largest = std::max(largest, bytes);
    }
    return largest;
}

// Whether the two smallest pictures fit the budget together.
bool twoFit(const std::map<QPDFObjGen, Plan>& plans, std::uint64_t budget) {
    std::uint64_t smallest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t next = smallest;
    for (const auto& [id, plan] : plans) {
        const std::uint64_t bytes = plan.decodedBytes();
        if (bytes < smallest) {
            next = smallest;
            smallest = bytes;
        } else if (bytes < next) {
            next = bytes;
        }
    }
    return next != std::numeric_limits<std::uint64_t>::max() && smallest + next <= budget;
}

Drawing drawingOf(QPDF& document) {
    Walker walker(document);
    try {
        walker.walkPages();
    } catch (const std::exception&) {
        // What was measured before a broken page tree still counts.
    }
    return walker.take();
}

std::map<QPDFObjGen, Plan> plansOf(QPDF& document, const Drawing& drawing, double dpi) {
    std::map<QPDFObjGen, Plan> plans;
    for (const auto& [id, drawn] : drawing.sizes) {
        try {
            if (std::optional<Plan> plan = planFor(document.getObjectByObjGen(id), drawn, dpi)) {
                plans.emplace(id, std::move(*plan));
            }
        } catch (const std::exception&) {
            // A picture whose dictionary cannot be read stays as it was.
        }
    }
    return plans;
}

// One picture's job: its data is copied out of the document now, on the
// owner's thread; the pixel work gets only that copy; the replacement goes
// back into the document on the owner's thread.
std::optional<PixelJob> jobFor(QPDF& document, QPDFObjGen id, const Plan& plan, int jpegQuality, int threads,
                               const std::shared_ptr<PDFStreamSpool>& spool) {
    std::int64_t before = 0;
    std::optional<Pixels> pixels = pixelsOf(document.getObjectByObjGen(id), plan, jpegQuality, before);
    if (!pixels) return std::nullopt;
    auto input = std::make_shared<Pixels>(std::move(*pixels));
    auto result = std::make_shared<std::optional<Encoded>>();
    PixelJob job;
    job.work = [input, result, threads] {
        try {
            *result = encode(*input, threads);
        } catch (const std::exception&) {
            // A picture that cannot be decoded or encoded stays as it was.
        }
    };
    job.apply = [&document, &plan, spool, id, before, result] {
        if (!*result) return;
        try {
            replace(document.getObjectByObjGen(id), plan, before, **result, spool);
        } catch (const std::exception&) {
            // The picture stays as it was.
        }
    };
    return job;
}

}  // namespace

std::size_t defaultWorkerCount() {
    // Each picture keeps two threads busy, one decoding into the resampler
    // and one encoding. Past two pictures at once the time hardly drops on
    // eight cores while every further picture's buffers add to memory.
    return std::thread::hardware_concurrency() >= 4 ? 2 : 1;
}

std::map<QPDFObjGen, DrawnSize> drawnPictures(QPDF& document) { return drawingOf(document).sizes; }

Outcome<Done> rewrite(const std::filesystem::path& source, const std::filesystem::path& output, double dpi,
                      double quality, std::stop_token stop, std::size_t workers) {
    initializePictureLibraries();
    PDFOpenResult opened = openPDF(source);
    if (!opened.document) return StageFailure{FileFailureReason::unreadable()};
    QPDF& document = *opened.document;
    const Drawing drawing = drawingOf(document);
    const std::map<QPDFObjGen, Plan> plans = plansOf(document, drawing, dpi);

    const int level = jpegQuality(quality);
    // One libvips thread a picture, unless the caller wants everything done
    // its way on this thread: more would crowd the cores and multiply the
    // buffers, and decoding and encoding a JPEG are serial anyway.
    const int threadsEach = workers == 0 ? 0 : 1;
    const auto spool = std::make_shared<PDFStreamSpool>(output.has_parent_path() ? output.parent_path()
                                                                                 : std::filesystem::path("."));
    {
        const std::uint64_t budget = largestPage(drawing, plans);
        // When no two pictures fit the budget together a worker would only
        // run beside a waiting owner, and its malloc arena would keep a copy
        // of the buffers this thread's arena keeps anyway.
        PixelWorkPool pool(twoFit(plans, budget) ? workers : 0, budget);
        for (const auto& entry : plans) {
            if (stop.stop_requested()) return Cancelled{};
            pool.add(entry.second.decodedBytes(), [&]() -> std::optional<PixelJob> {
                try {
                    return jobFor(document, entry.first, entry.second, level, threadsEach, spool);
                } catch (const std::exception&) {
                    return std::nullopt;
                }
            });
        }
        pool.finish();
    }
    // The workers' malloc arenas keep what the pictures freed, where the
    // writing and checking that follow on this thread cannot reuse it.
    malloc_trim(0);
    if (stop.stop_requested()) return Cancelled{};
    if (!writePDF(document, output)) return StageFailure{FileFailureReason::writeFailed()};
    return Done{};
}

}  // namespace vandrel::PDFImageRewriter
