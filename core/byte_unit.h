#pragma once

// Byte units and the byte counts users read and write.

#include <array>
#include <cstdint>
#include <optional>

#include "core/enum_cases.h"

namespace vandrel {

// Decimal byte units: powers of 1000, never of 1024. The raw value is the
// unit's size in bytes.
enum class ByteUnit : std::int64_t {
    kilobyte = 1000,
    megabyte = 1000000,
    gigabyte = 1000000000,
};

template <>
struct CaseList<ByteUnit> {
    static constexpr std::array cases{ByteUnit::kilobyte, ByteUnit::megabyte, ByteUnit::gigabyte};
};

constexpr std::int64_t rawValue(ByteUnit unit) { return static_cast<std::int64_t>(unit); }

// count × the unit's size; none when the product does not fit a signed 64-bit
// byte count.
std::optional<std::int64_t> bytes(std::int64_t count, ByteUnit unit);

}  // namespace vandrel
