/*
 * Reads typed page lists into closed ranges and writes ranges back as text. Parsing first folds
 * the text to one byte per character, then drops spaces around dashes, and only then cuts it into
 * pieces. That order matters: a space is also a separator, so cutting first would split "1 - 3"
 * into three pieces. One bad piece rejects the whole text.
 */
#include "rules/page_ranges.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#include "rules/unicode_text.h"

namespace vandrel::PageRanges {
namespace {

constexpr char space = ' ';
// Being neither a digit, a dash nor a separator, it stays inside its piece and makes pageNumber
// refuse it.
constexpr char foreign = '\x7f';  // a character no page number may hold

// The next code point of UTF-8 text, advancing `at`; an invalid or cut
// sequence reads as one foreign character.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
    // The caller must make sure that `at` is inside the text.
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int length = 0;
    char32_t value = 0;
    // The lead byte's high bits tell how many continuation bytes follow, and its low bits start
    // the value. For the en dash, E2 80 93, two bytes follow: 0x2 grows to 0x80 and then to
    // 0x2013.
    if ((lead & 0xE0) == 0xC0) {
        length = 1;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3;
        value = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < length; ++i) {
        if (at >= text.size()) return 0xFFFD;
        const auto next = static_cast<unsigned char>(text[at]);
        // The byte that breaks the sequence is not consumed, so the next call reads it as a
        // character of its own.
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        value = (value << 6) | (next & 0x3F);
        ++at;
    }
    return value;
}

// The text as one byte per character: dashes become '-', white space ' ',
// ASCII stays, anything else is foreign.
std::string folded(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t c = nextCodePoint(text, at);
        if (c == U'\u2013' || c == U'\u2014' || c == U'\u2212') {
            result.push_back('-');
        } else if (unicode::isWhiteSpace(static_cast<UChar32>(c))) {
            result.push_back(space);
        } else if (c < 0x80) {
            result.push_back(static_cast<char>(c));
        } else {
            result.push_back(foreign);
        }
    }
    return result;
}

// Drops every run of white space that touches a dash, so "1 - 3" reads "1-3".
std::string withoutSpaceAroundDashes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != space) {
            result.push_back(text[at++]);
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && text[end] == space) ++end;
        // Looks at the output rather than the input. In "1 - 3" the first run goes because a dash
        // follows it, the second because the dash has already been copied.
        const bool afterDash = !result.empty() && result.back() == '-';
        const bool beforeDash = end < text.size() && text[end] == '-';
        // Other runs stay, since they separate pieces: "1 2" must not become "12".
        if (!afterDash && !beforeDash) result.append(end - at, space);
        at = end;
    }
    return result;
}

bool isSeparator(char c) { return c == ',' || c == ';' || c == space; }

// Accepts digits only, so a sign is refused before from_chars sees it. "007" reads as 7, "0" is
// refused, and a number beyond 64 bits fails with an error instead of wrapping.
std::optional<std::int64_t> pageNumber(std::string_view part) {
    if (part.empty()) return std::nullopt;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc() || end != part.data() + part.size() || value < 1) return std::nullopt;
    return value;
}

// "5" becomes the range 5 to 5. "3-" and "-3" fail because one half is empty, and "1-2-3" fails on
// its second dash. What happens to reversed bounds is up to ClosedRange::make.
std::optional<ClosedRange> pieceRange(std::string_view piece) {
    const std::size_t dash = piece.find('-');
    if (dash == std::string_view::npos) {
        const auto page = pageNumber(piece);
        if (!page) return std::nullopt;
        return ClosedRange::make(*page, *page);
    }
    const std::string_view first = piece.substr(0, dash);
    const std::string_view second = piece.substr(dash + 1);
    if (second.find('-') != std::string_view::npos) return std::nullopt;
    const auto lower = pageNumber(first);
    const auto upper = pageNumber(second);
    if (!lower || !upper) return std::nullopt;
    return ClosedRange::make(*lower, *upper);
}

void appendNumber(std::string& text, std::int64_t number) {
    // An int64 needs at most 20 characters, sign included, so to_chars cannot run out of room and
    // `error` needs no check.
    char buffer[24];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    text.append(buffer, end);
}

}  // namespace

std::optional<std::vector<ClosedRange>> parse(std::string_view text) {
    const std::string clean = withoutSpaceAroundDashes(folded(text));
    std::vector<ClosedRange> ranges;
    std::size_t at = 0;
    while (at < clean.size()) {
        // Skipping separators one at a time lets them repeat, lead or trail: "1,, 3;" gives two
        // ranges.
        if (isSeparator(clean[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < clean.size() && !isSeparator(clean[end])) ++end;
        const auto range = pieceRange(std::string_view(clean).substr(at, end - at));
        if (!range) return std::nullopt;
        ranges.push_back(*range);
        at = end;
    }
    // Reached with no ranges when the text was empty or held only separators.
    if (ranges.empty()) return std::nullopt;
    return ranges;
}

std::string format(const std::vector<ClosedRange>& ranges) {
    std::string text;
    for (const ClosedRange& range : ranges) {
        // Every range adds at least one digit, so `text` is empty only before the first one.
        if (!text.empty()) text += ", ";
        appendNumber(text, range.lowerBound());
        if (range.upperBound() != range.lowerBound()) {
            text += '-';
            appendNumber(text, range.upperBound());
        }
    }
    return text;
}

}  // namespace vandrel::PageRanges
