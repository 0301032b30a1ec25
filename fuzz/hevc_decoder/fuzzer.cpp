// Pushes arbitrary bytes into our libheif HEVC decoder as libheif would (NAL
// units after 4-byte lengths) and decodes them, leniently and strictly; a
// picture that comes out must hold what its planes declare. The seeds are
// what libheif pushed for two small HEICs written by ImageMagick (x265).
#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engines/picture/hevc_decoder.h"

namespace {

void decode(const heif_decoder_plugin& plugin, const std::uint8_t* data, std::size_t size, bool strict) {
    void* decoder = nullptr;
    if (plugin.new_decoder(&decoder).code != heif_error_Ok) return;
    plugin.set_strict_decoding(decoder, strict ? 1 : 0);
    heif_image* image = nullptr;
    if (plugin.push_data(decoder, data, size).code == heif_error_Ok &&
        plugin.decode_image(decoder, &image).code == heif_error_Ok) {
        if (image == nullptr) std::abort();
        const int width = heif_image_get_width(image, heif_channel_Y);
        const int height = heif_image_get_height(image, heif_channel_Y);
        int stride = 0;
        if (width < 1 || height < 1 || heif_image_get_plane_readonly(image, heif_channel_Y, &stride) == nullptr ||
            stride < width) {
            std::abort();
        }
        heif_image_release(image);
    }
    plugin.free_decoder(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const heif_decoder_plugin* plugin = [] {
        heif_init(nullptr);
        vandrel::hevcDecoderPlugin().init_plugin();
        return &vandrel::hevcDecoderPlugin();
    }();
    decode(*plugin, data, size, false);
    decode(*plugin, data, size, true);
    return 0;
}
