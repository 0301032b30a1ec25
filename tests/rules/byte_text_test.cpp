/*
 * Fixes how byte counts become short texts: single counts, ranges and the bare numbers in them.
 * Units step by 1000, and rounding can push a value into the next unit.
 */
#include "rules/byte_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vandrel {
namespace {

TEST(ByteText, FormatsCountsInDecimalUnits) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Negative counts show as zero. 1499 is 1.499 KB and rounds to 1.5, while 10500 loses its
    // decimals because it reaches ten. GB is the largest unit, so bigger values just grow in
    // digits.
    const Case cases[] = {
        {-5, "0 B"},
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1 KB"},
        {1499, "1.5 KB"},
        {10500, "11 KB"},
        {999499, "999 KB"},
        {999500, "1 MB"},  // the rounded value moves to the next unit
        {1050000, "1.05 MB"},
        {1200000, "1.2 MB"},
        {1234567, "1.23 MB"},
        {1000000000, "1 GB"},
        {5000000000000, "5000 GB"},
        {std::numeric_limits<std::int64_t>::max(), "9223372037 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteText::format(c.bytes), c.text) << c.bytes;
    }
}

TEST(ByteText, RangesWriteASharedUnitOnceWithAnEnDash) {
    EXPECT_EQ(ByteText::range(1000000, 5000000), "1\u20135 MB");
    // With different units each end keeps its own.
    EXPECT_EQ(ByteText::range(500000, 2000000), "500 KB\u20132 MB");
    EXPECT_EQ(ByteText::range(1500, 1500), "1.5\u20131.5 KB");
    EXPECT_EQ(ByteText::range(0, 999), "0\u2013999 B");
}

TEST(ByteText, NumbersKeepAtMostTwoDecimalsBelowTen) {
    struct Case {
        double number;
        const char* text;
    };
    // The limit of ten applies after rounding, so 9.999 gives "10". Halves round away from zero,
    // as 0.125 shows, and a tiny negative value loses its minus sign.
    const Case cases[] = {
        {12.4, "12"}, {10.5, "11"},  {5, "5"},        {1.5, "1.5"}, {1.05, "1.05"}, {2.5, "2.5"},
        {3.0, "3"},   {9.999, "10"}, {0.125, "0.13"}, {0.004, "0"}, {-0.004, "0"},  {4.25, "4.25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteText::numberText(c.number), c.text) << c.number;
    }
}

}  // namespace
}  // namespace vandrel
