#include "rules/pattern.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "rules/unicode_text.h"

namespace vandrel {

namespace {

// ICU counts time in units of 10000 engine steps, so the limit is a step count and behaves
// the same on every machine and under sanitizers. The patterns of the readers need a tiny
// fraction of it on texts of the sizes the readers allow; only a pathological backtracking
// case reaches it.
constexpr int32_t stepLimit = 100;
// ICU keeps its backtracking stack on the heap; this caps that memory per match.
constexpr int32_t stackLimit = 1 << 20;

const Pattern& punctuation() {
    static const Pattern pattern(R"([:=,;()\[\]"'“”‘’])");
    return pattern;
}

const Pattern& closingFullStop() {
    static const Pattern pattern(R"(\.(?=\s|$))");
    return pattern;
}

const Pattern& spaceRun() {
    static const Pattern pattern(" {2,}");
    return pattern;
}

// Matchers are not thread-safe and cost an allocation each, so every thread keeps one per
// pattern, keyed by an id that is never reused.
class ThreadMatchers;
// This thread's matchers while they exist. A plain pointer outlives the map itself, so a
// pattern destroyed after it (a process-wide one, at exit) can tell.
thread_local ThreadMatchers* liveThreadMatchers = nullptr;

class ThreadMatchers {
public:
    ThreadMatchers() { liveThreadMatchers = this; }
    ~ThreadMatchers() { liveThreadMatchers = nullptr; }
    ThreadMatchers(const ThreadMatchers&) = delete;
    ThreadMatchers& operator=(const ThreadMatchers&) = delete;

    std::unordered_map<uint64_t, std::unique_ptr<icu::RegexMatcher>> byPattern;
};

std::unordered_map<uint64_t, std::unique_ptr<icu::RegexMatcher>>& threadMatchers() {
    thread_local ThreadMatchers matchers;
    return matchers.byPattern;
}

uint64_t nextPatternId() {
    static std::atomic<uint64_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed);
}

icu::UnicodeString normalisedWindow(const icu::UnicodeString& window) {
    static const icu::UnicodeString space(u" ");
    static const icu::UnicodeString nothing;
    icu::UnicodeString text = unicode::lowercased(window);
    text = punctuation().replacing(text, space);
    text = closingFullStop().replacing(text, nothing);
    return spaceRun().replacing(text, space);
}

}  // namespace

const std::optional<icu::UnicodeString>& Pattern::Match::group(std::size_t index) const {
    static const std::optional<icu::UnicodeString> absent;
    return index < groups.size() ? groups[index] : absent;
}

Pattern::Pattern(std::string_view source) : id(nextPatternId()) {
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    regex.reset(icu::RegexPattern::compile(unicode::fromUtf8(source), UREGEX_CASE_INSENSITIVE, where, status));
    if (U_FAILURE(status) || !regex) {
        std::fprintf(stderr, "built-in pattern does not compile (%s at offset %d): %.*s\n", u_errorName(status),
                     where.offset, static_cast<int>(source.size()), source.data());
        std::abort();
    }
}

Pattern::~Pattern() {
    // Built-in patterns live as long as the process; this serves patterns made for a while.
    // Another thread's matcher of this pattern stays behind, unused: no id comes back.
    if (liveThreadMatchers != nullptr) {
        liveThreadMatchers->byPattern.erase(id);
    }
}

icu::RegexMatcher* Pattern::matcher(const icu::UnicodeString& text) const {
    std::unique_ptr<icu::RegexMatcher>& slot = threadMatchers()[id];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> made(regex->matcher(status));
        if (U_SUCCESS(status)) {
            made->setTimeLimit(stepLimit, status);
        }
        if (U_SUCCESS(status)) {
            made->setStackLimit(stackLimit, status);
        }
        if (U_FAILURE(status)) {
            // Only an allocation failure gets here; matching nothing is the safe answer.
            return nullptr;
        }
        slot = std::move(made);
    }
    // Resetting also restarts the step count, so the limit bounds each call of ours.
    slot->reset(text);
    return slot.get();
}

std::vector<Pattern::Match> Pattern::allMatches(const icu::UnicodeString& text) const {
    return search(text, matchLimit);
}

std::optional<Pattern::Match> Pattern::firstMatch(const icu::UnicodeString& text) const {
    std::vector<Match> found = search(text, 1);
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::vector<Pattern::Match> Pattern::search(const icu::UnicodeString& text, std::size_t wanted) const {
    std::vector<Match> found;
    icu::RegexMatcher* const running = matcher(text);
    if (!running) {
        return found;
    }
    UErrorCode status = U_ZERO_ERROR;
    for (int looked = 0; looked < matchLimit && found.size() < wanted; ++looked) {
        if (!running->find(status) || U_FAILURE(status)) {
            break;
        }
        const Range range{running->start(status), running->end(status)};
        if (U_FAILURE(status)) {
            break;
        }
        if (!unicode::isCharacterBoundary(text, range.begin) || !unicode::isCharacterBoundary(text, range.end)) {
            continue;
        }
        Match match{range, {}};
        const int32_t groupCount = running->groupCount();
        match.groups.reserve(static_cast<std::size_t>(groupCount) + 1);
        for (int32_t group = 0; group <= groupCount; ++group) {
            const int32_t begin = running->start(group, status);
            const int32_t end = running->end(group, status);
            if (U_FAILURE(status) || begin < 0 || !unicode::isCharacterBoundary(text, begin) ||
                !unicode::isCharacterBoundary(text, end)) {
                match.groups.emplace_back();
            } else {
                match.groups.emplace_back(icu::UnicodeString(text, begin, end - begin));
            }
        }
        found.push_back(std::move(match));
    }
    if (U_FAILURE(status)) {
        found.clear();
    }
    return found;
}

bool Pattern::matches(const icu::UnicodeString& text) const {
    icu::RegexMatcher* const running = matcher(text);
    if (!running) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const bool found = running->find(status);
    return found && U_SUCCESS(status);
}

icu::UnicodeString Pattern::replacing(const icu::UnicodeString& text, const icu::UnicodeString& replacement) const {
    icu::RegexMatcher* const running = matcher(text);
    if (!running) {
        return text;
    }
    icu::UnicodeString result;
    int32_t copied = 0;
    UErrorCode status = U_ZERO_ERROR;
    while (running->find(status) && U_SUCCESS(status)) {
        const int32_t begin = running->start(status);
        const int32_t end = running->end(status);
        if (U_FAILURE(status)) {
            break;
        }
        result.append(text, copied, begin - copied);
        result.append(replacement);
        copied = end;
    }
    if (U_FAILURE(status)) {
        return text;
    }
    result.append(text, copied, text.length() - copied);
    return result;
}

Pattern::Context Pattern::context(const icu::UnicodeString& text, Range range) {
    const int32_t beforeStart = unicode::offsetCharactersBefore(text, range.begin, beforeWindow);
    const int32_t afterEnd = unicode::offsetCharactersAfter(text, range.end, afterWindow);
    return Context{
        normalisedWindow(icu::UnicodeString(text, beforeStart, range.begin - beforeStart)),
        normalisedWindow(icu::UnicodeString(text, range.end, afterEnd - range.end)),
    };
}

}  // namespace vandrel
