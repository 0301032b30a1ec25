#include "rules/unicode_text.h"

#include <string>

#include <gtest/gtest.h>

namespace vandrel::unicode {
namespace {

TEST(UnicodeTextTest, InvalidUtf8BecomesReplacementCharacters) {
    const icu::UnicodeString text = fromUtf8("a\xff" "b\xc3");
    EXPECT_EQ(toUtf8(text), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(UnicodeTextTest, PrefixCountsGraphemeClustersNotCodeUnits) {
    // A thumbs-up with a skin tone is four UTF-16 units and one character; 'e' with a
    // combining acute accent is two units and one character.
    const icu::UnicodeString text = fromUtf8("\U0001F44D\U0001F3FDe\u0301xyz");
    EXPECT_EQ(toUtf8(characterPrefix(text, 1)), "\U0001F44D\U0001F3FD");
    EXPECT_EQ(toUtf8(characterPrefix(text, 2)), "\U0001F44D\U0001F3FDe\u0301");
    EXPECT_EQ(toUtf8(characterPrefix(text, 10)), toUtf8(text));
    EXPECT_EQ(characterPrefix(text, 0).length(), 0);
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
    EXPECT_FALSE(isCharacterBoundary(text, 3));
    EXPECT_FALSE(isCharacterBoundary(text, 5));
    EXPECT_FALSE(isCharacterBoundary(text, 8));
}

TEST(UnicodeTextTest, TrimsSpaceSeparatorsAndTabsButNotLineBreaks) {
    EXPECT_EQ(toUtf8(trimmingSpaces(fromUtf8("\t\u00A0 max 5 MB\u3000 "))), "max 5 MB");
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
    for (const UChar32 c : {0x2C, 0x200B, 0x41}) {
        EXPECT_FALSE(isWhiteSpace(c)) << c;
    }
}

}  // namespace
}  // namespace vandrel::unicode
