/*
 * Judges chosen files against a set of upload rules and words the result for display. The list
 * from failures drives both outcomes: verdict rejects when it is not empty, and checkedTags maps
 * each failure to its rule kind and marks that tag unmet. Tag labels come from the rules alone,
 * never from the files. Nothing is kept between calls.
 */
#include "rules/verdict_checker.h"

#include <algorithm>
#include <set>

#include "core/physical_size.h"
#include "platform/texts/text_format.h"
#include "rules/byte_text.h"
#include "rules/core_texts.h"
#include "rules/letter_case.h"
#include "rules/rule_texts.h"

namespace vandrel {
namespace {

// A ZIP file or one of no known format passes only through the other extensions,
// where the rule readers store ZIP acceptance.
bool passesFormat(const CheckedFile& file, const UploadRules& rules) {
    // A recognised format other than ZIP is settled here by the format rule alone; its extension
    // is not consulted.
    if (file.format && *file.format != FileFormat::zip) return rules.formats.allows(*file.format);
    if (rules.formats.is<FormatRule::Any>()) return true;
    // The file's extension can be in any case, so entries in otherExtensions must be lower case to
    // be found.
    return rules.otherExtensions.contains(letter_case::lowercased(file.fileExtension));
}

// |a - b| > 1 without overflow for any two 64-bit values.
bool differsByMoreThanOne(std::int64_t a, std::int64_t b) {
    auto ua = static_cast<std::uint64_t>(a);
    auto ub = static_cast<std::uint64_t>(b);
    // Unsigned subtraction of the smaller from the larger gives the true distance even where the
    // signed one would overflow: the lowest and highest 64-bit values are 2^64 - 1 apart.
    std::uint64_t distance = a > b ? ua - ub : ub - ua;
    return distance > 1;
}

// True as soon as one stated part is not met. Width is compared with width and height with height,
// with no allowance for a turned picture: 600 x 800 breaks an exact 800 x 600.
bool breaks(const DimensionRule& rule, const PixelSize& size) {
    if (rule.exact && (size.width != rule.exact->width || size.height != rule.exact->height)) return true;
    if (rule.physical) {
        // A printed size too large to convert states nothing a picture could meet exactly;
        // it is left unjudged rather than guessed.
        if (auto pixels = rule.physical->pixels(PhysicalSize::defaultDPI)) {
            // A printed size has one pixel of slack either way, unlike an exact pixel size: if it
            // converts to a width of 413, then 412 to 414 pass and 411 fails.
            if (differsByMoreThanOne(size.width, pixels->width) || differsByMoreThanOne(size.height, pixels->height)) {
                return true;
            }
        }
    }
    // One short side is enough to fail: with a minimum of 800 x 600, a 1000 x 500 picture breaks
    // the rule.
    if (rule.min && (size.width < rule.min->width || size.height < rule.min->height)) return true;
    if (rule.max && (size.width > rule.max->width || size.height > rule.max->height)) return true;
    return false;
}

std::optional<std::string> formatsLabel(const UploadRules& rules) {
    auto names = formatNames(rules);
    if (names.empty()) return std::nullopt;
    // Up to three names are listed in full. With five, the label holds the first name and a count
    // of 4.
    if (names.size() > 3) {
        return texts::format(ruleTexts::formatsAndMore,
                             {{"first", names.front()}, {"more", std::to_string(names.size() - 1)}});
    }
    return texts::list(names, ruleTexts::formatsNext, ruleTexts::formatsNext);
}

std::optional<std::string> sizeLabel(const UploadRules& rules) {
    if (!rules.sizeRange) return std::nullopt;
    auto lower = rules.sizeRange->lowerBound();
    auto upper = rules.sizeRange->upperBound();
    // An upper bound at or past noMaximumBytes is not a real limit, so only the lower bound is
    // shown.
    if (upper >= UploadRules::noMaximumBytes) {
        return texts::format(ruleTexts::sizeAtLeast, {{"size", ByteText::format(lower)}});
    }
    // A lower bound of 1 is what a bare maximum is stored with, so it is left out and the label
    // gives just the upper bound.
    if (lower > 1) return ByteText::range(lower, upper);
    return texts::format(ruleTexts::sizeAtMost, {{"size", ByteText::format(upper)}});
}

std::optional<std::string> fileCountLabel(const UploadRules& rules) {
    if (!rules.maxFileCount) return std::nullopt;
    return texts::plural(*rules.maxFileCount, ruleTexts::oneFile, ruleTexts::upToFiles);
}

std::optional<std::string> label(const UploadRules& rules, RuleKind kind) {
    switch (kind) {
        case RuleKind::formats: return formatsLabel(rules);
        case RuleKind::size: return sizeLabel(rules);
        case RuleKind::dimensions: return rules.dimensions ? text(*rules.dimensions) : std::nullopt;
        case RuleKind::fileCount: return fileCountLabel(rules);
    }
    return std::nullopt;
}

}  // namespace

// tooLarge and tooSmall both map to the size kind, so either one marks the same tag.
RuleKind kind(RuleFailure failure) {
    switch (failure) {
        case RuleFailure::wrongFormat: return RuleKind::formats;
        case RuleFailure::tooLarge:
        case RuleFailure::tooSmall: return RuleKind::size;
        case RuleFailure::wrongDimensions: return RuleKind::dimensions;
        case RuleFailure::tooManyFiles: return RuleKind::fileCount;
    }
    // The cases above cover each RuleFailure enumerator; this serves only a value outside them.
    return RuleKind::formats;
}

std::string_view text(RuleFailure failure) {
    switch (failure) {
        case RuleFailure::wrongFormat: return ruleTexts::wrongFormat;
        case RuleFailure::tooLarge: return ruleTexts::tooLarge;
        case RuleFailure::tooSmall: return ruleTexts::tooSmall;
        case RuleFailure::wrongDimensions: return ruleTexts::wrongSize;
        case RuleFailure::tooManyFiles: return ruleTexts::tooManyFiles;
    }
    return {};
}

namespace VerdictChecker {

std::vector<RuleFailure> failures(const std::vector<CheckedFile>& files, const UploadRules& rules) {
    std::vector<RuleFailure> found;
    // False for an empty list, so with no files none of the per-file checks below can fail.
    auto any = [&](auto predicate) { return std::any_of(files.begin(), files.end(), predicate); };

    // The checks run in the order of the RuleFailure enumerators, which the header promises to
    // callers. A new check has to be placed to match.
    if (any([&](const CheckedFile& file) { return !passesFormat(file, rules); })) {
        found.push_back(RuleFailure::wrongFormat);
    }
    if (rules.sizeRange) {
        auto lower = rules.sizeRange->lowerBound();
        auto upper = rules.sizeRange->upperBound();
        // Both bounds are inclusive, so a file of exactly the upper size passes. Different files
        // can fail at both ends: with a range of 1000 to 5000, files of 200 and 9000 bytes report
        // tooLarge and tooSmall.
        if (upper < UploadRules::noMaximumBytes && any([&](const CheckedFile& file) { return file.bytes > upper; })) {
            found.push_back(RuleFailure::tooLarge);
        }
        if (any([&](const CheckedFile& file) { return file.bytes < lower; })) {
            found.push_back(RuleFailure::tooSmall);
        }
    }
    if (rules.dimensions) {
        // A PDF's first-page size is no pixel size to judge.
        if (any([&](const CheckedFile& file) {
                // A file of unknown dimensions passes. One with no recognised format is still
                // judged if its dimensions are known, because an empty optional compares unequal
                // to pdf.
                return file.dimensions && file.format != FileFormat::pdf && breaks(*rules.dimensions, *file.dimensions);
            })) {
            found.push_back(RuleFailure::wrongDimensions);
        }
    }
    if (rules.maxFileCount && static_cast<std::int64_t>(files.size()) > *rules.maxFileCount) {
        found.push_back(RuleFailure::tooManyFiles);
    }
    return found;
}

std::vector<RuleTag> tags(const UploadRules& rules, RuleTag::State state) {
    std::vector<RuleTag> result;
    for (RuleKind kind : allCases<RuleKind>()) {
        // A kind without a label gets no tag, though failures may still report it: wrongFormat can
        // reject files while formatsLabel has no names to show.
        if (auto text = label(rules, kind)) result.push_back({kind, std::move(*text), state, rules.trust(kind)});
    }
    return result;
}

std::vector<RuleTag> checkedTags(const UploadRules& rules, const std::vector<CheckedFile>& files) {
    // Without this return an empty selection would produce no per-file failures and its tags would
    // show as met.
    if (files.empty()) return tags(rules, RuleTag::State::neutral);
    std::set<RuleKind> unmet;
    for (RuleFailure failure : failures(files, rules)) unmet.insert(kind(failure));
    // All tags start as met and are then turned to unmet where their kind failed, so the order and
    // labels from tags stay as they are.
    auto result = tags(rules, RuleTag::State::met);
    for (auto& tag : result) {
        if (unmet.contains(tag.kind)) tag.state = RuleTag::State::unmet;
    }
    return result;
}

Verdict verdict(const std::vector<CheckedFile>& files, const UploadRules& rules, bool changes) {
    // Must come before the failure check, or an empty selection could pass as ready or fine as is.
    if (files.empty()) return Verdict::nothingSelected();
    if (auto found = failures(files, rules); !found.empty()) return Verdict::rejected(std::move(found));
    // `changes` matters only once nothing has failed; files that break a rule are rejected
    // whatever its value.
    return changes ? Verdict::ready() : Verdict::fineAsIs();
}

}  // namespace VerdictChecker
}  // namespace vandrel
