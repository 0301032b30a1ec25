#include "engines/picture/picture_encoders.h"

#include "engines/picture/image_plan.h"
#include "engines/picture/jpeg_encoder.h"
#include "engines/formats/jpeg_segments.h"
#include "engines/picture/picture_drawing.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>

namespace vandrel {
namespace {

using vips::VImage;
using Bytes = std::vector<std::uint8_t>;
using Encoded = Outcome<Bytes>;

const StageFailure encodeFailed{FileFailureReason::encodeFailed()};

// Takes the saver's own reference to its output. The savers return their
// output blob: naming "buffer" in the options as well would hand out a second
// reference, which nobody drops, and leak every encoded picture.
Bytes fromBlob(VipsBlob* blob) {
    std::size_t length = 0;
    const auto* data = static_cast<const std::uint8_t*>(vips_blob_get(blob, &length));
    Bytes bytes(data, data + length);
    vips_area_unref(VIPS_AREA(blob));
    return bytes;
}

// The picture ready for a libvips saver: no metadata fields of its own, and
// the resolution in pixels per millimetre with inches as the unit to write.
VImage forSaver(const VImage& picture, std::optional<double> dpi) {
    VImage out = drawing::withoutSaverMetadata(picture);
    if (dpi) {
        out = out.copy(VImage::option()->set("xres", *dpi / 25.4)->set("yres", *dpi / 25.4));
        out.set(VIPS_META_RESOLUTION_UNIT, "in");
    }
    return out;
}

Exiv2::Rational dpiRational(double dpi) {
    // Whole dots per inch are the usual case; a fraction keeps two decimals.
    const auto hundredths = static_cast<std::int32_t>(std::clamp(std::round(dpi * 100), 1.0, 2147483647.0));
    if (hundredths % 100 == 0) return {hundredths / 100, 1};
    return {hundredths, 100};
}

// The EXIF a redrawn picture carries: upright, and the resolution when asked.
Exiv2::ExifData exifFor(const PictureMetadata* metadata, std::optional<double> dpi) {
    Exiv2::ExifData exif;
    if (metadata != nullptr) exif = metadata->exif;
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end()) exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
    if (dpi) {
        exif["Exif.Image.XResolution"] = dpiRational(*dpi);
        exif["Exif.Image.YResolution"] = dpiRational(*dpi);
        exif["Exif.Image.ResolutionUnit"] = static_cast<std::uint16_t>(2);
    }
    return exif;
}

Exiv2::XmpData xmpFor(const PictureMetadata* metadata) {
    Exiv2::XmpData xmp;
    if (metadata == nullptr) return xmp;
    xmp = metadata->xmp;
    const auto orientation = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (orientation != xmp.end()) orientation->setValue("1");
    return xmp;
}

// Attaches metadata with exiv2; the bytes come back unchanged when exiv2
// cannot write them.
Bytes withMetadata(Bytes bytes, const PictureMetadata* metadata, std::optional<double> exifDpi) {
    if (metadata == nullptr && !exifDpi) return bytes;
    try {
        auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
        if (image.get() == nullptr) return bytes;
        image->readMetadata();
        image->setExifData(exifFor(metadata, exifDpi));
        if (metadata != nullptr) {
            image->setIptcData(metadata->iptc);
            image->setXmpData(xmpFor(metadata));
        }
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) return bytes;
        const long size = io.size();
        Bytes written(static_cast<std::size_t>(std::max(size, 0L)));
        io.seek(0, Exiv2::BasicIo::beg);
        const long got = io.read(written.data(), size);
        io.close();
        if (got != size || written.empty()) return bytes;
        return written;
    } catch (const std::exception&) {
        return bytes;
    }
}

// The EXIF, XMP and IPTC segments exiv2 would write into a JPEG, made once
// for every encode of a render. Nothing when a block does not fit one
// segment or does not encode: exiv2 then writes the file itself.
std::optional<jpeg::MetadataBlocks> jpegMetadataBlocks(const PictureMetadata* metadata, std::optional<double> dpi) {
    jpeg::MetadataBlocks blocks;
    if (metadata == nullptr && !dpi) return blocks;
    try {
        const Exiv2::ExifData exif = exifFor(metadata, dpi);
        if (!exif.empty()) {
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            if (!blob.empty()) blocks.exif = Bytes(blob.begin(), blob.end());
        }
        if (metadata != nullptr && !metadata->xmp.empty()) {
            std::string packet;
            if (Exiv2::XmpParser::encode(packet, xmpFor(metadata),
                                         Exiv2::XmpParser::useCompactFormat | Exiv2::XmpParser::omitAllFormatting) >
                1) {
                return std::nullopt;
            }
            if (!packet.empty()) blocks.xmp = Bytes(packet.begin(), packet.end());
        }
        if (metadata != nullptr && !metadata->iptc.empty()) {
            const Exiv2::DataBuf irb = Exiv2::Photoshop::setIptcIrb(nullptr, 0, metadata->iptc);
            if (irb.size_ > 0) blocks.iptc = Bytes(irb.pData_, irb.pData_ + irb.size_);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!jpeg::fitsOneSegmentEach(blocks)) return std::nullopt;
    return blocks;
}

Encoded encodeJpeg(const VImage& picture, const jpeg::MetadataBlocks* blocks, const PictureMetadata* metadata,
                   std::optional<double> dpi, double quality) {
    VImage out = drawing::toEightBits(picture);
    if (out.has_alpha()) out = drawing::flattened(out, RGBColor::white);
    jpeg::EncodeOptions options{jpegQuality(quality), dpi, {}, blocks};
    if (drawing::hasProfile(out)) {
        std::size_t length = 0;
        const void* icc = out.get_blob(VIPS_META_ICC_NAME, &length);
        options.iccProfile = std::span(static_cast<const std::uint8_t*>(icc), length);
    }
    auto bytes = jpeg::encode(out, options);
    if (!bytes) return encodeFailed;
    if (blocks != nullptr) return std::move(*bytes);
    return withMetadata(std::move(*bytes), metadata, dpi);
}

using RegionPointer = std::unique_ptr<VipsRegion, decltype(&g_object_unref)>;

// Whether an 8-bit picture has no more than `limit` distinct pixel values
// (alpha counted), read in strips so that a picture of many colours stops
// early.
bool hasFewColours(const VImage& picture, std::size_t limit) {
    const int bands = picture.bands();
    if (picture.format() != VIPS_FORMAT_UCHAR || bands > 4) return false;
    RegionPointer region(vips_region_new(picture.get_image()), g_object_unref);
    if (!region) return false;
    constexpr int stripRows = 16;
    std::unordered_set<std::uint32_t> seen;
    seen.reserve(limit + 1);
    std::optional<std::uint32_t> last;
    for (int top = 0; top < picture.height(); top += stripRows) {
        VipsRect strip{0, top, picture.width(), std::min(stripRows, picture.height() - top)};
        if (vips_region_prepare(region.get(), &strip) != 0) throw vips::VError();
        for (int y = strip.top; y < strip.top + strip.height; ++y) {
            const VipsPel* pixel = VIPS_REGION_ADDR(region.get(), 0, y);
            for (int x = 0; x < strip.width; ++x, pixel += bands) {
                std::uint32_t value = 0;
                for (int band = 0; band < bands; ++band) value = (value << 8) | pixel[band];
                if (value == last) continue;
                last = value;
                if (seen.insert(value).second && seen.size() > limit) return false;
            }
        }
    }
    return true;
}

Bytes pngBytes(const VImage& picture, VipsForeignPngFilter filter) {
    return fromBlob(picture.pngsave_buffer(VImage::option()->set("filter", filter)));
}

// libvips leaves rows unfiltered unless told otherwise, which writes smooth
// gradients and photographs several times (a ramp a hundred times) larger
// than other programs do. Rows are filtered adaptively, libpng's own default.
// Pictures of few colours (screenshots, drawings, diagrams) often deflate
// better unfiltered, by a third for typical windows; they are written both
// ways and the smaller kept. Each way is one zlib stream, deflated on one
// thread, so the filtered one is written on a thread of its own beside the
// colour count and the unfiltered one.
Encoded encodePng(const VImage& picture, const PictureMetadata* metadata, std::optional<double> dpi) {
    const VImage saved = forSaver(picture, dpi);
    std::future<Bytes> filtered = std::async(std::launch::async, pngBytes, saved, VIPS_FOREIGN_PNG_FILTER_ALL);
    std::optional<Bytes> unfiltered;
    if (hasFewColours(saved, 4096)) unfiltered = pngBytes(saved, VIPS_FOREIGN_PNG_FILTER_NONE);
    Bytes bytes = filtered.get();
    if (unfiltered && unfiltered->size() < bytes.size()) bytes = std::move(*unfiltered);
    return withMetadata(std::move(bytes), metadata, std::nullopt);
}

Encoded encodeTiff(const VImage& picture, const PictureMetadata* metadata, std::optional<double> dpi) {
    auto* options = VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW);
    if (dpi) options->set("resunit", VIPS_FOREIGN_TIFF_RESUNIT_INCH);
    return withMetadata(fromBlob(forSaver(picture, dpi).tiffsave_buffer(options)), metadata, std::nullopt);
}

template <class T, void (*Free)(T*)>
struct HeifDeleter {
    void operator()(T* pointer) const { Free(pointer); }
};
template <class T, void (*Free)(T*)>
using HeifPointer = std::unique_ptr<T, HeifDeleter<T, Free>>;

void freeContext(heif_context* context) { heif_context_free(context); }
void freeEncoder(heif_encoder* encoder) { heif_encoder_release(encoder); }
void freeImage(heif_image* image) { heif_image_release(image); }
void freeHandle(heif_image_handle* handle) { heif_image_handle_release(handle); }

heif_error appendBytes(heif_context*, const void* data, size_t size, void* userdata) {
    auto* bytes = static_cast<Bytes*>(userdata);
    const auto* from = static_cast<const std::uint8_t*>(data);
    bytes->insert(bytes->end(), from, from + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

bool ok(const heif_error& error) { return error.code == heif_error_Ok; }

// The pixels as interleaved 8-bit RGB or RGBA, sRGB for grey pictures.
VImage heicPixels(const VImage& picture) {
    VImage out = drawing::toEightBits(picture);
    const int colourBands = out.has_alpha() ? out.bands() - 1 : out.bands();
    if (colourBands < 3) out = out.colourspace(VIPS_INTERPRETATION_sRGB);
    return out.cast(VIPS_FORMAT_UCHAR);
}

Encoded encodeHeic(const VImage& picture, const PictureMetadata* metadata, std::optional<double> dpi, double quality) {
    const VImage pixels = heicPixels(picture);
    const int width = pixels.width();
    const int height = pixels.height();
    const bool alpha = pixels.bands() == 4;
    if (pixels.bands() != 3 && !alpha) return encodeFailed;
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t, decltype(&g_free)> memory(static_cast<std::uint8_t*>(pixels.write_to_memory(&size)),
                                                            g_free);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(pixels.bands());
    if (!memory || size != rowBytes * static_cast<std::size_t>(height)) return encodeFailed;

    HeifPointer<heif_context, freeContext> context(heif_context_alloc());
    if (!context) return encodeFailed;
    heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(maxPixelSide));
    heif_encoder* rawEncoder = nullptr;
    if (!ok(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder))) {
        return encodeFailed;
    }
    HeifPointer<heif_encoder, freeEncoder> encoder(rawEncoder);
    // x265 stays at libheif's preset, "slow": "medium" and "fast" take half
    // the time but write 1.5 % (quality 0.45) to 4.5 % (quality 0.30) more
    // bytes for the same SSIM, and a size fit now encodes in full about once.
    if (!ok(heif_encoder_set_lossy_quality(encoder.get(), heicQuality(quality)))) return encodeFailed;

    heif_image* rawImage = nullptr;
    if (!ok(heif_image_create(width, height, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &rawImage))) {
        return encodeFailed;
    }
    HeifPointer<heif_image, freeImage> image(rawImage);
    if (!ok(heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, 8))) return encodeFailed;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    if (plane == nullptr || stride < 0 || static_cast<std::size_t>(stride) < rowBytes) return encodeFailed;
    for (int row = 0; row < height; ++row) {
        std::memcpy(plane + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride),
                    memory.get() + static_cast<std::size_t>(row) * rowBytes, rowBytes);
    }
    if (drawing::hasProfile(pixels)) {
        std::size_t length = 0;
        const void* icc = pixels.get_blob(VIPS_META_ICC_NAME, &length);
        if (!ok(heif_image_set_raw_color_profile(image.get(), "prof", icc, length))) return encodeFailed;
    }

    heif_image_handle* rawHandle = nullptr;
    if (!ok(heif_context_encode_image(context.get(), image.get(), encoder.get(), nullptr, &rawHandle))) {
        return encodeFailed;
    }
    HeifPointer<heif_image_handle, freeHandle> handle(rawHandle);

    if (metadata != nullptr || dpi) {
        try {
            Exiv2::Blob exif;
            Exiv2::ExifParser::encode(exif, Exiv2::littleEndian, exifFor(metadata, dpi));
            if (!exif.empty()) {
                heif_context_add_exif_metadata(context.get(), handle.get(), exif.data(), static_cast<int>(exif.size()));
            }
            if (metadata != nullptr) {
                // HEIF has no IPTC item; its values travel in XMP instead.
                Exiv2::XmpData xmp = xmpFor(metadata);
                Exiv2::copyIptcToXmp(metadata->iptc, xmp);
                std::string packet;
                if (!xmp.empty() && Exiv2::XmpParser::encode(packet, xmp) == 0 && !packet.empty()) {
                    heif_context_add_XMP_metadata(context.get(), handle.get(), packet.data(),
                                                  static_cast<int>(packet.size()));
                }
            }
        } catch (const std::exception&) {
            // Metadata that cannot be encoded is left out, as for the other formats.
        }
    }

    Bytes bytes;
    heif_writer writer{1, appendBytes};
    if (!ok(heif_context_write(context.get(), &writer, &bytes)) || bytes.empty()) return encodeFailed;
    return bytes;
}

}  // namespace

PictureMetadata metadataFromBlocks(const ImageCleanUp::RedrawMetadata& blocks) {
    PictureMetadata metadata;
    try {
        if (blocks.exif && !blocks.exif->empty()) {
            Exiv2::ExifParser::decode(metadata.exif, blocks.exif->data(),
                                      static_cast<std::uint32_t>(blocks.exif->size()));
        }
    } catch (const std::exception&) {
        metadata.exif.clear();
    }
    try {
        if (blocks.xmp && !blocks.xmp->empty() && Exiv2::XmpParser::decode(metadata.xmp, *blocks.xmp) != 0) {
            metadata.xmp.clear();
        }
    } catch (const std::exception&) {
        metadata.xmp.clear();
    }
    try {
        if (blocks.iptc && !blocks.iptc->empty()) {
            const Exiv2::byte* record = nullptr;
            std::uint32_t header = 0;
            std::uint32_t size = 0;
            if (Exiv2::Photoshop::locateIptcIrb(blocks.iptc->data(), static_cast<long>(blocks.iptc->size()), &record,
                                                &header, &size) == 0 &&
                record != nullptr) {
                Exiv2::IptcParser::decode(metadata.iptc, record + header, size);
            }
        }
    } catch (const std::exception&) {
        metadata.iptc.clear();
    }
    return metadata;
}

int jpegQuality(double quality) {
    if (!(quality > 0)) return 1;
    return std::max(1, static_cast<int>(std::lround(std::min(quality, 1.0) * 100)));
}

int heicQuality(double quality) {
    if (!(quality > 0)) return 0;
    return static_cast<int>(std::lround(std::min(quality, 1.0) * 100));
}

PictureEncoder::PictureEncoder(FileFormat format, std::optional<PictureMetadata> metadata, std::optional<double> dpi)
    : format_(format), metadata_(std::move(metadata)), dpi_(dpi) {
    if (format_ == FileFormat::jpeg) jpegBlocks_ = jpegMetadataBlocks(metadata_ ? &*metadata_ : nullptr, dpi_);
}

Encoded PictureEncoder::encode(const VImage& picture, double quality) const {
    const PictureMetadata* metadata = metadata_ ? &*metadata_ : nullptr;
    try {
        switch (format_) {
            case FileFormat::jpeg:
                return encodeJpeg(picture, jpegBlocks_ ? &*jpegBlocks_ : nullptr, metadata, dpi_, quality);
            case FileFormat::png: return encodePng(picture, metadata, dpi_);
            case FileFormat::tiff: return encodeTiff(picture, metadata, dpi_);
            case FileFormat::heic: return encodeHeic(picture, metadata, dpi_, quality);
            default: return StageFailure{FileFailureReason::unsupportedOutput(format_)};
        }
    } catch (const vips::VError&) {
        return encodeFailed;
    }
}

}  // namespace vandrel
