#include "rules/unicode_text.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

namespace vandrel::unicode {

namespace {

// Creating a break iterator loads and clones rule data; one per thread is kept and
// pointed at each text in turn. Every function here finishes with it before returning,
// so no caller ever sees it aimed at another text.
icu::BreakIterator& characterBreaks(const icu::UnicodeString& text) {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) {
            std::fprintf(stderr, "cannot create a character break iterator: %s\n", u_errorName(status));
            std::abort();
        }
        return made;
    }();
    breaks->setText(text);
    return *breaks;
}

bool isTrimmedSpace(UChar32 c) {
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

}  // namespace

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

int32_t prefixEnd(const icu::UnicodeString& text, int32_t count) {
    if (count <= 0) {
        return 0;
    }
    // A text with no more UTF-16 units than the limit cannot hold more characters.
    if (text.length() <= count) {
        return text.length();
    }
    icu::BreakIterator& breaks = characterBreaks(text);
    breaks.first();
    const int32_t end = breaks.next(count);
    return end == icu::BreakIterator::DONE ? text.length() : end;
}

icu::UnicodeString characterPrefix(const icu::UnicodeString& text, int32_t count) {
    return icu::UnicodeString(text, 0, prefixEnd(text, count));
}

bool hasMoreCharactersThan(const icu::UnicodeString& text, int32_t count) {
    return prefixEnd(text, count) < text.length();
}

int32_t offsetCharactersBefore(const icu::UnicodeString& text, int32_t offset, int32_t count) {
    icu::BreakIterator& breaks = characterBreaks(text);
    int32_t position = offset;
    for (int32_t step = 0; step < count && position > 0; ++step) {
        const int32_t previous = breaks.preceding(position);
        position = previous == icu::BreakIterator::DONE ? 0 : previous;
    }
    return position;
}

int32_t offsetCharactersAfter(const icu::UnicodeString& text, int32_t offset, int32_t count) {
    icu::BreakIterator& breaks = characterBreaks(text);
    const int32_t length = text.length();
    int32_t position = offset;
    for (int32_t step = 0; step < count && position < length; ++step) {
        const int32_t next = breaks.following(position);
        position = next == icu::BreakIterator::DONE ? length : next;
    }
    return position;
}

bool isCharacterBoundary(const icu::UnicodeString& text, int32_t offset) {
    if (offset < 0 || offset > text.length()) {
        return false;
    }
    return characterBreaks(text).isBoundary(offset);
}

icu::UnicodeString lowercased(const icu::UnicodeString& text) {
    icu::UnicodeString lower(text);
    lower.toLower(icu::Locale::getRoot());
    return lower;
}

bool isWhiteSpace(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

icu::UnicodeString trimmingSpaces(const icu::UnicodeString& text) {
    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end) {
        const UChar32 c = text.char32At(begin);
        if (!isTrimmedSpace(c)) {
            break;
        }
        begin += U16_LENGTH(c);
    }
    while (end > begin) {
        const int32_t last = text.moveIndex32(end, -1);
        if (!isTrimmedSpace(text.char32At(last))) {
            break;
        }
        end = last;
    }
    return icu::UnicodeString(text, begin, end - begin);
}

}  // namespace vandrel::unicode
