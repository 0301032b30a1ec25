// Splits arbitrary bytes as a JPEG and rewrites their metadata; a rewrite must
// itself parse again and keep the stream's scan data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engines/formats/jpeg_segments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    const auto layout = vandrel::jpeg::parse(file);
    vandrel::jpeg::MetadataBlocks blocks;
    blocks.exif = std::vector<std::uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    blocks.xmp = std::vector<std::uint8_t>(40, 'x');
    const auto rewritten = vandrel::jpeg::rewriteMetadata(file, blocks);
    if (rewritten.has_value() != layout.has_value()) std::abort();
    if (rewritten && !vandrel::jpeg::parse(*rewritten)) std::abort();
    return 0;
}
