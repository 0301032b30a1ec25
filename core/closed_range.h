#pragma once

// Closed integer ranges: the byte windows of size targets and the page ranges of
// page jobs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/hashing.h"

namespace vandrel {

// A closed range of signed 64-bit integers, both bounds included: byte windows
// and page ranges. A range always has lowerBound() <= upperBound(); make()
// refuses bounds the other way round instead of building a range that every
// reader would have to distrust.
class ClosedRange {
public:
    static constexpr std::optional<ClosedRange> make(std::int64_t lower, std::int64_t upper) {
        if (lower > upper) return std::nullopt;
        return ClosedRange(lower, upper);
    }

    // For bounds written in the source: reversed bounds fail to compile.
    static consteval ClosedRange literal(std::int64_t lower, std::int64_t upper) {
        if (lower > upper) throw std::logic_error("reversed range bounds");
        return ClosedRange(lower, upper);
    }

    constexpr std::int64_t lowerBound() const { return lower_; }
    constexpr std::int64_t upperBound() const { return upper_; }
    constexpr bool contains(std::int64_t value) const { return lower_ <= value && value <= upper_; }

    friend constexpr bool operator==(const ClosedRange&, const ClosedRange&) = default;

private:
    constexpr ClosedRange(std::int64_t lower, std::int64_t upper) : lower_(lower), upper_(upper) {}

    std::int64_t lower_;
    std::int64_t upper_;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::ClosedRange> {
    std::size_t operator()(const vandrel::ClosedRange& range) const {
        return vandrel::hashFields(range.lowerBound(), range.upperBound());
    }
};
