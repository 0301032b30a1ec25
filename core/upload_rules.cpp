/*
 * Works out how far each kind of rule is trusted from where it came from.
 */
#include "core/upload_rules.h"

namespace vandrel {

RuleSource UploadRules::effectiveSource(RuleKind kind) const {
    // With `source` saved and an entry of pageText for size, size is likely while formats stay
    // certain.
    const auto entry = sources.find(kind);
    return entry != sources.end() ? entry->second : source;
}

RuleTrust UploadRules::trust(RuleKind kind) const {
    switch (effectiveSource(kind)) {
        case RuleSource::markup: return RuleTrust::certain;
        case RuleSource::pageText: return RuleTrust::likely;
        case RuleSource::saved: return RuleTrust::certain;
        case RuleSource::none: return RuleTrust::unknown;
    }
    return RuleTrust::unknown;
}

}  // namespace vandrel
