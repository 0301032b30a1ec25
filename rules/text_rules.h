#pragma once

// What the texts near a file field say about what it takes: a format list, a byte-size
// range, dimensions and a file count, each absent when no text states it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include "core/closed_range.h"
#include "core/dimension_rule.h"
#include "rules/format_lists.h"

namespace vandrel {

struct TextRules {
    // Texts longer than this many characters are dropped whole, never cut.
    static constexpr int32_t textCharacterLimit = 2000;
    static constexpr std::size_t lineLimit = 8;

    std::optional<FormatText::Found> formats;  // the first list found
    std::optional<ClosedRange> sizeRange;      // bytes; an upper bound of 10 GB means no maximum
    std::optional<DimensionRule> dimensions;
    std::optional<int64_t> fileCount;

    TextRules() = default;
    // `nearbyText` in the order the extension sent it, as UTF-8.
    explicit TextRules(const std::vector<std::string>& nearbyText);

    // The cleaned lines that are read: one per text that is short enough and does not
    // clean to nothing, at most lineLimit of them.
    static std::vector<icu::UnicodeString> lines(const std::vector<std::string>& nearbyText);

    friend bool operator==(const TextRules&, const TextRules&) = default;
};

}  // namespace vandrel
