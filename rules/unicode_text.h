#pragma once

// Text handling shared by the rule readers. Page texts arrive as UTF-8 and are read as
// ICU strings; a "character" is a user-perceived character (a grapheme cluster), and
// every limit on page text counts those, never bytes or UTF-16 units.

#include <cstdint>
#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace vandrel::unicode {

// Invalid UTF-8 sequences become U+FFFD.
icu::UnicodeString fromUtf8(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);

// The UTF-16 offset just past the first `count` characters, or the text's length when it
// holds no more than that. Segments only as far as the limit, so a huge text costs no more
// than its first `count` characters.
int32_t prefixEnd(const icu::UnicodeString& text, int32_t count);
icu::UnicodeString characterPrefix(const icu::UnicodeString& text, int32_t count);
bool hasMoreCharactersThan(const icu::UnicodeString& text, int32_t count);

// The first `count` characters of UTF-8 text, converting no more of it than that needs,
// so a megabyte of page text costs no more than its first characters.
struct Utf8Prefix {
    icu::UnicodeString text;
    bool cut = false;  // the text held more than `count` characters
};
Utf8Prefix characterPrefixFromUtf8(std::string_view text, int32_t count);

// Offsets `count` characters before or after a character boundary, stopping at the ends.
int32_t offsetCharactersBefore(const icu::UnicodeString& text, int32_t offset, int32_t count);
int32_t offsetCharactersAfter(const icu::UnicodeString& text, int32_t offset, int32_t count);
bool isCharacterBoundary(const icu::UnicodeString& text, int32_t offset);

// Lower case by the root locale's full mapping (one character may become several).
icu::UnicodeString lowercased(const icu::UnicodeString& text);

// Unicode White_Space: space, tab, line breaks, no-break space and the other spaces.
bool isWhiteSpace(UChar32 c);
// Trims spaces, tabs and every other space separator at both ends; line breaks stay.
icu::UnicodeString trimmingSpaces(const icu::UnicodeString& text);

}  // namespace vandrel::unicode
