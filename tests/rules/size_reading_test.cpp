/*
 * Checks how a line of text becomes byte limits, in two layers. byteValue turns one number and its
 * unit into whole bytes, and sizeLimits finds the sizes in a line and decides whether each is a
 * minimum, a maximum or no limit at all. Both take ICU strings, so the UTF-8 literals pass through
 * fromUtf8 first.
 */
#include "rules/size_reading.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "rules/unicode_text.h"

namespace vandrel {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeLimits and outside the unnamed one. A missing bound prints as "-".
void PrintTo(const SizeLimits& limits, std::ostream* out) {
    *out << "{min " << (limits.minimum ? std::to_string(*limits.minimum) : "-") << ", max "
         << (limits.maximum ? std::to_string(*limits.maximum) : "-") << "}";
}

namespace {

using unicode::fromUtf8;

constexpr std::optional<int64_t> none = std::nullopt;

struct SizeCase {
    std::string line;
    // Empty when the line states no limit, as opposed to limits with one side missing.
    std::optional<SizeLimits> expected;
};

TEST(ByteValueTest, ScalesByTheUnitsFirstLetterAndCaps) {
    const icu::UnicodeString mb = fromUtf8("MB");
    EXPECT_EQ(byteValue(5, mb), 5000000);
    EXPECT_EQ(byteValue(2, fromUtf8("KiB")), 2000);
    EXPECT_EQ(byteValue(1.5, fromUtf8("gigabytes")), 1500000000);
    EXPECT_EQ(byteValue(0.0005, fromUtf8("kb")), 1) << "half a byte rounds away from zero";
    EXPECT_EQ(byteValue(0.0004, fromUtf8("kb")), none);
    EXPECT_EQ(byteValue(10, fromUtf8("GB")), byteValueCap);
    EXPECT_EQ(byteValue(1e200, fromUtf8("GB")), byteValueCap);
    EXPECT_EQ(byteValue(1e308, fromUtf8("GB")), none) << "an infinite product has no value";
}

TEST(SizeLimitsTest, ReadsTheLimitsALineStates) {
    // A size alone on its line or in brackets is a maximum, but one inside a sentence is ignored
    // unless words such as "max" mark it. Ranges may share one unit and are put in ascending
    // order. A comma before three digits groups thousands, so "1,500 KB" is 1,500,000 bytes, while
    // "1,5 MB" is one and a half; a point is decimal, so "1.500 KB" is 1500 bytes. The first of
    // two maximums wins, and a worded one beats a bracketed one.
    const SizeCase cases[] = {
        {"Max 5 MB", SizeLimits{none, 5000000}},
        {"5 MB max", SizeLimits{none, 5000000}},
        {"at least 500 KB", SizeLimits{500000, none}},
        {"500 KB or more", SizeLimits{500000, none}},
        {"between 100 KB and 2 MB", SizeLimits{100000, 2000000}},
        {"between 100 and 200 KB", SizeLimits{100000, 200000}},
        {"1\u20135 MB", SizeLimits{1000000, 5000000}},
        {"1 to 5 MB", SizeLimits{1000000, 5000000}},
        {"5-1 MB", SizeLimits{1000000, 5000000}},
        {"Recommended 1-5 MB", SizeLimits{1000000, 5000000}},
        {"Photo (5 MB)", SizeLimits{none, 5000000}},
        {"5 MB", SizeLimits{none, 5000000}},
        {"Our app uses 5 MB", std::nullopt},
        {"Free 15 GB storage", std::nullopt},
        {"2 GB of RAM", std::nullopt},
        {"Recommended 2 MB", std::nullopt},
        {"1,500 KB", SizeLimits{none, 1500000}},
        {"1,5 MB", SizeLimits{none, 1500000}},
        {"1.500 KB", SizeLimits{none, 1500}},
        {"2 KiB", SizeLimits{none, 2000}},
        {"0.0001 KB", std::nullopt},
        {"max 20 GB", SizeLimits{none, byteValueCap}},
        {"max 5 MB, min 1 MB", SizeLimits{1000000, 5000000}},
        {"5 MB max 1 MB min", SizeLimits{1000000, 5000000}},
        {"5 MBps", std::nullopt},
        {"max 5 MB, max 9 MB", SizeLimits{none, 5000000}},
        {"Our app uses 5 MB, Photo (7 MB)", SizeLimits{none, 7000000}},
        {"Photo (5 MB) max 3 MB", SizeLimits{none, 3000000}},
        {"v1.5 MB", std::nullopt},
        {"", std::nullopt},
    };
    for (const SizeCase& c : cases) {
        EXPECT_EQ(sizeLimits(fromUtf8(c.line)), c.expected) << c.line;
    }
}

// A line of `count` sizes too small to count, then 'max 7 MB'.
std::string sizesThenMaximum(int count) {
    std::string line;
    for (int i = 0; i < count; ++i) {
        // 0.1 bytes rounds to zero, so each of these takes up a place in the count without setting
        // a limit.
        line += "0.0001 KB, ";
    }
    return line + "max 7 MB";
}

// After 39 fillers the maximum is the 40th size and is still read; after 40 it is the 41st and is
// ignored.
TEST(SizeLimitsTest, ReadsOnlyTheFirstFortySingleSizes) {
    EXPECT_EQ(sizeLimits(fromUtf8(sizesThenMaximum(39))), (SizeLimits{none, 7000000}));
    EXPECT_EQ(sizeLimits(fromUtf8(sizesThenMaximum(40))), std::nullopt);
}

}  // namespace
}  // namespace vandrel
