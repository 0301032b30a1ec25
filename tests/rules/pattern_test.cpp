/*
 * Checks a wrapper around ICU regular expressions that searches text, replaces matches and cuts
 * out the words around a match. Positions are UTF-16 offsets with an exclusive end, but matches
 * and groups must not end inside a visible character. A search that backtracks too much ends as no
 * match instead of running on. The context tests take a match's range and apply it to the same
 * text, as the offsets mean nothing in another one.
 */
#include "rules/pattern.h"

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "rules/unicode_text.h"

namespace vandrel {
namespace {

using unicode::fromUtf8;
using unicode::toUtf8;

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(PatternTest, MatchesIgnoreCase) {
    const Pattern pattern(R"(\bmax\b)");
    EXPECT_TRUE(pattern.matches(fromUtf8("MAX 5 MB")));
    EXPECT_TRUE(pattern.matches(fromUtf8("Max 5 MB")));
    EXPECT_FALSE(pattern.matches(fromUtf8("maximum")));
}

// In "max 5 MB or 700" the 5 is at offset 4 and the B at 7, which gives the range 4 to 8. Group 0
// is the whole match. Group 7 does not exist in this pattern, and asking for it gives an empty
// result just like a group that took no part.
TEST(PatternTest, AllMatchesGivesRangesAndGroupsInOrder) {
    const Pattern pattern(R"((\d+)(?:\s?(kb|mb))?)");
    const icu::UnicodeString text = fromUtf8("max 5 MB or 700");
    const std::vector<Pattern::Match> found = pattern.allMatches(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].range, (Pattern::Range{4, 8}));
    EXPECT_EQ(toUtf8(*found[0].group(0)), "5 MB");
    EXPECT_EQ(toUtf8(*found[0].group(1)), "5");
    EXPECT_EQ(toUtf8(*found[0].group(2)), "MB");
    EXPECT_EQ(found[1].range, (Pattern::Range{12, 15}));
    EXPECT_FALSE(found[1].group(2).has_value()) << "a group that took no part is absent";
    EXPECT_FALSE(found[1].group(7).has_value());
}

TEST(PatternTest, AllMatchesStopsAfterForty) {
    const Pattern pattern(R"(\d)");
    const std::vector<Pattern::Match> found = pattern.allMatches(fromUtf8(repeated("1 ", 60)));
    ASSERT_EQ(found.size(), 40u);
    // The digits sit at even offsets, so the fortieth is at 39 * 2 = 78.
    EXPECT_EQ(found.back().range.begin, 78);
}

TEST(PatternTest, MatchEndingInsideACharacterIsLeftOut) {
    // 'e' followed by a combining accent is one character: a match of the bare 'e' would cut it.
    const Pattern pattern("e");
    // The first e is at 0 and its accent at 1, so the only match that ends on a character boundary
    // is the e at 3.
    const icu::UnicodeString text = fromUtf8("e\u0301 e");
    const std::vector<Pattern::Match> found = pattern.allMatches(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].range, (Pattern::Range{3, 4}));
    EXPECT_EQ(pattern.firstMatch(text)->range, (Pattern::Range{3, 4}));
}

// The match as a whole ends after the accent and is kept. Group 2 ends between the e and its
// accent, so it alone is dropped.
TEST(PatternTest, GroupEndingInsideACharacterIsAbsent) {
    const Pattern pattern(R"((x)(e)?\x{301})");
    const std::vector<Pattern::Match> found = pattern.allMatches(fromUtf8("xe\u0301"));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(toUtf8(*found[0].group(1)), "x");
    EXPECT_FALSE(found[0].group(2).has_value());
}

// Read as a template, $0 would insert the matched spaces; here the dollar sign and the backslash
// must arrive as they are. The single space before d is shorter than the pattern asks for and
// stays.
TEST(PatternTest, ReplacingTakesTheReplacementLiterally) {
    const Pattern pattern(" {2,}");
    EXPECT_EQ(toUtf8(pattern.replacing(fromUtf8("a   b  c d"), fromUtf8("$0\\"))), "a$0\\b$0\\c d");
    EXPECT_EQ(toUtf8(pattern.replacing(fromUtf8("no runs"), fromUtf8(" "))), "no runs");
}

// The nested repetition can split 40 letters in exponentially many ways, and the final exclamation
// mark makes each of them fail. Replacing must then return the text unchanged.
TEST(PatternTest, RunawayBacktrackingCountsAsNoMatch) {
    const Pattern pattern(R"((a+)+$)");
    const icu::UnicodeString text = fromUtf8(repeated("a", 40) + "!");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pattern.matches(text));
    EXPECT_TRUE(pattern.allMatches(text).empty());
    EXPECT_EQ(toUtf8(pattern.replacing(text, fromUtf8("-"))), toUtf8(text));
    // Without the step limit this search would run for ages; with it, it ends.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(PatternTest, StepLimitCountsEachCallOnItsOwn) {
    // Each search backtracks some 80000 steps; together they would be far over the limit.
    const Pattern pattern(R"((\d+)x)");
    const icu::UnicodeString digits = fromUtf8(repeated("1", 400));
    // From the first digit 400 lengths are tried, from the second 399, and so on: 400 * 401 / 2 =
    // 80200 steps a call, about four million over the loop.
    for (int call = 0; call < 50; ++call) {
        EXPECT_FALSE(pattern.matches(digits));
    }
    EXPECT_TRUE(pattern.matches(fromUtf8(repeated("1", 400) + "x")));

    const Pattern runaway(R"((a+)+$)");
    EXPECT_FALSE(runaway.matches(fromUtf8(repeated("a", 40) + "!")));
    // The same object has just hit the limit, and that must not spoil its next search.
    EXPECT_TRUE(runaway.matches(fromUtf8("aaaa")));
}

// Text comes out in lower case, without punctuation and with runs of spaces reduced to one. The
// space next to the match is kept, so a pattern applied to the context can rely on it.
TEST(PatternTest, ContextWindowsAreNormalised) {
    const icu::UnicodeString text = fromUtf8("Max. file size (JPEG): \"up to\"   5 MB; or less.");
    const Pattern pattern(R"(5 MB)");
    const Pattern::Match match = *pattern.firstMatch(text);
    const Pattern::Context context = Pattern::context(text, match.range);
    EXPECT_EQ(toUtf8(context.before), "max file size jpeg up to ");
    EXPECT_EQ(toUtf8(context.after), " or less");
}

TEST(PatternTest, ContextWindowsCountCharactersNotCodeUnits) {
    // 100 thumbs-up with a skin tone (four UTF-16 units each) and 50 accented letters
    // (two units each) before and after the number.
    const std::string emoji = "\U0001F44D\U0001F3FD";
    const std::string accented = "e\u0301";
    const icu::UnicodeString text = fromUtf8(repeated(emoji, 100) + "max 5 MB" + repeated(accented, 50));
    const Pattern pattern(R"(\d MB)");
    const Pattern::Match match = *pattern.firstMatch(text);
    const Pattern::Context context = Pattern::context(text, match.range);
    // The window before holds 80 characters: 76 emoji and the four of "max ". Counted in UTF-16
    // units, 80 would leave room for just 19 emoji. The window after holds 40 characters.
    EXPECT_EQ(toUtf8(context.before), repeated(emoji, 76) + "max ");
    EXPECT_EQ(toUtf8(context.after), repeated(accented, 40));
}

TEST(PatternTest, ContextWindowsStopAtTheEndsOfTheText) {
    const icu::UnicodeString text = fromUtf8("5 MB");
    const Pattern::Context context = Pattern::context(text, Pattern::Range{0, 4});
    EXPECT_TRUE(context.before.isEmpty());
    EXPECT_TRUE(context.after.isEmpty());
}

}  // namespace
}  // namespace vandrel
