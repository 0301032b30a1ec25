/*
 * Shortens UTF-8 text by converting it to ICU's UTF-16 string, walking its character boundaries
 * and adding up what each piece takes in UTF-8. The part that fits is converted back.
 */
#include "engines/name_length.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace vandrel {
namespace {

// Positions count UTF-16 units while the result counts UTF-8 bytes. Stepping by code point counts
// a surrogate pair once, as 4 bytes.
std::size_t utf8Length(const icu::UnicodeString& text, int32_t start, int32_t end) {
    std::size_t bytes = 0;
    for (int32_t index = start; index < end; index = text.moveIndex32(index, 1)) {
        bytes += static_cast<std::size_t>(U8_LENGTH(text.char32At(index)));
    }
    return bytes;
}

}  // namespace

std::string cutToWholeCharacters(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // `kept` moves only after a whole character has fitted. With a limit of 3, "a" followed by "e"
    // and a combining accent (1 + 3 bytes) stops at 4 and keeps just "a"; if the first character
    // is too long, the result is empty.
    int32_t kept = 0;
    std::size_t used = 0;
    if (U_SUCCESS(status)) {
        characters->setText(unicode);
        int32_t start = characters->first();
        for (int32_t end = characters->next(); end != icu::BreakIterator::DONE; start = end, end = characters->next()) {
            used += utf8Length(unicode, start, end);
            if (used > maxBytes) break;
            kept = end;
        }
    } else {
        // Without break data, whole code points still keep the text valid.
        for (int32_t index = 0; index < unicode.length(); index = unicode.moveIndex32(index, 1)) {
            used += static_cast<std::size_t>(U8_LENGTH(unicode.char32At(index)));
            if (used > maxBytes) break;
            kept = unicode.moveIndex32(index, 1);
        }
    }
    std::string result;
    unicode.tempSubString(0, kept).toUTF8String(result);
    return result;
}

}  // namespace vandrel
