// Sniffs arbitrary bytes as a file's head: every test must stay within the
// bytes it is given, and the answer may not depend on bytes past the window
// it promises to look at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engines/formats/format_sniffing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace sniff = vandrel::sniff;
    const std::span<const std::uint8_t> head(data, size);
    const auto container = sniff::pictureContainer(head);
    if (size > sniff::pictureHeadSize && container != sniff::pictureContainer(head.first(sniff::pictureHeadSize))) {
        std::abort();
    }
    const bool pdf = sniff::hasPDFMarker(head);
    if (size > sniff::pdfMarkerWindow && pdf != sniff::hasPDFMarker(head.first(sniff::pdfMarkerWindow))) std::abort();
    return 0;
}
