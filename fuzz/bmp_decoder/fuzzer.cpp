// Decodes arbitrary bytes as a Windows bitmap under small limits; a decoded
// picture must match the size its header declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engines/formats/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const auto header = vandrel::bmp::readHeader(file);
    const auto picture = vandrel::bmp::decode(file, 2048, 1 << 20);
    if (!picture) return 0;
    if (!header || header->width != picture->width || header->height != picture->height) std::abort();
    if (picture->pixels.size() != static_cast<std::size_t>(picture->width * picture->height) * picture->channels) {
        std::abort();
    }
    return 0;
}
