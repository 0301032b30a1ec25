#pragma once

// Every browser upload starts here: what the extension reports about a file field becomes
// the UploadRules the bar, the suggestion engine and the verdict checker work from.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/upload_rules.h"

namespace vandrel {

// What the browser extension reports about one file field. Texts are UTF-8 as the page
// wrote them; they are hostile input.
struct RuleInput {
    std::optional<std::string> accept;    // the accept attribute; absent when the page gave none
    std::optional<bool> multiple;         // absent when the page did not say
    std::vector<std::string> nearbyText;  // in the order the extension sent them

    friend bool operator==(const RuleInput&, const RuleInput&) = default;
};

namespace RuleParser {

// Markup is taken as stated; page text adds sizes, dimensions and a file count, and may only
// narrow the formats the markup allows. Each kind of rule records its source. Pure, never
// fails, safe on any thread.
UploadRules parse(const RuleInput& input);

}  // namespace RuleParser

}  // namespace vandrel

template <>
struct std::hash<vandrel::RuleInput> {
    std::size_t operator()(const vandrel::RuleInput& input) const;
};
