#pragma once

// Byte-size limits in one line of page text: 'max 5 MB', 'between 100 KB and 2 MB',
// '1–5 MB', 'at least 500 KB'.

#include <cstdint>
#include <optional>

#include <unicode/unistr.h>

namespace vandrel {

// The cap of every byte value read from text; as an upper bound it means no maximum.
inline constexpr int64_t byteValueCap = 10'000'000'000;

struct SizeLimits {
    std::optional<int64_t> minimum;
    std::optional<int64_t> maximum;
    friend bool operator==(const SizeLimits&, const SizeLimits&) = default;
};

// A number of a unit in bytes: 'k' units are 1000, 'm' units 1000000, the others
// 1000000000 ('KiB' counts as 1000 too). Capped at byteValueCap; absent below 1 byte.
std::optional<int64_t> byteValue(double number, const icu::UnicodeString& unit);

// Absent when the line states no size limit. Every value lies in 1 to byteValueCap.
std::optional<SizeLimits> sizeLimits(const icu::UnicodeString& line);

}  // namespace vandrel
