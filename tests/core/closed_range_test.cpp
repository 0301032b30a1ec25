/*
 * Checks that a range of 64-bit integers is made only when its lower bound does not exceed its
 * upper, that both ends belong to it, and that equality looks at both.
 */
#include "core/closed_range.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace vandrel {
namespace {

TEST(ClosedRange, RefusesReversedBoundsAndKeepsBothBoundsOtherwise) {
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t lower;
        std::int64_t upper;
        bool made;
    };
    // Equal bounds give a range of one value. For min to max, upper minus lower would overflow, so
    // the bounds have to be compared, not subtracted.
    const Case cases[] = {
        {1, 3, true},   {5, 5, true},  {0, 0, true},  {min, max, true},
        {-3, -1, true}, {3, 1, false}, {1, 0, false}, {max, min, false},
    };
    for (const auto& c : cases) {
        const auto range = ClosedRange::make(c.lower, c.upper);
        ASSERT_EQ(range.has_value(), c.made) << c.lower << "..." << c.upper;
        // An empty result here is an expected refusal, and there are no bounds to read.
        if (!range) continue;
        EXPECT_EQ(range->lowerBound(), c.lower);
        EXPECT_EQ(range->upperBound(), c.upper);
    }
}

TEST(ClosedRange, ContainsBothBounds) {
    // Being constexpr, this also requires literal to work at compile time.
    constexpr auto range = ClosedRange::literal(1, 500000);
    EXPECT_FALSE(range.contains(0));
    EXPECT_TRUE(range.contains(1));
    EXPECT_TRUE(range.contains(500000));
    EXPECT_FALSE(range.contains(500001));
}

TEST(ClosedRange, EqualOnlyWithBothBoundsEqual) {
    EXPECT_EQ(ClosedRange::literal(1, 3), *ClosedRange::make(1, 3));
    EXPECT_NE(ClosedRange::literal(0, 500000), ClosedRange::literal(1, 500000));
    EXPECT_NE(ClosedRange::literal(1, 3), ClosedRange::literal(1, 4));
}

}  // namespace
}  // namespace vandrel
