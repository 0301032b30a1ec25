#include "engines/picture/hevc_decoder.h"

#include "engines/picture/picture_threads.h"

#include <libde265/de265.h>
#include <libheif/heif.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vandrel {
namespace {

// libheif ranks decoders by this number; its own HEVC decoder says 100.
constexpr int priority = 120;
// libde265 refuses more worker threads than this.
constexpr int maxLibde265Workers = 32;
// A 512 x 512 grid tile (the way phones store pictures, each tile a decode of
// its own while libheif decodes several tiles at once) decodes fastest on one
// worker when tiles run side by side, and a 2 or 12 megapixel picture keeps
// gaining up to eight workers: so one worker per tile's worth of luma samples.
constexpr std::int64_t samplesPerWorker = 512 * 512;
constexpr int spsNalType = 33;
// Every field read from a sequence parameter set lies well within its first
// hundred bytes, even with every sub-layer described.
constexpr std::size_t spsBytesRead = 256;
// libde265 keeps a short list of warnings; this bounds the drain loop anyway.
constexpr int maxWarnings = 64;

constexpr heif_error success{heif_error_Ok, heif_suberror_Unspecified, "Success"};

heif_error pluginError(heif_suberror_code subcode, const char* message) {
    return {heif_error_Decoder_plugin_error, subcode, message};
}

// Every libheif call into the plugin is a C call: nothing may be thrown through it.
heif_error outOfMemory() {
    return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "out of memory decoding HEVC"};
}

struct HevcDecoder {
    de265_decoder_context* context = nullptr;
    bool strict = false;
    // The largest picture the stream's sequence parameter sets declare.
    std::int64_t codedWidth = 0;
    std::int64_t codedHeight = 0;
};

struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
using HeifImage = std::unique_ptr<heif_image, ImageRelease>;

// Reads a raw byte sequence payload most significant bit first; a read past
// its end gives nothing.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> bits(unsigned count) {
        if (count > 32 || bytes_.size() * 8 - position_ < count) return std::nullopt;
        std::uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i, ++position_) {
            value = (value << 1) | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u);
        }
        return value;
    }

    bool skip(std::size_t count) {
        if (bytes_.size() * 8 - position_ < count) return false;
        position_ += count;
        return true;
    }

    // An unsigned Exp-Golomb code.
    std::optional<std::uint64_t> unsignedCode() {
        unsigned leadingZeros = 0;
        for (;;) {
            const auto bit = bits(1);
            if (!bit) return std::nullopt;
            if (*bit == 1) break;
            if (++leadingZeros > 31) return std::nullopt;
        }
        const auto suffix = bits(leadingZeros);
        if (!suffix) return std::nullopt;
        return ((std::uint64_t{1} << leadingZeros) - 1) + *suffix;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The payload of a NAL unit without its two header bytes and with the
// emulation prevention bytes (00 00 03) taken out, up to `limit` bytes.
std::vector<std::uint8_t> payloadOf(std::span<const std::uint8_t> nal, std::size_t limit) {
    std::vector<std::uint8_t> payload;
    int zeros = 0;
    for (std::size_t at = 2; at < nal.size() && payload.size() < limit; ++at) {
        if (zeros >= 2 && nal[at] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[at] == 0 ? zeros + 1 : 0;
        payload.push_back(nal[at]);
    }
    return payload;
}

// Skips profile_tier_level() for a sequence with this many sub-layers less one.
bool skipProfileTierLevel(BitReader& reader, unsigned maxSubLayersMinus1) {
    // General profile space, tier, profile, compatibility flags, constraint flags and level.
    if (!reader.skip(2 + 1 + 5 + 32 + 4 + 43 + 1 + 8)) return false;
    std::vector<std::pair<bool, bool>> present;
    for (unsigned i = 0; i < maxSubLayersMinus1; ++i) {
        const auto profile = reader.bits(1);
        const auto level = reader.bits(1);
        if (!profile || !level) return false;
        present.emplace_back(*profile == 1, *level == 1);
    }
    if (maxSubLayersMinus1 > 0 && !reader.skip(2 * (8 - maxSubLayersMinus1))) return false;
    for (const auto& [profile, level] : present) {
        if (profile && !reader.skip(88)) return false;
        if (level && !reader.skip(8)) return false;
    }
    return true;
}

// The coded picture size a sequence parameter set declares.
std::optional<std::pair<std::int64_t, std::int64_t>> codedSizeOf(std::span<const std::uint8_t> sps) {
    const auto payload = payloadOf(sps, spsBytesRead);
    BitReader reader(payload);
    if (!reader.skip(4)) return std::nullopt;  // video parameter set id
    const auto maxSubLayersMinus1 = reader.bits(3);
    if (!maxSubLayersMinus1 || *maxSubLayersMinus1 > 6 || !reader.skip(1)) return std::nullopt;
    if (!skipProfileTierLevel(reader, *maxSubLayersMinus1)) return std::nullopt;
    const auto spsId = reader.unsignedCode();
    const auto chromaFormat = reader.unsignedCode();
    if (!spsId || *spsId > 15 || !chromaFormat || *chromaFormat > 3) return std::nullopt;
    if (*chromaFormat == 3 && !reader.skip(1)) return std::nullopt;  // separate colour planes
    const auto width = reader.unsignedCode();
    const auto height = reader.unsignedCode();
    if (!width || !height) return std::nullopt;
    return std::pair{static_cast<std::int64_t>(*width), static_cast<std::int64_t>(*height)};
}

void noteCodedSize(HevcDecoder& decoder, std::span<const std::uint8_t> nal) {
    if (nal.size() < 2 || ((nal[0] >> 1) & 0x3F) != spsNalType) return;
    if (const auto size = codedSizeOf(nal)) {
        decoder.codedWidth = std::max(decoder.codedWidth, size->first);
        decoder.codedHeight = std::max(decoder.codedHeight, size->second);
    }
}

// Copies one decoded plane into a plane of the same size and depth added to `image`.
heif_error copyPlane(const de265_image* picture, int component, heif_image* image, heif_channel channel) {
    const int width = de265_get_image_width(picture, component);
    const int height = de265_get_image_height(picture, component);
    const int depth = de265_get_bits_per_pixel(picture, component);
    if (width <= 0 || height <= 0) return pluginError(heif_suberror_Invalid_image_size, "decoded plane has no size");
    if (depth < 1 || depth > 16)
        return pluginError(heif_suberror_Unspecified, "decoded plane has an unusable bit depth");
    // libheif keeps the message of a failed add in the image: ours outlives it.
    if (heif_image_add_plane(image, channel, width, height, depth).code != heif_error_Ok) {
        return outOfMemory();
    }
    int sourceStride = 0;
    int targetStride = 0;
    const std::uint8_t* source = de265_get_image_plane(picture, component, &sourceStride);
    std::uint8_t* target = heif_image_get_plane(image, channel, &targetStride);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>((depth + 7) / 8);
    if (source == nullptr || target == nullptr || sourceStride < 0 || targetStride < 0 ||
        static_cast<std::size_t>(sourceStride) < rowBytes || static_cast<std::size_t>(targetStride) < rowBytes) {
        return pluginError(heif_suberror_Unspecified, "decoded plane has an unusable layout");
    }
    for (int row = 0; row < height; ++row) {
        std::memcpy(target + static_cast<std::size_t>(row) * static_cast<std::size_t>(targetStride),
                    source + static_cast<std::size_t>(row) * static_cast<std::size_t>(sourceStride), rowBytes);
    }
    return success;
}

// A failed setter is an error under strict decoding and a warning otherwise.
bool keepGoing(heif_error error, heif_image* image, bool strict, heif_error& failure) {
    if (error.code == heif_error_Ok) return true;
    if (strict) {
        failure = error;
        return false;
    }
    heif_image_add_decoding_warning(image, error);
    return true;
}

// The stream's colour description goes with the picture, so libheif turns it
// into RGB as the stream says when the file itself says nothing.
heif_error attachColourDescription(const de265_image* picture, heif_image* image, bool strict) {
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    if (nclx == nullptr) return outOfMemory();
    const auto primaries = static_cast<std::uint16_t>(de265_get_image_colour_primaries(picture));
    const auto transfer = static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(picture));
    const auto matrix = static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(picture));
    heif_error failure = success;
    const bool valid = keepGoing(heif_nclx_color_profile_set_color_primaries(nclx, primaries), image, strict,
                                 failure) &&
                       keepGoing(heif_nclx_color_profile_set_transfer_characteristics(nclx, transfer), image, strict,
                                 failure) &&
                       keepGoing(heif_nclx_color_profile_set_matrix_coefficients(nclx, matrix), image, strict, failure);
    if (valid) {
        nclx->full_range_flag = de265_get_image_full_range_flag(picture) != 0;
        failure = heif_image_set_nclx_color_profile(image, nclx);
        if (failure.code != heif_error_Ok) failure = outOfMemory();
    }
    heif_nclx_color_profile_free(nclx);
    return failure;
}

heif_error toHeifImage(const de265_image* picture, bool strict, HeifImage& out) {
    const de265_chroma chroma = de265_get_chroma_format(picture);
    heif_chroma heifChroma = heif_chroma_monochrome;
    switch (chroma) {
        case de265_chroma_mono: heifChroma = heif_chroma_monochrome; break;
        case de265_chroma_420: heifChroma = heif_chroma_420; break;
        case de265_chroma_422: heifChroma = heif_chroma_422; break;
        case de265_chroma_444: heifChroma = heif_chroma_444; break;
        default: return pluginError(heif_suberror_Unspecified, "decoded picture has an unknown chroma format");
    }
    const bool monochrome = chroma == de265_chroma_mono;
    heif_image* created = nullptr;
    if (heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                          monochrome ? heif_colorspace_monochrome : heif_colorspace_YCbCr, heifChroma, &created)
                .code != heif_error_Ok ||
        created == nullptr) {
        return pluginError(heif_suberror_Invalid_image_size, "cannot create the decoded picture");
    }
    HeifImage image(created);
    constexpr heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int component = 0; component < (monochrome ? 1 : 3); ++component) {
        const heif_error copied = copyPlane(picture, component, image.get(), channels[component]);
        if (copied.code != heif_error_Ok) return copied;
    }
    const heif_error described = attachColourDescription(picture, image.get(), strict);
    if (described.code != heif_error_Ok) return described;
    out = std::move(image);
    return success;
}

// libde265 warns when it cannot spread a stream over its worker threads; that
// says nothing of the data, which decodes the same on one thread.
bool isAboutThreadsOnly(de265_error warning) {
    return warning == DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING ||
           warning == DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM;
}

heif_error collectWarnings(de265_decoder_context* context, heif_image* image, bool strict) {
    for (int i = 0; i < maxWarnings; ++i) {
        const de265_error warning = de265_get_warning(context);
        if (warning == DE265_OK) break;
        if (isAboutThreadsOnly(warning)) continue;
        const heif_error error = pluginError(heif_suberror_Unspecified, de265_get_error_text(warning));
        if (strict) return error;
        heif_image_add_decoding_warning(image, error);
    }
    return success;
}

// Takes the decoded picture out of libde265's output queue, if there is one;
// a later picture replaces an earlier one.
heif_error takePicture(HevcDecoder& decoder, HeifImage& out, bool& took) {
    took = false;
    const de265_image* picture = de265_peek_next_picture(decoder.context);
    if (picture == nullptr) return success;
    HeifImage converted;
    const heif_error error = toHeifImage(picture, decoder.strict, converted);
    de265_release_next_picture(decoder.context);
    if (error.code != heif_error_Ok) return error;
    out = std::move(converted);
    took = true;
    return success;
}

heif_error decodeAll(HevcDecoder& decoder, HeifImage& out) {
    const auto threads = static_cast<unsigned>(threadsPerRender());
    // A pool that fails to start leaves the decoding to this thread, which still works.
    de265_start_worker_threads(decoder.context, hevcWorkerThreads(decoder.codedWidth, decoder.codedHeight, threads));
    const de265_error flushed = de265_flush_data(decoder.context);
    if (!de265_isOK(flushed)) return pluginError(heif_suberror_Unspecified, de265_get_error_text(flushed));
    for (;;) {
        int more = 0;
        const de265_error status = de265_decode(decoder.context, &more);
        bool took = false;
        const heif_error taken = takePicture(decoder, out, took);
        if (taken.code != heif_error_Ok) return taken;
        // A full picture buffer only waits for its pictures to be taken.
        if (status == DE265_ERROR_IMAGE_BUFFER_FULL && took) continue;
        if (status == DE265_ERROR_WAITING_FOR_INPUT_DATA) break;
        if (status != DE265_OK) {
            // A warning ends decoding as an error does; only strictness tells them apart.
            if (!de265_isOK(status) || decoder.strict || !out) {
                return pluginError(heif_suberror_Unspecified, de265_get_error_text(status));
            }
            heif_image_add_decoding_warning(out.get(),
                                            pluginError(heif_suberror_Unspecified, de265_get_error_text(status)));
            break;
        }
        if (more == 0) break;
    }
    if (!out) return pluginError(heif_suberror_End_of_data, "no picture decoded");
    return collectWarnings(decoder.context, out.get(), decoder.strict);
}

const char* pluginName() {
    static const std::string name = std::string("libde265 HEVC decoder with worker threads, version ") +
                                    de265_get_version();
    return name.c_str();
}

bool libraryInitialized = false;

void initPlugin() { libraryInitialized = de265_init() == DE265_OK; }

void deinitPlugin() {
    if (libraryInitialized) de265_free();
    libraryInitialized = false;
}

int supportsFormat(heif_compression_format format) { return format == heif_compression_HEVC ? priority : 0; }

heif_error newDecoder(void** out) try {
    *out = nullptr;
    auto decoder = std::make_unique<HevcDecoder>();
    decoder->context = de265_new_decoder();
    if (decoder->context == nullptr) return outOfMemory();
    *out = decoder.release();
    return success;
} catch (...) {
    return outOfMemory();
}

void freeDecoder(void* raw) {
    auto* decoder = static_cast<HevcDecoder*>(raw);
    if (decoder == nullptr) return;
    if (decoder->context != nullptr) de265_free_decoder(decoder->context);
    delete decoder;
}

// The data is a run of NAL units, each after its length in 4 big-endian bytes.
heif_error pushData(void* raw, const void* data, size_t size) try {
    auto& decoder = *static_cast<HevcDecoder*>(raw);
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), size);
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4) return pluginError(heif_suberror_End_of_data, "NAL length cut short");
        const std::size_t length = (std::size_t{bytes[at]} << 24) | (std::size_t{bytes[at + 1]} << 16) |
                                   (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
        at += 4;
        if (length > bytes.size() - at || length > INT_MAX) {
            return pluginError(heif_suberror_End_of_data, "NAL length beyond the data");
        }
        const auto nal = bytes.subspan(at, length);
        noteCodedSize(decoder, nal);
        const de265_error pushed = de265_push_NAL(decoder.context, nal.data(), static_cast<int>(nal.size()), 0,
                                                  nullptr);
        if (pushed != DE265_OK) return pluginError(heif_suberror_Unspecified, de265_get_error_text(pushed));
        at += length;
    }
    return success;
} catch (...) {
    return outOfMemory();
}

heif_error decodeImage(void* raw, heif_image** out) try {
    *out = nullptr;
    HeifImage image;
    const heif_error error = decodeAll(*static_cast<HevcDecoder*>(raw), image);
    if (error.code != heif_error_Ok) return error;
    *out = image.release();
    return success;
} catch (...) {
    return outOfMemory();
}

void setStrictDecoding(void* raw, int strict) { static_cast<HevcDecoder*>(raw)->strict = strict != 0; }

const heif_decoder_plugin plugin{
    .plugin_api_version = 3,
    .get_plugin_name = pluginName,
    .init_plugin = initPlugin,
    .deinit_plugin = deinitPlugin,
    .does_support_format = supportsFormat,
    .new_decoder = newDecoder,
    .free_decoder = freeDecoder,
    .push_data = pushData,
    .decode_image = decodeImage,
    .set_strict_decoding = setStrictDecoding,
    .id_name = hevcDecoderId,
};

}  // namespace

const heif_decoder_plugin& hevcDecoderPlugin() { return plugin; }

bool registerHevcDecoder() { return heif_register_decoder_plugin(&plugin).code == heif_error_Ok; }

int hevcWorkerThreads(std::int64_t codedWidth, std::int64_t codedHeight, unsigned threadCap) {
    const std::int64_t cap = std::clamp<std::int64_t>(threadCap, 1, maxLibde265Workers);
    if (codedWidth <= 0 || codedHeight <= 0) return 1;
    // Sides past this give the cap anyway; bounding them keeps the product in range.
    constexpr std::int64_t longSide = std::int64_t{1} << 20;
    const std::int64_t samples = std::min(codedWidth, longSide) * std::min(codedHeight, longSide);
    return static_cast<int>(std::clamp<std::int64_t>((samples + samplesPerWorker - 1) / samplesPerWorker, 1, cap));
}

}  // namespace vandrel
