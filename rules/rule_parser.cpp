/*
 * Builds the rules for one file field in layers: the markup first, then what the nearby text adds.
 * The order matters, because the text's formats are narrowed against the markup's and a later
 * layer overwrites the source recorded for its kind. The overall source is worked out last, from
 * the finished map.
 */
#include "rules/rule_parser.h"

#include <algorithm>
#include <iterator>

#include "core/hashing.h"
#include "rules/accept_list.h"
#include "rules/text_rules.h"

namespace vandrel {

namespace {

// set_intersection needs both inputs sorted the same way, which std::set guarantees.
template <class T>
std::set<T> intersection(const std::set<T>& a, const std::set<T>& b) {
    std::set<T> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(both, both.end()));
    return both;
}

// Page text may only remove formats the markup allows, never add one: a list that
// contradicts the markup completely, or says nothing new, changes nothing. Without an
// accept list the page text's list is taken as it stands.
void narrowFormats(const std::optional<AcceptList>& markup, const FormatText::Found& pageText, UploadRules& rules) {
    std::set<FileFormat> formats = pageText.formats;
    std::set<std::string> otherExtensions = pageText.otherExtensions;
    if (markup) {
        // With JPG, PNG and PDF in the markup, text naming JPG and GIF leaves JPG. Text naming
        // only GIF leaves nothing and is ignored below.
        formats = intersection(markup->formats, pageText.formats);
        otherExtensions = intersection(markup->otherExtensions, pageText.otherExtensions);
        // Both sets must come out empty to count as a contradiction. If just one does, the
        // narrowing goes ahead and that kind is dropped: markup of PNG and "zip" with text naming
        // PNG loses "zip".
        const bool contradicts = formats.empty() && otherExtensions.empty();
        const bool saysNothingNew = formats == markup->formats && otherExtensions == markup->otherExtensions;
        if (contradicts || saysNothingNew) {
            return;
        }
    }
    rules.formats = FormatRule::only(std::move(formats));
    rules.otherExtensions = std::move(otherExtensions);
    // Replaces a markup entry, so a field with an accept list can still end up with page text as
    // its overall source.
    rules.sources[RuleKind::formats] = RuleSource::pageText;
}

// A single markup entry outweighs any number from page text, and an empty map gives `none`.
RuleSource overallSource(const std::map<RuleKind, RuleSource>& sources) {
    const auto any = [&](RuleSource wanted) {
        return std::any_of(sources.begin(), sources.end(), [&](const auto& entry) { return entry.second == wanted; });
    };
    if (any(RuleSource::markup)) {
        return RuleSource::markup;
    }
    if (any(RuleSource::pageText)) {
        return RuleSource::pageText;
    }
    return RuleSource::none;
}

}  // namespace

UploadRules RuleParser::parse(const RuleInput& input) {
    UploadRules rules;

    const std::optional<AcceptList> markup = acceptList(input.accept);
    if (markup) {
        rules.formats = FormatRule::only(markup->formats);
        rules.otherExtensions = markup->otherExtensions;
        rules.sources[RuleKind::formats] = RuleSource::markup;
    }

    // An absent multiple flag counts as true: only an explicit false limits the count.
    const bool single = input.multiple == false;
    if (single) {
        rules.maxFileCount = 1;
        rules.sources[RuleKind::fileCount] = RuleSource::markup;
    }

    const TextRules text(input.nearbyText);
    if (text.formats) {
        narrowFormats(markup, *text.formats, rules);
    }
    if (text.sizeRange) {
        rules.sizeRange = text.sizeRange;
        rules.sources[RuleKind::size] = RuleSource::pageText;
    }
    if (text.dimensions) {
        rules.dimensions = text.dimensions;
        rules.sources[RuleKind::dimensions] = RuleSource::pageText;
    }
    // An explicit single-file field wins over the text: "up to 5 files" nearby leaves the limit at
    // 1.
    if (!single && text.fileCount) {
        rules.maxFileCount = text.fileCount;
        rules.sources[RuleKind::fileCount] = RuleSource::pageText;
    }

    rules.source = overallSource(rules.sources);
    return rules;
}

}  // namespace vandrel

// Covers the three fields that equality compares, so equal inputs hash alike.
std::size_t std::hash<vandrel::RuleInput>::operator()(const vandrel::RuleInput& input) const {
    std::size_t seed = vandrel::hashFields(input.accept, input.multiple, input.nearbyText.size());
    for (const std::string& text : input.nearbyText) {
        vandrel::hashCombine(seed, std::hash<std::string>{}(text));
    }
    return seed;
}
