#include "rules/byte_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "platform/texts/text_format.h"
#include "rules/rule_texts.h"

namespace vandrel::ByteText {
namespace {

constexpr std::array<std::string_view, 4> units{"B", "KB", "MB", "GB"};

// std::round rounds halves away from zero, as the texts require.
double shownValue(double number) { return number >= 10 ? std::round(number) : std::round(number * 100) / 100; }

std::string fixed(double number, int decimals) {
    std::array<char, 400> buffer{};  // room for the largest finite double written whole
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::fixed,
                                decimals);
    return std::string(buffer.data(), result.ptr);
}

// The text after the last space: the unit of a formatted count.
std::string_view unitOf(std::string_view text) { return text.substr(text.rfind(' ') + 1); }

}  // namespace

std::string numberText(double number) {
    double shown = shownValue(number);
    if (shown == 0) shown = 0;  // never "-0"
    if (shown >= 10 || shown == std::trunc(shown)) return fixed(shown, 0);
    std::string text = fixed(shown, 2);
    while (text.back() == '0') text.pop_back();
    return text;
}

std::string format(std::int64_t bytes) {
    double value = bytes < 0 ? 0 : static_cast<double>(bytes);
    std::size_t unit = 0;
    // The rounded value decides, so 999 500 bytes read "1 MB", never "1000 KB".
    while (unit + 1 < units.size() && shownValue(value) >= 1000) {
        value /= 1000;
        ++unit;
    }
    std::string text = numberText(value);
    text += ' ';
    text += units[unit];
    return text;
}

std::string range(std::int64_t lower, std::int64_t upper) {
    std::string low = format(lower);
    std::string high = format(upper);
    if (unitOf(low) == unitOf(high)) low.erase(low.rfind(' '));
    return texts::format(ruleTexts::byteRange, {{"lower", low}, {"upper", high}});
}

}  // namespace vandrel::ByteText
