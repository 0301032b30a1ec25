#include "rules/unicode_text.h"

#include <cstdio>
#include <algorithm>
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

bool isTrimmedSpace(UChar32 c) { return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR; }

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
    const int32_t length = text.length();
    if (count <= 0) {
        return 0;
    }
    // A text with no more UTF-16 units than the limit cannot hold more characters.
    if (length <= count) {
        return length;
    }
    return offsetCharactersAfter(text, 0, count);
}

icu::UnicodeString characterPrefix(const icu::UnicodeString& text, int32_t count) {
    return icu::UnicodeString(text, 0, prefixEnd(text, count));
}

bool hasMoreCharactersThan(const icu::UnicodeString& text, int32_t count) {
    return prefixEnd(text, count) < text.length();
}

Utf8Prefix characterPrefixFromUtf8(std::string_view text, int32_t count) {
    // Converts a growing share of the bytes until it holds `count` characters that end
    // before the share does; a character's end is settled by the character after it.
    std::size_t share = static_cast<std::size_t>(std::max(count, 0)) * 4 + 16;
    while (true) {
        if (share >= text.size()) {
            icu::UnicodeString all = fromUtf8(text);
            const int32_t end = prefixEnd(all, count);
            const bool cut = end < all.length();
            all.truncate(end);
            return Utf8Prefix{std::move(all), cut};
        }
        // Never split a UTF-8 sequence: back up to a byte that is not a continuation byte.
        std::size_t cutAt = share;
        while (cutAt > 0 && (static_cast<unsigned char>(text[cutAt]) & 0xC0) == 0x80 && share - cutAt < 4) {
            --cutAt;
        }
        icu::UnicodeString part = fromUtf8(text.substr(0, cutAt));
        const int32_t end = prefixEnd(part, count);
        if (end < part.length()) {
            part.truncate(end);
            return Utf8Prefix{std::move(part), true};
        }
        share *= 2;
    }
}

namespace {

// Between two UTF-16 units below U+0300 (Latin, spacing modifiers, controls) the only pair
// that is not a character boundary is CR LF: nothing there extends, prepends or joins.
// Page text is mostly such characters, so the break iterator is asked only elsewhere.
constexpr char16_t simpleLimit = 0x0300;

bool isSimple(char16_t unit) { return unit < simpleLimit; }

}  // namespace

int32_t offsetCharactersBefore(const icu::UnicodeString& text, int32_t offset, int32_t count) {
    icu::BreakIterator* breaks = nullptr;
    int32_t position = offset;
    for (int32_t step = 0; step < count && position > 0; ++step) {
        const char16_t last = text.charAt(position - 1);
        const int32_t start = last == u'\n' && position >= 2 && text.charAt(position - 2) == u'\r' ? position - 2
                                                                                                   : position - 1;
        if (isSimple(last) && (start == 0 || isSimple(text.charAt(start - 1)))) {
            position = start;
            continue;
        }
        if (breaks == nullptr) {
            breaks = &characterBreaks(text);
        }
        const int32_t previous = breaks->preceding(position);
        position = previous == icu::BreakIterator::DONE ? 0 : previous;
    }
    return position;
}

int32_t offsetCharactersAfter(const icu::UnicodeString& text, int32_t offset, int32_t count) {
    icu::BreakIterator* breaks = nullptr;
    const int32_t length = text.length();
    int32_t position = offset;
    for (int32_t step = 0; step < count && position < length; ++step) {
        const char16_t first = text.charAt(position);
        const int32_t end = first == u'\r' && position + 1 < length && text.charAt(position + 1) == u'\n'
                                ? position + 2
                                : position + 1;
        if (isSimple(first) && (end == length || isSimple(text.charAt(end)))) {
            position = end;
            continue;
        }
        if (breaks == nullptr) {
            breaks = &characterBreaks(text);
        }
        const int32_t next = breaks->following(position);
        position = next == icu::BreakIterator::DONE ? length : next;
    }
    return position;
}

bool isCharacterBoundary(const icu::UnicodeString& text, int32_t offset) {
    if (offset < 0 || offset > text.length()) {
        return false;
    }
    if (offset == 0 || offset == text.length()) {
        return true;
    }
    const char16_t before = text.charAt(offset - 1);
    const char16_t after = text.charAt(offset);
    if (isSimple(before) && isSimple(after)) {
        return !(before == u'\r' && after == u'\n');
    }
    return characterBreaks(text).isBoundary(offset);
}

icu::UnicodeString lowercased(const icu::UnicodeString& text) {
    icu::UnicodeString lower(text);
    lower.toLower(icu::Locale::getRoot());
    return lower;
}

bool isWhiteSpace(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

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
