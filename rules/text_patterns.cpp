/*
 * Reads numbers, byte sizes and format words out of page text by regular expression. Each pattern
 * is a function-local static, compiled on first use and then shared. A matched number goes through
 * parseNumber for its value and through sizeRole for its meaning, which depends on the words after
 * and before it, tried in a fixed order where the first hit decides. isFillerOnly strips known
 * pieces one kind at a time and looks at what is left.
 */
#include "rules/text_patterns.h"

#include <charconv>
#include <cmath>
#include <string>

#include "rules/unicode_text.h"

namespace vandrel {

namespace {

const Pattern& thousandsNumber() {
    // Anchored at both ends, so the whole text must be grouped in threes: '1,500' and '12,345.6'
    // match, while '1,5' and '12,34' do not and are read as decimals by parseNumber.
    static const Pattern pattern(R"(^\d{1,3}(?:,\d{3})+(?:\.\d+)?$)");
    return pattern;
}

// A bound word after the number. The look-ahead keeps a word that belongs to the next
// number ('5 MB max 1 MB min') from being read as belonging to this one.
const Pattern& maximumAfter() {
    // The \b after the list makes the engine go on from 'max' to 'maximum' when the longer word is
    // there. After the 5 in '5 MB max 1 MB min' this fails, because ' 1' follows 'max'.
    static const Pattern pattern(
        R"(^ ?(?:or less|or smaller|or lower|or below|or under|or fewer|and under|and below|max|maximum|limit|at most|tops|cap)\b(?! ?\d))");
    return pattern;
}

const Pattern& minimumAfter() {
    static const Pattern pattern(
        R"(^ ?(?:or more|or larger|or bigger|or greater|or above|and above|and over|min|minimum|at least)\b(?! ?\d))");
    return pattern;
}

// Words that may stand between a bound word and its number ('max file size of 5 MB').
constexpr std::string_view boundFillerPattern =
    R"((?: (?:file|files|upload|uploads|size|sizes|of|is|are|be|to|a|the|total|per|each|image|images|photo|photos|picture|pictures|document|documents|pdf|allowed|limit|should|must|can|cannot|not|only|about|around|approximately|approx|dimension|dimensions|resolution|pixel|pixels|px|for|any|every|single|one|in|at))* ?$)";

const Pattern& maximumBefore() {
    // The filler part ends in $, so only filler words may lie between the bound word and the
    // number. For 'max file size of 5 MB' the text before the 5 is 'max', three fillers and a last
    // space.
    static const Pattern pattern(
        std::string(
            R"((?:\b(?:max|maximum|maximal|upto|up to|less than|lower than|smaller than|under|below|within|at most|exceed|exceeds|exceeding|not more than|no more than|no larger than|no bigger than|not larger than|not bigger than|limit|limited to|capped at|cap)|≤|<=|<))") +
        std::string(boundFillerPattern));
    return pattern;
}

const Pattern& minimumBefore() {
    static const Pattern pattern(
        std::string(
            R"((?:\b(?:min|minimum|at least|no less than|not less than|no smaller than|not smaller than|no lower than)|≥|>=|>))") +
        std::string(boundFillerPattern));
    return pattern;
}

// A bound word that stands between this number and the next, when another bound word
// follows the next number: it belongs to this one.
const Pattern& maximumBetweenNumbers() {
    static const Pattern pattern(R"(^ ?(?:max|maximum|at most)\b(?= ?[\d.,]+ ?[a-z]* (?:min|minimum|at least)\b))");
    return pattern;
}

const Pattern& minimumBetweenNumbers() {
    static const Pattern pattern(
        R"(^ ?(?:min|minimum|at least)\b(?= ?[\d.,]+ ?[a-z]* (?:max|maximum|at most|limit)\b))");
    return pattern;
}

const Pattern& fillerWord() {
    static const Pattern pattern(
        R"(\b(?:only|files?|formats?|images?|photos?|pictures?|types?|max|maximum|min|minimum|up|to|size|each|limit|under|less|than|or|and|of|the)\b)");
    return pattern;
}

const Pattern& nonLetters() {
    static const Pattern pattern(R"([^\p{L}]+)");
    return pattern;
}

}  // namespace

namespace patterns {

const Pattern& recommendationBefore() {
    // At most three words may stand between the cue and the number: 'recommended file size of 2
    // MB' fits, a fourth word in between would not.
    static const Pattern pattern(
        R"(\b(?:recommended|recommend|suggested|ideal|ideally|optimal|optimum|best|preferred|preferably|example|for instance|e\.?g)(?: \S+){0,3} ?$)");
    return pattern;
}

const Pattern& formatWord() {
    // The look-behind rejects 'docs.pdf' twice over: '.pdf' follows a letter and 'pdf' follows a
    // dot.
    static const Pattern pattern(
        R"((?<![\p{L}\p{N}.])\.?(?:jpe?g|jpe|png|pdf|webp|heic|heif|tiff?|gif|bmp|avif|docx?|xlsx?|pptx?|txt|csv|zip|rtf|odt)(?![\p{L}\p{N}]))");
    return pattern;
}

const Pattern& singleSize() {
    // The look-behind stops a match from starting inside a longer number, so '12 MB' is never read
    // as '2 MB'. The look-ahead rejects units that run on into a word, such as '5 mbps'.
    static const Pattern pattern(std::string(R"((?<![\p{L}\p{N}.]))") + std::string(numberPattern) + R"(\s?)" +
                                 std::string(byteUnitPattern) + R"((?![\p{L}]))");
    return pattern;
}

}  // namespace patterns

std::optional<double> parseNumber(const icu::UnicodeString& text) {
    std::string digits = unicode::toUtf8(text);
    // '1,500' loses its comma and becomes 1500; '1,5' becomes 1.5.
    if (thousandsNumber().matches(text)) {
        std::erase(digits, ',');
    } else {
        for (char& c : digits) {
            if (c == ',') {
                c = '.';
            }
        }
    }
    double value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // Text left over after the number is a failure: '1,234,56' turns into '1.234.56', where
    // parsing stops at the second dot. from_chars also takes 'inf' and 'nan', which isfinite turns
    // away, and zero is refused as well.
    if (error != std::errc{} || stop != end || !std::isfinite(value) || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

SizeRole sizeRole(const icu::UnicodeString& text, Pattern::Range range) {
    return sizeRole(Pattern::context(text, range));
}

SizeRole sizeRole(const Pattern::Context& context) {
    // The words after the number are tried before those in front. In '5 MB max 1 MB min' the text
    // before the 1 ends in 'max', yet the 'min' after it has to decide.
    if (maximumAfter().matches(context.after)) {
        return SizeRole::maximum;
    }
    if (minimumAfter().matches(context.after)) {
        return SizeRole::minimum;
    }
    if (maximumBefore().matches(context.before)) {
        return SizeRole::maximum;
    }
    if (minimumBefore().matches(context.before)) {
        return SizeRole::minimum;
    }
    // Tried last, when a bound word is followed by another number and nothing in front has claimed
    // this one. For the 5 in '5 MB max 1 MB min' this gives the maximum.
    if (maximumBetweenNumbers().matches(context.after)) {
        return SizeRole::maximum;
    }
    if (minimumBetweenNumbers().matches(context.after)) {
        return SizeRole::minimum;
    }
    return SizeRole::neither;
}

bool isFillerOnly(const icu::UnicodeString& text) {
    static const icu::UnicodeString space(u" ");
    static const icu::UnicodeString nothing;
    // Sizes go first, while their digits are still there; otherwise the 'MB' of '5 MB' would be
    // left as letters. A space is put in each gap so that the words on either side do not join.
    // 'PDF, JPG up to 5 MB' ends empty, 'Upload PDF' leaves 'Upload', and an empty text counts as
    // filler.
    icu::UnicodeString rest = patterns::singleSize().replacing(text, space);
    rest = fillerWord().replacing(rest, space);
    rest = patterns::formatWord().replacing(rest, space);
    rest = nonLetters().replacing(rest, nothing);
    return rest.isEmpty();
}

}  // namespace vandrel
