// Feeds arbitrary bytes to PageRanges::parse and checks what every caller relies on: a result
// is never empty, every range is 1 <= lower <= upper, and the normal form parses back to the
// same list and formats to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rules/page_ranges.h"

namespace {

void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vandrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto ranges = PageRanges::parse(text);
    if (!ranges) return 0;
    require(!ranges->empty());
    for (const ClosedRange& range : *ranges) {
        require(range.lowerBound() >= 1 && range.lowerBound() <= range.upperBound());
    }
    const std::string formatted = PageRanges::format(*ranges);
    const auto again = PageRanges::parse(formatted);
    require(again == ranges);
    require(PageRanges::format(*again) == formatted);
    return 0;
}
