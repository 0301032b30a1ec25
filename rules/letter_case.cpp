/*
 * Maps the case of UTF-8 text and splits file names at their last dot. Pure ASCII is mapped byte
 * by byte, and other text makes a round trip through an ICU string.
 */
#include "rules/letter_case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace vandrel::letter_case {
namespace {

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string lowercased(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // The root locale keeps the result independent of the user's language; Turkish rules would
    // turn "I" into a dotless "ı".
    return utf8(unicode(text).toLower(icu::Locale::getRoot()));
}

std::string uppercased(std::string_view text) {
    if (isAscii(text)) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return out;
    }
    // Full mapping can change the length: "ß" becomes "SS".
    return utf8(unicode(text).toUpper(icu::Locale::getRoot()));
}

// "a.tar.gz" gives "gz" and "name." gives "". The view points into the caller's text.
std::string_view fileExtension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// "name." gives "name", so an empty extension does not mean that the stem is the whole name.
std::string_view fileStem(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

}  // namespace vandrel::letter_case
