/*
 * Checks the text helpers that count in user-perceived characters while their offsets are UTF-16
 * units. Most cases build a string with fromUtf8, step or cut it, and compare offsets or the UTF-8
 * written back. The stepping, boundary and prefix functions must agree on where a character ends,
 * so some tests hold one against another instead of against fixed values.
 */
#include "rules/unicode_text.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vandrel::unicode {
namespace {

TEST(UnicodeTextTest, InvalidUtf8BecomesReplacementCharacters) {
    // The literal is split because a hex escape takes every hex digit after it, so "\xffb" would
    // be read as one escape. The final \xc3 starts a two-byte sequence that never ends and becomes
    // one replacement character.
    const icu::UnicodeString text = fromUtf8(
        "a\xff"
        "b\xc3");
    EXPECT_EQ(toUtf8(text),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
}

TEST(UnicodeTextTest, PrefixCountsGraphemeClustersNotCodeUnits) {
    // A thumbs-up with a skin tone is four UTF-16 units and one character; 'e' with a
    // combining acute accent is two units and one character.
    const icu::UnicodeString text = fromUtf8("\U0001F44D\U0001F3FDe\u0301xyz");
    EXPECT_EQ(toUtf8(characterPrefix(text, 1)), "\U0001F44D\U0001F3FD");
    EXPECT_EQ(toUtf8(characterPrefix(text, 2)), "\U0001F44D\U0001F3FDe\u0301");
    EXPECT_EQ(toUtf8(characterPrefix(text, 10)), toUtf8(text));
    EXPECT_EQ(characterPrefix(text, 0).length(), 0);
    // The text has five characters: the emoji, the accented e, x, y and z. The check is strict, so
    // exactly five is not more than five.
    EXPECT_TRUE(hasMoreCharactersThan(text, 4));
    EXPECT_FALSE(hasMoreCharactersThan(text, 5));
}

TEST(UnicodeTextTest, OffsetsMoveByCharactersAndStopAtTheEnds) {
    const icu::UnicodeString text = fromUtf8("ab\U0001F600c\u0301d");
    // Units: a=0 b=1 emoji=2..3 c=4 accent=5 d=6.
    EXPECT_EQ(offsetCharactersBefore(text, 6, 2), 2);
    EXPECT_EQ(offsetCharactersBefore(text, 6, 10), 0);
    EXPECT_EQ(offsetCharactersAfter(text, 2, 2), 6);
    EXPECT_EQ(offsetCharactersAfter(text, 2, 10), 7);
    EXPECT_TRUE(isCharacterBoundary(text, 4));
    // Offset 3 falls between the emoji's two surrogates, 5 between the c and its accent, and 8
    // lies past the text's length of 7.
    EXPECT_FALSE(isCharacterBoundary(text, 3));
    EXPECT_FALSE(isCharacterBoundary(text, 5));
    EXPECT_FALSE(isCharacterBoundary(text, 8));
}

TEST(UnicodeTextTest, CrLfIsOneCharacter) {
    // Only the order CR LF joins. The later LF CR is two characters, so offset 5 between them is a
    // boundary and the seven units make six characters.
    const icu::UnicodeString text = fromUtf8("a\r\nb\n\rc");
    EXPECT_EQ(offsetCharactersAfter(text, 0, 2), 3);
    EXPECT_EQ(offsetCharactersBefore(text, 3, 1), 1);
    EXPECT_FALSE(isCharacterBoundary(text, 2));
    EXPECT_TRUE(isCharacterBoundary(text, 5));
    EXPECT_FALSE(hasMoreCharactersThan(text, 6));
    EXPECT_TRUE(hasMoreCharactersThan(text, 5));
}

// Walks the text with the break iterator's answers as the reference, for texts that mix
// plain Latin with characters that join their neighbours.
TEST(UnicodeTextTest, CharacterStepsAgreeWithTheBreakIteratorOnMixedText) {
    // These sequences cannot be split by looking at single code points: emoji held together by
    // zero-width joiners, a flag made of two regional indicators, a sign that attaches to the
    // letter after it, Hangul parts that form one syllable, and invalid bytes beside a combining
    // accent.
    const char* texts[] = {
        "max 5\u00a0MB e\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 ok",
        "\U0001F1E9\U0001F1EAab\u0600a\u0915\u094D\u0937x\r\n\r\n\u1100\u1161\u11A8z",
        "\U0001F44D\u200D\u00a9 \u00a9\u200D\u00a9a\u00ad\u0301b",
        "\xff\xfe\xc3(\u0301",
    };
    for (const char* utf8 : texts) {
        const icu::UnicodeString text = fromUtf8(utf8);
        // Each step has to move at least one unit, or these loops would not end. The backward list
        // is reversed below so that both run from 0 to the text's length.
        std::vector<int32_t> forward{0};
        while (forward.back() < text.length()) {
            forward.push_back(offsetCharactersAfter(text, forward.back(), 1));
        }
        std::vector<int32_t> backward{text.length()};
        while (backward.back() > 0) {
            backward.push_back(offsetCharactersBefore(text, backward.back(), 1));
        }
        std::reverse(backward.begin(), backward.end());
        EXPECT_EQ(forward, backward) << utf8;
        // Every offset is tried, so a boundary that stepping skips is caught as well as one it
        // invents.
        for (int32_t offset = 0; offset <= text.length(); ++offset) {
            const bool listed = std::find(forward.begin(), forward.end(), offset) != forward.end();
            EXPECT_EQ(isCharacterBoundary(text, offset), listed) << utf8 << " @" << offset;
        }
    }
}

TEST(UnicodeTextTest, Utf8PrefixConvertsOnlyWhatItNeeds) {
    const std::string longText = std::string(100000, 'a');
    const Utf8Prefix prefix = characterPrefixFromUtf8(longText, 2000);
    EXPECT_TRUE(prefix.cut);
    EXPECT_EQ(prefix.text.length(), 2000);

    // Exactly 2000 characters fit, so nothing is cut; cut means that text was left out, not that
    // the limit was reached.
    const Utf8Prefix exact = characterPrefixFromUtf8(std::string(2000, 'a'), 2000);
    EXPECT_FALSE(exact.cut);
    EXPECT_EQ(exact.text.length(), 2000);

    // One character of 10001 code points: the whole of it is needed to know where it ends.
    std::string oneCharacter = "e";
    for (int i = 0; i < 10000; ++i) {
        oneCharacter += "\u0301";
    }
    EXPECT_FALSE(characterPrefixFromUtf8(oneCharacter, 1).cut);
    EXPECT_EQ(characterPrefixFromUtf8(oneCharacter, 1).text.length(), 10001);
    // The added x is a second character, which turns the same 10001-unit prefix into a cut one.
    EXPECT_TRUE(characterPrefixFromUtf8(oneCharacter + "x", 1).cut);

    // Multi-byte characters and invalid bytes across every cut the conversion may choose.
    std::string mixed;
    for (int i = 0; i < 3000; ++i) {
        // Each piece is one character after conversion, an invalid byte included, so the text has
        // 3000 characters made of one, two or four bytes. The counts 2999, 3000 and 3001 below
        // therefore straddle its end.
        mixed += i % 7 == 0 ? "\xff" : i % 3 == 0 ? "\U0001F600" : "\u00e9";
    }
    for (const int32_t count : {1, 7, 100, 2000, 2999, 3000, 3001}) {
        const Utf8Prefix converted = characterPrefixFromUtf8(mixed, count);
        // Converting the whole text first is the slow but plain way, and the shortcut must give
        // the same prefix and the same cut flag.
        EXPECT_EQ(converted.text, characterPrefix(fromUtf8(mixed), count)) << count;
        EXPECT_EQ(converted.cut, hasMoreCharactersThan(fromUtf8(mixed), count)) << count;
    }
}

TEST(UnicodeTextTest, TrimsSpaceSeparatorsAndTabsButNotLineBreaks) {
    EXPECT_EQ(toUtf8(trimmingSpaces(fromUtf8("\t\u00A0 max 5 MB\u3000 "))), "max 5 MB");
    // Line breaks are white space for isWhiteSpace, yet trimming leaves them in place.
    EXPECT_EQ(toUtf8(trimmingSpaces(fromUtf8("\nx\n"))), "\nx\n");
    EXPECT_EQ(toUtf8(trimmingSpaces(fromUtf8(" \u2003 "))), "");
}

TEST(UnicodeTextTest, LowerCasesWithTheFullRootMapping) {
    EXPECT_EQ(toUtf8(lowercased(fromUtf8("IMAGE/JPEG"))), "image/jpeg");
    // Capital I with dot above lower-cases to two characters' worth of code points.
    EXPECT_EQ(toUtf8(lowercased(fromUtf8("\u0130"))), "i\u0307");
}

TEST(UnicodeTextTest, WhiteSpaceIsTheUnicodeProperty) {
    for (const UChar32 c : {0x20, 0x09, 0x0A, 0x0D, 0xA0, 0x2003, 0x2028, 0x3000}) {
        EXPECT_TRUE(isWhiteSpace(c)) << c;
    }
    // U+200B is called a zero width space but lacks the White_Space property.
    for (const UChar32 c : {0x2C, 0x200B, 0x41}) {
        EXPECT_FALSE(isWhiteSpace(c)) << c;
    }
}

}  // namespace
}  // namespace vandrel::unicode
