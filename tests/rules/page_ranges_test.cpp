/*
 * Checks the reading of page lists such as "1-3, 5" into closed ranges and the writing of such
 * lists back to text. Parsing is all or nothing: one bad piece makes the result empty instead of
 * shortening the list. Formatting gives a normal form, and the last test uses the fuzzer's seed
 * files to confirm that this form survives another round of parsing and formatting.
 */
#include "rules/page_ranges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {
namespace {

using Ranges = std::vector<ClosedRange>;

// The result of make is dereferenced unchecked, so call this only with bounds that form a valid
// range.
ClosedRange pages(std::int64_t lower, std::int64_t upper) { return *ClosedRange::make(lower, upper); }
ClosedRange page(std::int64_t number) { return pages(number, number); }

TEST(PageRanges, ParsesTheGrammar) {
    // The largest value of a signed 64-bit integer. The cases accept it, but reject the number one
    // above it and a number with one digit more.
    constexpr std::int64_t largest = 9223372036854775807;
    struct Case {
        std::string text;
        std::optional<Ranges> ranges;
    };
    // Spaces around a dash belong to the range, while a space between two numbers separates them,
    // so "1- 3" is one range and "1 3" is two pages. Order and overlaps are kept: "5, 1-3, 2"
    // stays three entries although page 2 is already in 1-3.
    const Case cases[] = {
        {"", std::nullopt},
        {" ,; ", std::nullopt},
        {"1", Ranges{page(1)}},
        {"1-3, 5", Ranges{pages(1, 3), page(5)}},
        {"5-5", Ranges{page(5)}},
        {"3-1", std::nullopt},
        {"0", std::nullopt},
        {"0-2", std::nullopt},
        {"007", Ranges{page(7)}},
        {"1 \u2013 3", Ranges{pages(1, 3)}},
        {"1\u20143", Ranges{pages(1, 3)}},
        {"1 \u22123", Ranges{pages(1, 3)}},
        {"1- 3", Ranges{pages(1, 3)}},
        {"1\u00a0-\t3", Ranges{pages(1, 3)}},
        {"1 3", Ranges{page(1), page(3)}},
        {"1,, 3 ;5", Ranges{page(1), page(3), page(5)}},
        {"1\u30003", Ranges{page(1), page(3)}},  // an ideographic space separates too
        {"1--3", std::nullopt},
        {"-3", std::nullopt},
        {"3-", std::nullopt},
        {"-", std::nullopt},
        {"1-2-3", std::nullopt},
        {"1,3-", std::nullopt},
        {"+2", std::nullopt},
        {"2a", std::nullopt},
        {"\uff12", std::nullopt},     // full-width digit two
        {"\u0662", std::nullopt},     // Arabic-Indic digit two
        {"1, \uff13", std::nullopt},  // one bad piece spoils the whole text
        {"1\xff", std::nullopt},      // not UTF-8
        {"\xe2\x80", std::nullopt},   // a cut sequence
        {"9223372036854775807", Ranges{page(largest)}},
        {"1-9223372036854775807", Ranges{pages(1, largest)}},
        {"92233720368547758070", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"5, 1-3, 2", Ranges{page(5), pages(1, 3), page(2)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageRanges::parse(c.text), c.ranges) << c.text;
    }
}

// An empty list formats to an empty text, which parse rejects, so that list alone does not make
// the round trip. A range of one page is written as a single number, 5-5 as 5.
TEST(PageRanges, FormatsTheNormalForm) {
    EXPECT_EQ(PageRanges::format({}), "");
    EXPECT_EQ(PageRanges::format({page(5)}), "5");
    EXPECT_EQ(PageRanges::format({page(5), pages(1, 3), page(2)}), "5, 1-3, 2");
    EXPECT_EQ(PageRanges::format(*PageRanges::parse("1 \u2013 3;5-5")), "1-3, 5");
}

// Every seed of the fuzzer: a parsed text formats to a text that parses back to the same list.
TEST(PageRanges, FormattedTextsParseBackToTheSameList) {
    const std::filesystem::path corpus = std::filesystem::path(VANDREL_SOURCE_DIR) / "fuzz/page_ranges/corpus";
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        // Binary mode and the stream buffer iterators hand over the bytes unchanged, including
        // line ends and white space that formatted reading would skip.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // Counted before parsing, so seeds that parse rejects count as well.
        ++seeds;
        const auto ranges = PageRanges::parse(text);
        if (!ranges) continue;
        const std::string formatted = PageRanges::format(*ranges);
        EXPECT_EQ(PageRanges::parse(formatted), ranges) << entry.path();
        EXPECT_EQ(PageRanges::format(*PageRanges::parse(formatted)), formatted) << entry.path();
    }
    // Without this check an empty corpus directory would let the test pass without having compared
    // anything.
    EXPECT_GE(seeds, 5);
}

}  // namespace
}  // namespace vandrel
