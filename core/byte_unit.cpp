/*
 * Scales a count to bytes with a checked multiply that reports overflow instead of wrapping.
 */
#include "core/byte_unit.h"

namespace vandrel {

std::optional<std::int64_t> bytes(std::int64_t count, ByteUnit unit) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(count, rawValue(unit), &product)) return std::nullopt;
    return product;
}

}  // namespace vandrel
