#include "engines/picture/heif_reader.h"

#include "engines/picture/picture_threads.h"

#include <libheif/heif.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace vandrel {
namespace {

template <class T, void (*Free)(T*)>
struct Release {
    void operator()(T* pointer) const { Free(pointer); }
};
void freeContext(heif_context* context) { heif_context_free(context); }
void releaseHandle(heif_image_handle* handle) { heif_image_handle_release(handle); }
void releaseImage(heif_image* image) { heif_image_release(image); }
void freeOptions(heif_decoding_options* options) { heif_decoding_options_free(options); }
using Context = std::unique_ptr<heif_context, Release<heif_context, freeContext>>;
using Handle = std::unique_ptr<heif_image_handle, Release<heif_image_handle, releaseHandle>>;
using Image = std::unique_ptr<heif_image, Release<heif_image, releaseImage>>;
using Options = std::unique_ptr<heif_decoding_options, Release<heif_decoding_options, freeOptions>>;

// More than an encoder pads a picture's sides to whole coding blocks.
constexpr std::int64_t codingMargin = 128;

struct Limits {
    std::int64_t maxSide;
    std::int64_t maxArea;

    bool allow(std::int64_t width, std::int64_t height) const {
        return width >= 1 && height >= 1 && width <= maxSide && height <= maxSide && width * height <= maxArea;
    }
};

bool ok(const heif_error& error) { return error.code == heif_error_Ok; }

Context newContext(const Limits& limits) {
    Context context(heif_context_alloc());
    // libheif checks the coded size, which encoders pad to whole coding blocks
    // and a crop then trims; the shown size is checked exactly before decoding.
    const auto sideLimit = std::clamp<std::int64_t>(limits.maxSide, 0, INT_MAX - codingMargin) + codingMargin;
    if (!context) return context;
    heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(sideLimit));
    // Tiles decode side by side on threads libheif starts for the picture.
    heif_context_set_max_decoding_threads(context.get(), threadsPerRender());
    return context;
}

// libvips wants rows back to back; libheif may pad each to an aligned
// stride. Moving every row down in place keeps the one buffer.
void closeUpRows(std::uint8_t* plane, std::size_t stride, std::size_t rowBytes, std::size_t height) {
    if (stride == rowBytes) return;
    for (std::size_t row = 1; row < height; ++row) std::memmove(plane + row * rowBytes, plane + row * stride, rowBytes);
}

// heifload hands deep pictures out with their samples shifted up to fill 16
// bits. Each sample lands at or before where it was read, so rows close up
// in the same pass.
void widenRows(std::uint8_t* plane, std::size_t stride, std::size_t samplesPerRow, std::size_t height, int shift) {
    for (std::size_t row = 0; row < height; ++row) {
        for (std::size_t sample = 0; sample < samplesPerRow; ++sample) {
            std::uint16_t value = 0;
            std::memcpy(&value, plane + row * stride + sample * 2, 2);
            value = static_cast<std::uint16_t>(value << shift);
            std::memcpy(plane + (row * samplesPerRow + sample) * 2, &value, 2);
        }
    }
}

void releaseWithPicture(VipsObject*, gpointer image) { heif_image_release(static_cast<heif_image*>(image)); }

// A libvips image over the decoded interleaved plane itself, which it
// releases when it closes.
std::optional<vips::VImage> wrapPlane(Image image, int bands, bool deep, const Limits& limits) {
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!limits.allow(width, height)) return std::nullopt;
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const std::size_t samplesPerRow = static_cast<std::size_t>(width) * static_cast<std::size_t>(bands);
    const std::size_t rowBytes = samplesPerRow * (deep ? 2 : 1);
    if (plane == nullptr || stride < 0 || static_cast<std::size_t>(stride) < rowBytes) return std::nullopt;
    if (deep) {
        const int depth = heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved);
        if (depth <= 8 || depth > 16) return std::nullopt;
        widenRows(plane, static_cast<std::size_t>(stride), samplesPerRow, static_cast<std::size_t>(height), 16 - depth);
    } else {
        closeUpRows(plane, static_cast<std::size_t>(stride), rowBytes, static_cast<std::size_t>(height));
    }
    const VipsBandFormat format = deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
    VipsImage* wrapped = vips_image_new_from_memory(plane, rowBytes * static_cast<std::size_t>(height), width, height,
                                                    bands, format);
    if (wrapped == nullptr) return std::nullopt;
    g_signal_connect(wrapped, "postclose", G_CALLBACK(releaseWithPicture), image.release());
    vips_image_init_fields(wrapped, width, height, bands, format, VIPS_CODING_NONE,
                           deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
    return vips::VImage(wrapped);
}

void attachProfile(const heif_image_handle* handle, vips::VImage& picture) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return;
    // libheif holds the profile from the file already, so its size is bounded by the file's.
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0) return;
    std::vector<std::uint8_t> profile(size);
    if (!ok(heif_image_handle_get_raw_color_profile(handle, profile.data()))) return;
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
}

// Interleaved as heifload asks for it; deep samples in this machine's own
// byte order, so they are shifted as numbers.
heif_chroma chromaFor(bool alpha, bool deep) {
    if (!deep) return alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB;
    if constexpr (std::endian::native == std::endian::big) {
        return alpha ? heif_chroma_interleaved_RRGGBBAA_BE : heif_chroma_interleaved_RRGGBB_BE;
    }
    return alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE;
}

std::optional<vips::VImage> decodePrimary(heif_context* context, const Limits& limits) {
    heif_image_handle* primary = nullptr;
    if (!ok(heif_context_get_primary_image_handle(context, &primary))) return std::nullopt;
    const Handle handle(primary);
    if (!limits.allow(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary))) {
        return std::nullopt;
    }
    const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
    const bool deep = heif_image_handle_get_luma_bits_per_pixel(primary) > 8;
    const Options options(heif_decoding_options_alloc());
    if (!options) return std::nullopt;
    // Not strict, as heifload read pictures: a file the decoder only warns
    // about still shows. Data cut short fails either way.
    options->strict_decoding = 0;
    heif_image* decoded = nullptr;
    if (!ok(heif_decode_image(primary, &decoded, heif_colorspace_RGB, chromaFor(alpha, deep), options.get()))) {
        if (decoded != nullptr) heif_image_release(decoded);
        return std::nullopt;
    }
    auto picture = wrapPlane(Image(decoded), alpha ? 4 : 3, deep, limits);
    if (picture) attachProfile(primary, *picture);
    return picture;
}

}  // namespace

std::optional<vips::VImage> decodeHeifPicture(const std::string& path, std::int64_t maxSide, std::int64_t maxArea) {
    const Limits limits{maxSide, maxArea};
    const Context context = newContext(limits);
    if (!context || !ok(heif_context_read_from_file(context.get(), path.c_str(), nullptr))) return std::nullopt;
    return decodePrimary(context.get(), limits);
}

std::optional<vips::VImage> decodeHeifPicture(std::span<const std::uint8_t> file, std::int64_t maxSide,
                                              std::int64_t maxArea) {
    const Limits limits{maxSide, maxArea};
    const Context context = newContext(limits);
    if (!context || !ok(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr))) {
        return std::nullopt;
    }
    return decodePrimary(context.get(), limits);
}

}  // namespace vandrel
