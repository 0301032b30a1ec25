#pragma once

// The case-insensitive regular expressions that every page-text reader uses.
//
// Page text is written by whatever site the user visits, so matching is bounded on every
// call: at most the first 40 matches are looked at, and each matcher has a step limit and
// a backtracking-memory limit. A search that hits a limit counts as finding nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace vandrel {

class Pattern {
public:
    // UTF-16 offsets into the searched text, always on character (grapheme cluster)
    // boundaries; `end` is past the last unit.
    struct Range {
        int32_t begin = 0;
        int32_t end = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    struct Match {
        Range range;
        // Entry 0 is the whole match, entry i capture group i; absent when the group took
        // no part in the match or its ends fall inside a character.
        std::vector<std::optional<icu::UnicodeString>> groups;

        const std::optional<icu::UnicodeString>& group(std::size_t index) const;
    };

    // The normalised text around a match: up to 80 characters before it and 40 after.
    struct Context {
        icu::UnicodeString before;
        icu::UnicodeString after;
    };

    static constexpr int matchLimit = 40;
    static constexpr int32_t beforeWindow = 80;
    static constexpr int32_t afterWindow = 40;

    // Compiles `source` (UTF-8, ICU syntax) case-insensitively. A built-in pattern that does
    // not compile is a programming error: the program stops.
    explicit Pattern(std::string_view source);
    ~Pattern();
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    // Matches over the whole text, in order, without overlap; at most the first 40.
    // A match whose ends fall inside a character is left out.
    std::vector<Match> allMatches(const icu::UnicodeString& text) const;
    std::optional<Match> firstMatch(const icu::UnicodeString& text) const;
    bool matches(const icu::UnicodeString& text) const;
    // Every match replaced by `replacement`, taken literally.
    icu::UnicodeString replacing(const icu::UnicodeString& text, const icu::UnicodeString& replacement) const;

    static Context context(const icu::UnicodeString& text, Range range);

private:
    // Looks at no more than the first 40 matches and keeps at most `wanted` of them.
    std::vector<Match> search(const icu::UnicodeString& text, std::size_t wanted) const;
    // This thread's matcher of the pattern, reset to `text`; absent only when ICU cannot
    // allocate one. Valid until the next call on this thread.
    icu::RegexMatcher* matcher(const icu::UnicodeString& text) const;

    std::unique_ptr<icu::RegexPattern> regex;
    uint64_t id;
};

}  // namespace vandrel
