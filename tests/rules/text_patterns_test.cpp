/*
 * Pins how upload hints are read at the lowest level: numbers, the role of a size, and text that
 * says nothing of its own. Each test walks a table, converts the UTF-8 text with fromUtf8 and
 * checks one function's answer per row. roleOf chains two steps, finding sizes with the singleSize
 * pattern and passing the chosen match's range to sizeRole, so the role cases depend on that
 * pattern too.
 */
#include "rules/text_patterns.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "rules/unicode_text.h"

namespace vandrel {
namespace {

using unicode::fromUtf8;

TEST(ParseNumberTest, ReadsCommasAsThousandsOrDecimals) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    // A comma before exactly three digits groups thousands when the digits ahead of it can be a
    // group, so "1,500" is 1500. "1,5" has too few digits after the comma and "1234,567" too many
    // before it, so both read as decimals. A dot is a decimal point even in "1.500". Zero, signs,
    // outer spaces, non-ASCII digits and values that overflow a double give no number.
    const Case cases[] = {
        {"1,500", 1500},         {"1,5", 1.5},
        {"1.500", 1.5},          {"12,345.6", 12345.6},
        {"1,234,567", 1234567},  {"1,50", 1.5},
        {"1234,567", 1234.567},  {"5", 5},
        {"0", std::nullopt},     {"0.0", std::nullopt},
        {"", std::nullopt},      {" 5", std::nullopt},
        {"5 ", std::nullopt},    {"1,2,3", std::nullopt},
        {"abc", std::nullopt},   {"inf", std::nullopt},
        {"nan", std::nullopt},   {"-5", std::nullopt},
        {"1e999", std::nullopt}, {"\u0661\u0662", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<double> number = parseNumber(fromUtf8(c.text));
        // Stops the test on a mismatch, because the comparison below dereferences both optionals
        // after testing just one.
        ASSERT_EQ(number.has_value(), c.expected.has_value()) << c.text;
        if (number) {
            EXPECT_DOUBLE_EQ(*number, *c.expected) << c.text;
        }
    }
}

// The role of the first "N MB" (or the N-th, by `occurrence`) in the line.
SizeRole roleOf(const std::string& line, std::size_t occurrence = 0) {
    const icu::UnicodeString text = fromUtf8(line);
    const std::vector<Pattern::Match> sizes = patterns::singleSize().allMatches(text);
    // An EXPECT, since GoogleTest's fatal assertions need a void function; the return below
    // therefore checks the count again before indexing.
    EXPECT_GT(sizes.size(), occurrence) << line;
    return sizes.size() > occurrence ? sizeRole(text, sizes[occurrence].range) : SizeRole::neither;
}

TEST(SizeRoleTest, ClassifiesByTheWordsAround) {
    struct Case {
        const char* line;
        std::size_t occurrence;
        SizeRole expected;
    };
    // With two sizes in a line, each takes the word right after it: in "5 MB max 1 MB min" the
    // "max" also stands before 1 MB, yet 1 MB is the minimum. A "max" far from the size, as in
    // "max speed is great and 5 MB", does not count.
    const Case cases[] = {
        {"Max 5 MB", 0, SizeRole::maximum},
        {"5 MB max", 0, SizeRole::maximum},
        {"5 MB or less", 0, SizeRole::maximum},
        {"max file size of 5 MB", 0, SizeRole::maximum},
        {"File must be under 5 MB", 0, SizeRole::maximum},
        {"\u2264 5 MB", 0, SizeRole::maximum},
        {"<= 5 MB", 0, SizeRole::maximum},
        {"at least 500 KB", 0, SizeRole::minimum},
        {"500 KB or more", 0, SizeRole::minimum},
        {"minimum: 500 KB", 0, SizeRole::minimum},
        {">= 500 KB", 0, SizeRole::minimum},
        {"5 MB max 1 MB min", 0, SizeRole::maximum},
        {"5 MB max 1 MB min", 1, SizeRole::minimum},
        {"1 MB min 5 MB max", 0, SizeRole::minimum},
        {"1 MB min 5 MB max", 1, SizeRole::maximum},
        {"Our app uses 5 MB", 0, SizeRole::neither},
        {"5 MB", 0, SizeRole::neither},
        {"max speed is great and 5 MB", 0, SizeRole::neither},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roleOf(c.line, c.occurrence), c.expected) << c.line << " #" << c.occurrence;
    }
}

TEST(FillerTest, AcceptsOnlySizesFillerFormatsAndNonLetters) {
    struct Case {
        const char* text;
        bool filler;
    };
    const Case cases[] = {
        {"", true},
        {"  ", true},
        {"JPG, PNG or PDF only", true},
        {"Max size: 5 MB each", true},
        {"(.jpg/.png) - 10 MB", true},
        {"Images up to 5MB", true},
        {"We convert PDF to Word", false},
        {"docs.", false},
        {"Our app uses", false},
        {"myJPEG", false},
        {"caf\u00e9", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFillerOnly(fromUtf8(c.text)), c.filler) << c.text;
    }
}

}  // namespace
}  // namespace vandrel
