/*
 * Checks the helpers that fill {name} placeholders, join a list into one phrase and choose between
 * a singular and a plural pattern. They are called as plain functions on literal text, so the
 * tests share no state and can run in any order.
 */
#include "platform/texts/text_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vandrel::texts {
namespace {

TEST(TextFormat, FillsPlaceholdersByName) {
    struct Case {
        std::string_view pattern;
        std::string expected;
    };
    const Case cases[] = {
        {"{host} requires", "example.org requires"},
        {"Select a file to see exactly what {host} will receive.",
         "Select a file to see exactly what example.org will receive."},
        {"{verb} then {host} then {verb}", "Upload then example.org then Upload"},
        {"no placeholders", "no placeholders"},
        {"{unknown} stays", "{unknown} stays"},
        {"an open { brace", "an open { brace"},
        {"a closing } brace", "a closing } brace"},
        {"{}", "{}"},
        {"", ""},
    };
    // Both values are passed with each pattern, so "no placeholders" also shows that values a
    // pattern doesn't use are ignored.
    for (const Case& item : cases) {
        EXPECT_EQ(format(item.pattern, {{"host", "example.org"}, {"verb", "Upload"}}), item.expected) << item.pattern;
    }
}

// A value that looks like a pattern (a file named "{host}") is shown as it is.
TEST(TextFormat, ValuesAreNotReadAsPatterns) {
    // Filling name first and then searching the result for host would give "x and x", so a
    // filled-in value must not be searched again.
    EXPECT_EQ(format("{name} and {host}", {{"name", "{host}"}, {"host", "x"}}), "{host} and x");
}

TEST(TextFormat, ListsJoinedByTheirPatterns) {
    struct Case {
        std::vector<std::string> items;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{"JPG"}, "JPG"},
        {{"JPG", "PNG"}, "JPG and PNG"},
        {{"JPG", "PNG", "PDF"}, "JPG; PNG and PDF"},
        {{"JPG", "PNG", "PDF", "ZIP"}, "JPG; PNG; PDF and ZIP"},
        {{"{list}", "{item}"}, "{list} and {item}"},
    };
    // The second pattern places the final item and the first one the items before it: JPG, PNG and
    // PDF give "JPG; PNG", then "JPG; PNG and PDF".
    for (const Case& item : cases) EXPECT_EQ(list(item.items, "{list}; {item}", "{list} and {item}"), item.expected);
}

TEST(TextFormat, OnePluralRuleForEveryCount) {
    EXPECT_EQ(fileCount(0), "0 files");
    EXPECT_EQ(fileCount(1), "1 file");
    EXPECT_EQ(fileCount(2), "2 files");
    EXPECT_EQ(fileCount(1001), "1001 files");
    // Only exactly 1 takes the singular, so the sign doesn't matter.
    EXPECT_EQ(fileCount(-1), "-1 files");
    EXPECT_EQ(plural(1, "{count} page", "{count} pages"), "1 page");
    EXPECT_EQ(plural(12, "{count} page", "{count} pages"), "12 pages");
}

}  // namespace
}  // namespace vandrel::texts
