// Reads and rewrites the metadata items of arbitrary bytes as a HEIF file; a
// rewrite must read back with exactly the payloads it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engines/formats/isobmff_boxes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    (void)vandrel::isobmff::readMetadataItems(file);
    vandrel::isobmff::MetadataItems replacement;
    replacement.exif = std::vector<std::uint8_t>{0, 0, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    for (const auto& items : {replacement, vandrel::isobmff::MetadataItems{}}) {
        const auto rewritten = vandrel::isobmff::replaceMetadataItems(file, items);
        if (!rewritten) continue;
        // A rewrite that succeeds carries exactly what it was given.
        const auto reread = vandrel::isobmff::readMetadataItems(*rewritten);
        if (!reread || reread->xmp || reread->exif != items.exif) std::abort();
    }
    return 0;
}
