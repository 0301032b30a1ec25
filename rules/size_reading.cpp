/*
 * Reads the byte limits that one line of text states. sizeLimits tries the two range patterns
 * first and returns the first match whose two ends both convert. Without one, it goes through the
 * single sizes, drops those whose surroundings speak of something else, and sorts the rest into
 * maximum, minimum or bare. Both paths convert through byteValueOf and byteValue, so rounding and
 * the cap are the same for ranges and single sizes. The patterns are function-local statics, built
 * on first use and then shared.
 */
#include "rules/size_reading.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rules/pattern.h"
#include "rules/text_patterns.h"
#include "rules/unicode_text.h"

namespace vandrel {

namespace {

// rangeLimits reads groups 1 to 4 as number, unit, number, unit, so this pattern and dashRange
// must keep that order. The first unit is optional; the closing lookahead refuses a unit that runs
// on into another letter.
const Pattern& betweenRange() {
    static const Pattern pattern(std::string(R"(\bbetween\s+)") + std::string(patterns::numberPattern) + R"(\s?)" +
                                 std::string(patterns::byteUnitPattern) + R"(?\s+and\s+)" +
                                 std::string(patterns::numberPattern) + R"(\s?)" +
                                 std::string(patterns::byteUnitPattern) + R"((?![\p{L}]))");
    return pattern;
}

// The lookbehind keeps a match from starting inside a word or number, as at the 1 of 'v1-5 MB'.
// 'to' has to stand as a word of its own, while the dashes may touch the numbers.
const Pattern& dashRange() {
    static const Pattern pattern(std::string(R"((?<![\p{L}\p{N}.]))") + std::string(patterns::numberPattern) +
                                 R"(\s?)" + std::string(patterns::byteUnitPattern) + R"(?\s*(?:[-–—~]|\bto\b)\s*)" +
                                 std::string(patterns::numberPattern) + R"(\s?)" +
                                 std::string(patterns::byteUnitPattern) + R"((?![\p{L}]))");
    return pattern;
}

// Download speeds, free storage and memory are sizes, but not upload limits.
const Pattern& excludedBefore() {
    // Anchored at the end of the text before the size, with room for one word between: 'storage of
    // 5 GB' is excluded by this pattern, 'storage for up to 5 GB' is not.
    static const Pattern pattern(
        R"(\b(?:download|downloads|downloading|free|stream|streaming|video|videos|ram|memory|storage|disk)(?: \S+)? ?$)");
    return pattern;
}

// The mirror of excludedBefore, anchored at the start of the text after the size: it catches '5 GB
// free' and '5 GB of cloud storage'.
const Pattern& excludedAfter() {
    static const Pattern pattern(
        R"(^ ?(?:\S+ )?(?:of )?(?:ram|memory|storage|disk|space|plan|plans|data|bandwidth|quota|cloud|drive|download|downloads|free|per month|a month|monthly|video|videos)\b)");
    return pattern;
}

const Pattern& openingBracketBefore() {
    static const Pattern pattern(R"([(\[]\s*$)");
    return pattern;
}

const Pattern& closingBracketAfter() {
    static const Pattern pattern(R"(^\s*[)\]])");
    return pattern;
}

std::optional<int64_t> byteValueOf(const std::optional<icu::UnicodeString>& number,
                                   const std::optional<icu::UnicodeString>& unit) {
    if (!number || !unit) {
        return std::nullopt;
    }
    const std::optional<double> value = parseNumber(*number);
    if (!value) {
        return std::nullopt;
    }
    return byteValue(*value, *unit);
}

// A first number without a unit borrows the second one's: '1–5 MB' gives 1000000 to 5000000. The
// ends are sorted, so '5–1 MB' gives the same limits. One unreadable end discards the whole range.
std::optional<SizeLimits> rangeLimits(const Pattern::Match& match) {
    const std::optional<icu::UnicodeString>& secondUnit = match.group(4);
    const std::optional<icu::UnicodeString>& firstUnit = match.group(2) ? match.group(2) : secondUnit;
    const std::optional<int64_t> first = byteValueOf(match.group(1), firstUnit);
    const std::optional<int64_t> second = byteValueOf(match.group(3), secondUnit);
    if (!first || !second) {
        return std::nullopt;
    }
    return SizeLimits{std::min(*first, *second), std::max(*first, *second)};
}

// A size without a bound word counts only when nothing but filler stands around it,
// or when it stands alone in brackets ('Photo (5 MB)').
bool standsAlone(const icu::UnicodeString& line, Pattern::Range range) {
    const icu::UnicodeString before(line, 0, range.begin);
    const icu::UnicodeString after(line, range.end);
    if (openingBracketBefore().matches(before) && closingBracketAfter().matches(after)) {
        return true;
    }
    icu::UnicodeString rest(before);
    // The space keeps the last word before the size and the first word after it from fusing into
    // one word.
    rest.append(u' ').append(after);
    return isFillerOnly(rest);
}

bool isExcluded(const Pattern::Context& context) {
    return excludedBefore().matches(context.before) || excludedAfter().matches(context.after) ||
           patterns::recommendationBefore().matches(context.before);
}

}  // namespace

std::optional<int64_t> byteValue(double number, const icu::UnicodeString& unit) {
    const icu::UnicodeString lower = unicode::lowercased(unit);
    if (lower.isEmpty()) {
        return std::nullopt;
    }
    double unitBytes = 1e9;
    switch (lower.char32At(0)) {
        case u'k': unitBytes = 1e3; break;
        case u'm': unitBytes = 1e6; break;
        default: break;
    }
    const double bytes = number * unitBytes;
    // Zero, negative and overflowed products stop here, before std::llround, which has no defined
    // result for infinity or NaN.
    if (!std::isfinite(bytes) || !(bytes > 0)) {
        return std::nullopt;
    }
    // Capping before rounding also keeps the value within the range of long long: 12 'GB' is
    // 12000000000 and becomes byteValueCap.
    if (bytes >= static_cast<double>(byteValueCap)) {
        return byteValueCap;
    }
    const long long rounded = std::llround(bytes);
    // A positive value can still round to zero: 0.0004 'KB' is 0.4 bytes and counts as absent.
    if (rounded < 1) {
        return std::nullopt;
    }
    return static_cast<int64_t>(rounded);
}

std::optional<SizeLimits> sizeLimits(const icu::UnicodeString& line) {
    for (const Pattern* range : {&betweenRange(), &dashRange()}) {
        for (const Pattern::Match& match : range->allMatches(line)) {
            if (std::optional<SizeLimits> limits = rangeLimits(match)) {
                return limits;
            }
        }
    }

    SizeLimits stated;
    std::optional<int64_t> bare;
    for (const Pattern::Match& match : patterns::singleSize().allMatches(line)) {
        const std::optional<int64_t> value = byteValueOf(match.group(1), match.group(2));
        if (!value) {
            continue;
        }
        const Pattern::Context context = Pattern::context(line, match.range);
        if (isExcluded(context)) {
            continue;
        }
        // The first size in each role wins, so a later maximum on the line doesn't replace an
        // earlier one; a minimum and a maximum can both be filled.
        switch (sizeRole(context)) {
            case SizeRole::maximum:
                if (!stated.maximum) {
                    stated.maximum = value;
                }
                break;
            case SizeRole::minimum:
                if (!stated.minimum) {
                    stated.minimum = value;
                }
                break;
            case SizeRole::neither:
                if (!bare && standsAlone(line, match.range)) {
                    bare = value;
                }
                break;
        }
    }
    if (stated.minimum || stated.maximum) {
        return stated;
    }
    // A bare size is used only when no bound was stated, and then as a maximum: 'Photo (5 MB)'
    // gives no minimum and a maximum of 5000000.
    if (bare) {
        return SizeLimits{std::nullopt, bare};
    }
    return std::nullopt;
}

}  // namespace vandrel
