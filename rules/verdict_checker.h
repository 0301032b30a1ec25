#pragma once

// Checks chosen files against a destination's rules: the failures, the rule tags
// of the bar's rule row and the one verdict that sums the files up.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/enum_cases.h"
#include "core/file_format.h"
#include "core/pixel_size.h"
#include "core/upload_rules.h"

namespace vandrel {

// One file as the checker sees it.
struct CheckedFile {
    std::optional<FileFormat> format;  // none when not recognised
    std::string fileExtension;         // of the file's name, in any case
    std::int64_t bytes = 0;
    std::optional<PixelSize> dimensions;  // none when unknown

    friend bool operator==(const CheckedFile&, const CheckedFile&) = default;
};

// Listed in this order wherever several fail at once. Hashable by case (std::hash).
enum class RuleFailure { wrongFormat, tooLarge, tooSmall, wrongDimensions, tooManyFiles };

template <>
struct CaseList<RuleFailure> {
    static constexpr std::array cases{RuleFailure::wrongFormat, RuleFailure::tooLarge, RuleFailure::tooSmall,
                                      RuleFailure::wrongDimensions, RuleFailure::tooManyFiles};
};

RuleKind kind(RuleFailure failure);
// "wrong format", "too large", "too small", "wrong size", "too many files".
std::string_view text(RuleFailure failure);

// One chip of the rule row; its identity is `kind`.
struct RuleTag {
    enum class State {
        neutral,  // nothing to judge
        pending,  // files chosen but not judged yet
        met,
        unmet,
    };

    RuleKind kind{};
    std::string label;
    State state = State::neutral;
    RuleTrust trust = RuleTrust::unknown;

    friend bool operator==(const RuleTag&, const RuleTag&) = default;
};

template <>
struct CaseList<RuleTag::State> {
    static constexpr std::array cases{RuleTag::State::neutral, RuleTag::State::pending, RuleTag::State::met,
                                      RuleTag::State::unmet};
};

// What the files come to: Verdict::rejected({...}), Verdict::ready()...
// working and failed are set by the bar; the checker never gives them.
struct Verdict {
    struct Rejected {
        std::vector<RuleFailure> failures;
        friend bool operator==(const Rejected&, const Rejected&) = default;
    };
    struct NothingSelected {
        friend bool operator==(const NothingSelected&, const NothingSelected&) = default;
    };
    struct Working {
        friend bool operator==(const Working&, const Working&) = default;
    };
    struct Ready {
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct FineAsIs {
        friend bool operator==(const FineAsIs&, const FineAsIs&) = default;
    };
    struct Failed {
        friend bool operator==(const Failed&, const Failed&) = default;
    };

    std::variant<Rejected, NothingSelected, Working, Ready, FineAsIs, Failed> value;

    static Verdict rejected(std::vector<RuleFailure> failures) { return {Rejected{std::move(failures)}}; }
    static Verdict nothingSelected() { return {NothingSelected{}}; }
    static Verdict working() { return {Working{}}; }
    static Verdict ready() { return {Ready{}}; }
    static Verdict fineAsIs() { return {FineAsIs{}}; }
    static Verdict failed() { return {Failed{}}; }

    template <class Case>
    bool is() const {
        return std::holds_alternative<Case>(value);
    }
    template <class Case>
    const Case* as() const {
        return std::get_if<Case>(&value);
    }

    friend bool operator==(const Verdict&, const Verdict&) = default;
};

namespace VerdictChecker {

// Each failure at most once, in the order of RuleFailure.
std::vector<RuleFailure> failures(const std::vector<CheckedFile>& files, const UploadRules& rules);

// One tag per kind the rules state, in the order of RuleKind, all in `state`.
std::vector<RuleTag> tags(const UploadRules& rules, RuleTag::State state);

// The tags judged against the files: neutral with no files, otherwise met, and
// unmet for each kind that fails.
std::vector<RuleTag> checkedTags(const UploadRules& rules, const std::vector<CheckedFile>& files);

// nothingSelected, rejected, or ready / fineAsIs by whether the prepared result
// differs from the chosen files (`changes`).
Verdict verdict(const std::vector<CheckedFile>& files, const UploadRules& rules, bool changes);

}  // namespace VerdictChecker

}  // namespace vandrel
