#include "engines/picture/picture_reader.h"

#include <fcntl.h>
#include <lcms2.h>
#include <libraw/libraw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/file_name.h"
#include "engines/formats/bmp_decoder.h"
#include "engines/formats/format_sniffing.h"
#include "engines/picture/heif_reader.h"
#include "engines/picture/picture_drawing.h"
#include "engines/picture/picture_memory.h"
#include "engines/picture/shared_decodes.h"

namespace vandrel {

// The picture's bytes: an open regular file, reached by its /proc/self/fd path
// so that every library reopens the very file we checked, or a copy in memory.
class PictureSource {
public:
    static std::shared_ptr<PictureSource> openFile(const std::filesystem::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) return nullptr;
        auto source = std::shared_ptr<PictureSource>(new PictureSource);
        source->fd_ = fd;
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
        source->size_ = static_cast<std::uint64_t>(status.st_size);
        source->status_ = status;
        source->path_ = "/proc/self/fd/" + std::to_string(fd);
        return source;
    }

    static std::shared_ptr<PictureSource> fromBytes(std::vector<std::uint8_t> bytes) {
        auto source = std::shared_ptr<PictureSource>(new PictureSource);
        source->size_ = bytes.size();
        source->bytes_ = std::move(bytes);
        return source;
    }

    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;
    ~PictureSource() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool isFile() const { return fd_ >= 0; }
    // What fstat said of the file when it was opened.
    const struct stat& status() const { return status_; }
    const std::string& path() const { return path_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::uint64_t size() const { return size_; }

    std::vector<std::uint8_t> head(std::size_t count) const { return readFrom(0, count); }

    // Exactly `count` bytes from `offset`, or nothing.
    std::optional<std::vector<std::uint8_t>> range(std::uint64_t offset, std::size_t count) const {
        if (offset > size_ || count > size_ - offset) return std::nullopt;
        auto data = readFrom(offset, count);
        if (data.size() != count) return std::nullopt;
        return data;
    }

    std::optional<std::vector<std::uint8_t>> all(std::size_t limit) const {
        if (size_ > limit) return std::nullopt;
        auto data = head(static_cast<std::size_t>(size_));
        if (data.size() != size_) return std::nullopt;
        return data;
    }

private:
    PictureSource() = default;

    // Up to `count` bytes from `offset`: fewer at the end of the data.
    std::vector<std::uint8_t> readFrom(std::uint64_t offset, std::size_t count) const {
        if (!isFile()) {
            if (offset >= bytes_.size()) return {};
            const auto start = bytes_.begin() + static_cast<std::ptrdiff_t>(offset);
            const auto n = std::min<std::uint64_t>(count, bytes_.size() - offset);
            return {start, start + static_cast<std::ptrdiff_t>(n)};
        }
        std::vector<std::uint8_t> data(count);
        std::size_t filled = 0;
        while (filled < count) {
            const auto got = ::pread(fd_, data.data() + filled, count - filled, static_cast<off_t>(offset + filled));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        data.resize(filled);
        return data;
    }

    int fd_ = -1;
    struct stat status_ {};
    std::string path_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t size_ = 0;
};

struct OpenedImage::State {
    std::shared_ptr<PictureSource> source;
    PictureContainer container = PictureContainer::jpeg;
    FileFormat format = FileFormat::jpeg;
    PictureProperties properties;
    PictureMetadata metadata;
    // The resolution the header gave, in pixels per millimetre, for decoders
    // that do not read it themselves.
    double xres = 1.0;
    double yres = 1.0;
    std::optional<std::string> resolutionUnit;
    // For an SVG: how many passes over its pixels its filters may make.
    double svgFilterPasses = 0;
};

namespace {

// SVG is parsed from memory (so it can reach no file beside it) and BMP by our
// own decoder; both read the whole file, which a decodable picture keeps small.
constexpr std::size_t maxWholeRead = std::size_t{1} << 30;

FileFormat formatOf(PictureContainer container) {
    switch (container) {
        case PictureContainer::jpeg: return FileFormat::jpeg;
        case PictureContainer::png: return FileFormat::png;
        case PictureContainer::gif: return FileFormat::gif;
        case PictureContainer::webp: return FileFormat::webp;
        case PictureContainer::bmp: return FileFormat::bmp;
        case PictureContainer::heic: return FileFormat::heic;
        case PictureContainer::avif: return FileFormat::avif;
        case PictureContainer::tiff: return FileFormat::tiff;
        default: return FileFormat::otherImage;
    }
}

// A LibRaw instance is large; each use gets its own on the heap.
std::unique_ptr<LibRaw> openRaw(const PictureSource& source) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    const int status = source.isFile()
                           ? raw->open_file(source.path().c_str())
                           : raw->open_buffer(const_cast<std::uint8_t*>(source.bytes().data()), source.bytes().size());
    if (status != LIBRAW_SUCCESS || raw->imgdata.idata.make[0] == '\0' || raw->imgdata.sizes.width == 0 ||
        raw->imgdata.sizes.height == 0) {
        return nullptr;
    }
    return raw;
}

vips::VOption* loadOptions(bool sequential) {
    auto* options = vips::VImage::option();
    options->set("access", sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM);
    return options;
}

// librsvg runs every filter primitive over the filtered region again for
// each tile libvips asks for, so a filter's cost grows with the primitives,
// the places they are applied and faster than the drawn area: a blur over a
// 16-million-pixel canvas takes half a minute, four of them minutes, from a
// file of a few hundred bytes. An SVG that mentions filters is drawn only up
// to svgFilterPixelBudget pixels, and those pixels times its primitives times
// the places filters are applied stay within svgFilterWorkBudget.
constexpr double svgFilterPixelBudget = 4'000'000;
constexpr double svgFilterWorkBudget = 32'000'000;

std::size_t occurrences(std::span<const std::uint8_t> text, std::string_view word) {
    std::size_t count = 0;
    for (auto at = text.begin(); (at = std::search(at, text.end(), word.begin(), word.end())) != text.end();
         at += static_cast<std::ptrdiff_t>(word.size())) {
        ++count;
    }
    return count;
}

// How many passes over the drawn pixels an SVG's filters may make: none when
// it has no filter, else its primitives (`<fe...>`, at least one, as a CSS
// filter function has none) times the places a filter is applied (attributes,
// style properties, and `<use>` copies of filtered shapes).
double svgFilterPasses(std::span<const std::uint8_t> svg) {
    if (occurrences(svg, "filter") == 0) return 0.0;
    const double primitives = static_cast<double>(std::max<std::size_t>(1, occurrences(svg, "<fe")));
    const double applied = static_cast<double>(
        std::max<std::size_t>(1, occurrences(svg, "filter=") + occurrences(svg, "filter:") + occurrences(svg, "<use")));
    return primitives * applied;
}

bool svgWithinFilterBudget(double passes, PixelSize size, std::int64_t maxPixelSize, bool complete) {
    double width = static_cast<double>(size.width);
    double height = static_cast<double>(size.height);
    if (!complete) {
        const double scale = std::min(1.0, static_cast<double>(maxPixelSize) / std::max(width, height));
        width *= scale;
        height *= scale;
    }
    if (passes == 0) return true;
    const double pixels = width * height;
    return pixels <= svgFilterPixelBudget && pixels * passes <= svgFilterWorkBudget;
}

std::optional<std::vector<std::uint8_t>> svgBytes(const PictureSource& source) {
    return source.isFile() ? source.all(maxWholeRead)
                           : std::vector<std::uint8_t>(source.bytes().begin(), source.bytes().end());
}

vips::VImage loadSvg(std::span<const std::uint8_t> svg, vips::VOption* options) {
    vips::VImage out;
    options->set("out", &out);
    VipsBlob* blob = vips_blob_copy(svg.data(), svg.size());
    options->set("buffer", blob);
    vips_area_unref(VIPS_AREA(blob));
    vips::VImage::call("svgload_buffer", options);
    return out;
}

// Calls the container's own loader by name: the generic dispatch would reach
// ImageMagick and loaders we never meant to expose.
vips::VImage loadWithVips(const PictureSource& source, PictureContainer container, vips::VOption* options) {
    const char* fileLoader = nullptr;
    const char* bufferLoader = nullptr;
    switch (container) {
        case PictureContainer::jpeg: fileLoader = "jpegload", bufferLoader = "jpegload_buffer"; break;
        case PictureContainer::png: fileLoader = "pngload", bufferLoader = "pngload_buffer"; break;
        case PictureContainer::gif: fileLoader = "gifload", bufferLoader = "gifload_buffer"; break;
        case PictureContainer::webp: fileLoader = "webpload", bufferLoader = "webpload_buffer"; break;
        case PictureContainer::heic:
        case PictureContainer::avif: fileLoader = "heifload", bufferLoader = "heifload_buffer"; break;
        case PictureContainer::tiff: fileLoader = "tiffload", bufferLoader = "tiffload_buffer"; break;
        case PictureContainer::jpegXL: fileLoader = "jxlload"; break;
        case PictureContainer::jpeg2000: fileLoader = "jp2kload"; break;
        case PictureContainer::pnm: fileLoader = "ppmload"; break;
        case PictureContainer::radiance: fileLoader = "radload"; break;
        case PictureContainer::openEXR: fileLoader = "openexrload"; break;
        default: break;
    }
    if (container == PictureContainer::svg) {
        const auto bytes = svgBytes(source);
        if (!bytes) {
            delete options;
            throw vips::VError("svg too large");
        }
        return loadSvg(*bytes, options);
    }
    vips::VImage out;
    options->set("out", &out);
    if (source.isFile() && fileLoader != nullptr) {
        options->set("filename", source.path().c_str());
        vips::VImage::call(fileLoader, options);
        return out;
    }
    if (!source.isFile() && bufferLoader != nullptr) {
        VipsBlob* blob = vips_blob_new(nullptr, source.bytes().data(), source.bytes().size());
        options->set("buffer", blob);
        vips_area_unref(VIPS_AREA(blob));
        vips::VImage::call(bufferLoader, options);
        return out;
    }
    delete options;
    throw vips::VError("no loader");
}

std::optional<std::string> colorModelOf(VipsInterpretation interpretation) {
    switch (interpretation) {
        case VIPS_INTERPRETATION_B_W:
        case VIPS_INTERPRETATION_GREY16: return "Gray";
        case VIPS_INTERPRETATION_sRGB:
        case VIPS_INTERPRETATION_RGB:
        case VIPS_INTERPRETATION_RGB16:
        case VIPS_INTERPRETATION_scRGB: return "RGB";
        case VIPS_INTERPRETATION_CMYK: return "CMYK";
        case VIPS_INTERPRETATION_LAB:
        case VIPS_INTERPRETATION_LABQ:
        case VIPS_INTERPRETATION_LABS: return "Lab";
        default: return std::nullopt;
    }
}

int depthOf(VipsBandFormat format) {
    switch (format) {
        case VIPS_FORMAT_UCHAR:
        case VIPS_FORMAT_CHAR: return 8;
        case VIPS_FORMAT_USHORT:
        case VIPS_FORMAT_SHORT: return 16;
        case VIPS_FORMAT_DOUBLE:
        case VIPS_FORMAT_DPCOMPLEX: return 64;
        default: return 32;
    }
}

// libvips hands every GIF out with alpha; the first frame's graphic control
// extension tells whether it really declares a transparent colour.
std::optional<bool> gifDeclaresTransparency(std::span<const std::uint8_t> gif) {
    if (gif.size() < 13) return std::nullopt;
    std::size_t pos = 13;
    if (gif[10] & 0x80) pos += 3 * (std::size_t{1} << ((gif[10] & 7) + 1));
    while (pos + 1 < gif.size()) {
        if (gif[pos] == 0x2C) return false;
        if (gif[pos] != 0x21) return std::nullopt;
        const std::uint8_t label = gif[pos + 1];
        pos += 2;
        if (label == 0xF9 && pos + 1 < gif.size() && gif[pos] == 4) return (gif[pos + 1] & 1) != 0;
        while (pos < gif.size() && gif[pos] != 0) pos += gif[pos] + 1u;
        ++pos;
    }
    return std::nullopt;
}

vips::VImage loadHeader(OpenedImage::State& state) {
    if (state.container != PictureContainer::svg) {
        return loadWithVips(*state.source, state.container, loadOptions(true));
    }
    // The filters are counted from the same read of the file the header comes from.
    const auto bytes = svgBytes(*state.source);
    if (!bytes) throw vips::VError("svg too large");
    state.svgFilterPasses = svgFilterPasses(*bytes);
    return loadSvg(*bytes, loadOptions(true));
}

bool readVipsHeader(OpenedImage::State& state) {
    vips::VImage header = loadHeader(state);
    auto& properties = state.properties;
    properties.storedSize = {header.width(), header.height()};
    properties.depth = depthOf(header.format());
    properties.colorModel = colorModelOf(header.interpretation());
    properties.hasAlpha = header.has_alpha();
    if (state.container == PictureContainer::gif) {
        properties.hasAlpha = gifDeclaresTransparency(state.source->head(1 << 16)).value_or(properties.hasAlpha);
    }
    // libvips counts a JPEG 2000 picture's resolution levels as its pages:
    // the file holds one picture.
    if (state.container != PictureContainer::jpeg2000 && header.get_typeof("n-pages") != 0) {
        properties.frames = std::max(1, header.get_int("n-pages"));
    }
    if (state.container == PictureContainer::png) {
        // libvips reads only an animated PNG's default picture and says nothing of its frames.
        const auto frames = sniff::pngAnimationFrames(state.source->head(1 << 16));
        if (frames && *frames >= 1) properties.frames = *frames;
    }
    if (header.get_typeof(VIPS_META_ICC_NAME) != 0) {
        size_t length = 0;
        const void* icc = header.get_blob(VIPS_META_ICC_NAME, &length);
        const auto* bytes = static_cast<const std::uint8_t*>(icc);
        properties.iccProfile.assign(bytes, bytes + length);
    }
    if (header.xres() > 0) properties.dpi = header.xres() * 25.4;
    state.xres = header.xres();
    state.yres = header.yres();
    if (header.get_typeof(VIPS_META_RESOLUTION_UNIT) != 0) {
        state.resolutionUnit = header.get_string(VIPS_META_RESOLUTION_UNIT);
    }
    gchar** fields = vips_image_get_fields(header.get_image());
    for (gchar** field = fields; *field != nullptr; ++field) {
        // PNG text chunks come as "png-comment-<index>-<keyword>".
        std::string_view name(*field);
        if (name.starts_with("png-comment-")) {
            name.remove_prefix(12);
            const auto dash = name.find('-');
            if (dash != std::string_view::npos) state.metadata.pngTextKeys.emplace(name.substr(dash + 1));
        }
    }
    g_strfreev(fields);
    return true;
}

bool readBmpHeader(OpenedImage::State& state) {
    const auto head = state.source->head(sniff::pictureHeadSize);
    const auto header = bmp::readHeader(head);
    if (!header) return false;
    state.properties.storedSize = {header->width, header->height};
    state.properties.colorModel = "RGB";
    state.properties.hasAlpha = header->hasAlpha;
    return true;
}

bool readRawHeader(OpenedImage::State& state) {
    const auto raw = openRaw(*state.source);
    if (!raw) return false;
    const auto& sizes = raw->imgdata.sizes;
    // libraw hands pixels out upright, so the upright size is the stored one.
    const bool quarterTurn = sizes.flip == 5 || sizes.flip == 6;
    state.properties.storedSize = quarterTurn ? PixelSize{sizes.height, sizes.width}
                                              : PixelSize{sizes.width, sizes.height};
    state.properties.colorModel = "RGB";
    state.properties.depth = 16;
    return true;
}

vips::VImage fromPixels(const std::uint8_t* data, std::size_t size, int width, int height, int bands) {
    // A copy: the decoders' buffers are gone once we return.
    VipsImage* copied = vips_image_new_from_memory_copy(data, size, width, height, bands, VIPS_FORMAT_UCHAR);
    if (copied == nullptr) throw vips::VError();
    return vips::VImage(copied).copy(
        vips::VImage::option()->set("interpretation", bands < 3 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB));
}

vips::VImage decodeRaw(const PictureSource& source, bool halfSize) {
    const auto raw = openRaw(source);
    if (!raw) throw vips::VError("raw");
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.half_size = halfSize ? 1 : 0;
    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) throw vips::VError("raw");
    int error = 0;
    libraw_processed_image_t* processed = raw->dcraw_make_mem_image(&error);
    if (processed == nullptr) throw vips::VError("raw");
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owner(processed,
                                                                                         LibRaw::dcraw_clear_mem);
    if (processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8 || processed->colors < 1 ||
        processed->colors > 4) {
        throw vips::VError("raw");
    }
    return fromPixels(processed->data, processed->data_size, processed->width, processed->height, processed->colors);
}

// How many bytes of a BMP its pixels can need: the pixel data offset, then
// every row in the longer of its uncompressed and run-length forms. Bytes
// past that are never read, however large the file.
std::optional<std::uint64_t> bmpBytesNeeded(std::span<const std::uint8_t> head) {
    const auto header = bmp::readHeader(head);
    if (!header || head.size() < 14 || header->width > maxPixelSide || header->height > maxPixelSide) {
        return std::nullopt;
    }
    const std::uint64_t dataOffset = static_cast<std::uint64_t>(head[10]) | static_cast<std::uint64_t>(head[11]) << 8 |
                                     static_cast<std::uint64_t>(head[12]) << 16 |
                                     static_cast<std::uint64_t>(head[13]) << 24;
    const auto width = static_cast<std::uint64_t>(header->width);
    const std::uint64_t stride = (width * std::max(header->bitsPerPixel, 1u) + 31) / 32 * 4;
    const std::uint64_t runLengthRow = 2 * width + 4;
    return dataOffset + static_cast<std::uint64_t>(header->height) * std::max(stride, runLengthRow) + 2;
}

vips::VImage decodeBmp(const PictureSource& source) {
    std::optional<std::vector<std::uint8_t>> bytes;
    if (source.isFile()) {
        const auto needed = bmpBytesNeeded(source.head(sniff::pictureHeadSize));
        if (needed && *needed <= maxWholeRead)
            bytes = source.head(static_cast<std::size_t>(std::min(*needed, source.size())));
    } else {
        bytes = std::vector<std::uint8_t>(source.bytes().begin(), source.bytes().end());
    }
    if (!bytes) throw vips::VError("bmp");
    auto picture = bmp::decode(*bytes, maxPixelSide, maxPixelArea);
    if (!picture) throw vips::VError("bmp");
    return fromPixels(picture->pixels.data(), picture->pixels.size(), static_cast<int>(picture->width),
                      static_cast<int>(picture->height), static_cast<int>(picture->channels));
}

// libheif decodes straight into the buffer the picture reads from, where
// heifload would copy its pixels out of libheif's; the resolution is the one
// heifload read from the EXIF for the header.
vips::VImage decodeHeif(const OpenedImage::State& state) {
    const auto& source = *state.source;
    auto picture = source.isFile() ? decodeHeifPicture(source.path(), maxPixelSide, maxPixelArea)
                                   : decodeHeifPicture(source.bytes(), maxPixelSide, maxPixelArea);
    if (!picture) throw vips::VError("heif");
    // The picture is ours alone: set in place, so nothing stands between its
    // readers and the pixels.
    picture->get_image()->Xres = state.xres;
    picture->get_image()->Yres = state.yres;
    if (state.resolutionUnit) picture->set(VIPS_META_RESOLUTION_UNIT, state.resolutionUnit->c_str());
    return *picture;
}

// Shrinks so the longer side is `side`, weighting colour by alpha so
// transparent pixels do not bleed into their neighbours.
vips::VImage shrinkTo(const vips::VImage& picture, std::int64_t side, OpenedImage::Shrinking shrinking) {
    const double scale = static_cast<double>(side) / std::max(picture.width(), picture.height());
    if (scale >= 1) return picture;
    const auto scaled = [&](int length) { return std::max(1, static_cast<int>(std::lround(length * scale))); };
    const int width = scaled(picture.width());
    const int height = scaled(picture.height());
    return shrinking == OpenedImage::Shrinking::preview ? drawing::previewResampled(picture, width, height)
                                                        : drawing::resampled(picture, width, height);
}

// The description text of an ICC profile; nothing when it does not parse.
std::optional<std::string> profileDescription(std::span<const std::uint8_t> icc) {
    if (icc.empty()) return std::nullopt;
    cmsHPROFILE profile = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    if (profile == nullptr) return std::nullopt;
    std::optional<std::string> name;
    const cmsUInt32Number length = cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", nullptr, 0);
    if (length > 0) {
        std::string text(length, '\0');
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), length);
        text.resize(std::strlen(text.c_str()));
        name = std::move(text);
    }
    cmsCloseProfile(profile);
    return name;
}

// A profile name says sRGB when it contains "srgb" and neither "linear" nor
// "extended", ignoring case.
bool isSRGBProfileName(std::string_view name) {
    const std::string lower = lowercasedASCII(name);
    return lower.find("srgb") != std::string::npos && lower.find("linear") == std::string::npos &&
           lower.find("extended") == std::string::npos;
}

// Turns a picture stored with an EXIF orientation upright (codes 2 to 8 flip,
// rotate, transpose or transverse in top-left raster coordinates; anything
// else leaves it as it is).
vips::VImage applyOrientation(const vips::VImage& picture, int orientation) {
    switch (orientation) {
        case 2: return picture.flip(VIPS_DIRECTION_HORIZONTAL);
        case 3: return picture.rot(VIPS_ANGLE_D180);
        case 4: return picture.flip(VIPS_DIRECTION_VERTICAL);
        case 5: return picture.rot(VIPS_ANGLE_D90).flip(VIPS_DIRECTION_HORIZONTAL);
        case 6: return picture.rot(VIPS_ANGLE_D90);
        case 7: return picture.rot(VIPS_ANGLE_D270).flip(VIPS_DIRECTION_HORIZONTAL);
        case 8: return picture.rot(VIPS_ANGLE_D270);
        default: return picture;
    }
}

}  // namespace

std::optional<OpenedImage> OpenedImage::openSource(std::shared_ptr<PictureSource> source) {
    if (!source) return std::nullopt;
    auto state = std::make_shared<State>();
    state->source = std::move(source);
    const auto head = state->source->head(sniff::pictureHeadSize);
    auto container = sniff::pictureContainer(head);
    if (!container) return std::nullopt;
    if (*container == PictureContainer::tiff && openRaw(*state->source)) container = PictureContainer::cameraRaw;
    state->container = *container;
    state->format = formatOf(*container);
    try {
        bool read = false;
        switch (*container) {
            case PictureContainer::bmp: read = readBmpHeader(*state); break;
            case PictureContainer::cameraRaw: read = readRawHeader(*state); break;
            default: read = readVipsHeader(*state); break;
        }
        if (!read) return std::nullopt;
    } catch (const vips::VError&) {
        return std::nullopt;
    }
    auto& properties = state->properties;
    if (properties.storedSize.width < 1 || properties.storedSize.height < 1) return std::nullopt;
    auto pngKeys = std::move(state->metadata.pngTextKeys);
    if (*container == PictureContainer::heic || *container == PictureContainer::avif) {
        const std::shared_ptr<PictureSource>& source = state->source;
        state->metadata = readHeifMetadata(source->size(), [&source](std::uint64_t offset, std::size_t count) {
            return source->range(offset, count);
        });
    } else {
        state->metadata = state->source->isFile() ? readPictureMetadata(state->source->path())
                                                  : readPictureMetadata(state->source->bytes());
    }
    state->metadata.pngTextKeys = std::move(pngKeys);
    // HEIF pictures come out of libheif already turned, and raw ones out of libraw.
    const bool decodedUpright = *container == PictureContainer::heic || *container == PictureContainer::avif ||
                                *container == PictureContainer::cameraRaw || *container == PictureContainer::bmp;
    properties.orientation = decodedUpright ? 1 : orientationOf(state->metadata);
    if (!properties.iccProfile.empty()) properties.profileName = profileDescription(properties.iccProfile);
    return OpenedImage(std::move(state));
}

std::optional<OpenedImage> OpenedImage::open(const std::filesystem::path& file) {
    return openSource(PictureSource::openFile(file));
}

std::optional<OpenedImage> OpenedImage::open(std::vector<std::uint8_t> bytes) {
    return openSource(PictureSource::fromBytes(std::move(bytes)));
}

FileFormat OpenedImage::format() const { return state_->format; }
PictureContainer OpenedImage::container() const { return state_->container; }
const PictureProperties& OpenedImage::properties() const { return state_->properties; }
const PictureMetadata& OpenedImage::metadata() const { return state_->metadata; }

PixelSize OpenedImage::orientedSize() const {
    const auto stored = storedSize();
    return orientation() >= 5 ? PixelSize{stored.height, stored.width} : stored;
}

FileFacts OpenedImage::facts(std::int64_t bytes) const {
    FileFacts facts;
    facts.format = format();
    facts.bytes = bytes;
    facts.dimensions = orientedSize();
    facts.hasLocation = hasLocation(metadata());
    facts.hasTransparency = properties().hasAlpha;
    facts.hasMetadata = hasMetadata(metadata());
    facts.colorProfile = properties().profileName;
    facts.isSRGB = factsSayISRGB(properties().profileName, colorModel());
    facts.frames = frames();
    return facts;
}

std::optional<DecodedPicture> OpenedImage::decode(std::int64_t maxPixelSize, bool whole, Shrinking shrinking) const {
    if (!withinPixelLimits(storedSize())) return std::nullopt;
    const auto oriented = orientedSize();
    const std::int64_t longer = std::max(oriented.width, oriented.height);
    const bool complete = whole || maxPixelSize < 1 || maxPixelSize >= longer;
    const auto& source = *state_->source;
    // The loader's setting: what, besides the file, makes one decode differ from another.
    int jpegShrink = 1;
    double scale = 1.0;
    const bool halfSizeRaw = container() == PictureContainer::cameraRaw && !complete && longer / 2 >= maxPixelSize;
    if (!complete && container() == PictureContainer::jpeg) {
        jpegShrink = 8;
        while (jpegShrink > 1 && longer / jpegShrink < maxPixelSize) jpegShrink /= 2;
    } else if (!complete && (container() == PictureContainer::webp || container() == PictureContainer::svg)) {
        // A thin picture keeps at least one pixel across.
        const std::int64_t shorter = std::max<std::int64_t>(1, std::min(oriented.width, oriented.height));
        scale = std::max(static_cast<double>(maxPixelSize) / static_cast<double>(longer),
                         1.0 / static_cast<double>(shorter));
    }
    const auto decodeStored = [&]() -> vips::VImage {
        switch (container()) {
            case PictureContainer::bmp: return inMemory(decodeBmp(source));
            case PictureContainer::cameraRaw: return inMemory(decodeRaw(source, halfSizeRaw));
            case PictureContainer::heic:
            case PictureContainer::avif: return decodeHeif(*state_);
            default: {
                // Read once, in order, straight into the copy made below.
                auto* options = loadOptions(true);
                options->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
                if (jpegShrink > 1) {
                    options->set("shrink", jpegShrink);
                } else if (scale != 1.0) {
                    options->set("scale", scale);
                }
                return inMemory(loadWithVips(source, container(), options));
            }
        }
    };
    try {
        if (container() == PictureContainer::svg &&
            !svgWithinFilterBudget(state_->svgFilterPasses, oriented, maxPixelSize, complete)) {
            return std::nullopt;
        }
        vips::VImage picture;
        if (source.isFile()) {
            const double setting = scale != 1.0 ? scale : halfSizeRaw ? 2.0 : static_cast<double>(jpegShrink);
            picture = decodeShared(DecodeKey::of(source.status(), static_cast<int>(container()), setting),
                                   decodeStored);
        } else {
            picture = decodeStored();
        }
        picture = applyOrientation(picture, orientation());
        if (!complete) picture = shrinkTo(picture, maxPixelSize, shrinking).copy_memory();
        return DecodedPicture{picture, complete};
    } catch (const vips::VError&) {
        return std::nullopt;
    }
}

bool OpenedImage::drawableWhole() const {
    return container() != PictureContainer::svg ||
           svgWithinFilterBudget(state_->svgFilterPasses, orientedSize(), 0, true);
}

std::optional<std::vector<std::uint8_t>> OpenedImage::readBytes(std::size_t limit) const {
    const auto& source = *state_->source;
    if (source.isFile()) return source.all(limit);
    if (source.bytes().size() > limit) return std::nullopt;
    return std::vector<std::uint8_t>(source.bytes().begin(), source.bytes().end());
}

std::optional<FileFacts> readFileFacts(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return FileFacts::sizeOnly(0);
    }
    const std::int64_t bytes = S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : 0;
    if (looksLikePDF(file)) {
        auto facts = FileFacts::sizeOnly(bytes);
        facts.format = FileFormat::pdf;
        return facts;
    }
    if (const auto image = OpenedImage::open(file)) return image->facts(bytes);
    return FileFacts::sizeOnly(bytes);
}

bool looksLikePDF(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat status {};
    bool found = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        std::array<std::uint8_t, sniff::pdfMarkerWindow> head{};
        std::size_t filled = 0;
        while (filled < head.size()) {
            const auto got = ::read(fd, head.data() + filled, head.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        found = sniff::hasPDFMarker(std::span(head.data(), filled));
    }
    ::close(fd);
    return found;
}

bool factsSayISRGB(const std::optional<std::string>& profileName, const std::optional<std::string>& colorModel) {
    if (profileName) return isSRGBProfileName(*profileName);
    return colorModel == "RGB";
}

bool isSRGB(const vips::VImage& picture) {
    if (picture.get_typeof(VIPS_META_ICC_NAME) != 0) {
        size_t length = 0;
        const auto* icc = static_cast<const std::uint8_t*>(picture.get_blob(VIPS_META_ICC_NAME, &length));
        const auto name = profileDescription({icc, length});
        return name && isSRGBProfileName(*name);
    }
    return colorModelOf(picture.interpretation()) == "RGB";
}

bool hasVisibleTransparency(const vips::VImage& picture) {
    if (!picture.has_alpha()) return false;
    try {
        const auto alpha = picture.extract_band(picture.bands() - 1);
        const bool sixteenBit = picture.format() == VIPS_FORMAT_USHORT || picture.format() == VIPS_FORMAT_SHORT;
        const double opaque = picture.interpretation() == VIPS_INTERPRETATION_scRGB ? 1.0
                              : sixteenBit                                          ? 65535.0
                                                                                    : 255.0;
        return alpha.min() < opaque;
    } catch (const vips::VError&) {
        return false;
    }
}

}  // namespace vandrel
