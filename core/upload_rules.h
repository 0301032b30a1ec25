#pragma once

// The rules of one destination: accepted formats, size window, dimensions and file
// count, each with where it came from and how far it is trusted.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/closed_range.h"
#include "core/dimension_rule.h"
#include "core/enum_cases.h"
#include "core/format_rule.h"

namespace vandrel {

// Where a rule came from.
enum class RuleSource {
    markup,    // the file field's own markup
    pageText,  // the text near the file field
    saved,     // a saved rule rather than one read from the page
    none,      // nothing stated the rule
};

// The four kinds of rule an UploadRules holds.
enum class RuleKind { formats, size, dimensions, fileCount };

enum class RuleTrust { certain, likely, unknown };

template <>
struct CaseList<RuleSource> {
    static constexpr std::array cases{RuleSource::markup, RuleSource::pageText, RuleSource::saved, RuleSource::none};
};

template <>
struct CaseList<RuleKind> {
    static constexpr std::array cases{RuleKind::formats, RuleKind::size, RuleKind::dimensions, RuleKind::fileCount};
};

template <>
struct CaseList<RuleTrust> {
    static constexpr std::array cases{RuleTrust::certain, RuleTrust::likely, RuleTrust::unknown};
};

// What one destination accepts, and where each kind of rule came from. A
// default-made value holds no rules at all: any format, source none.
struct UploadRules {
    // An upper size bound at or above this means no maximum: the range states
    // only a minimum.
    static constexpr std::int64_t noMaximumBytes = 10'000'000'000;

    FormatRule formats{};                     // with otherExtensions: the formats kind
    std::set<std::string> otherExtensions{};  // lower case, for files no FileFormat covers
    std::optional<ClosedRange> sizeRange{};   // accepted bytes, both bounds included
    std::optional<DimensionRule> dimensions{};
    std::optional<std::int64_t> maxFileCount{};
    RuleSource source = RuleSource::none;      // the rules as a whole
    std::map<RuleKind, RuleSource> sources{};  // per kind, where it differs from `source`

    static UploadRules noRules() { return {}; }

    // The kind's entry in `sources`, else `source`.
    RuleSource effectiveSource(RuleKind kind) const;

    // markup and saved are certain, pageText likely, none unknown.
    RuleTrust trust(RuleKind kind) const;

    friend bool operator==(const UploadRules&, const UploadRules&) = default;
};

}  // namespace vandrel
