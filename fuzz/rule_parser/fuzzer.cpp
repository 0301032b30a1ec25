// Feeds arbitrary accept lists, multiple flags and nearby texts to RuleParser::parse and
// checks that what comes back stays inside the bounds every reader promises.
//
// Input layout, one field per line ('\n'):
//   line 1   the accept attribute; a line starting with DEL (0x7f) means no accept list
//   line 2   the multiple flag: "1" true, "0" false, anything else absent
//   the rest one nearby text per line; 0x1f inside a text stands for a line break
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/pixel_size.h"
#include "rules/rule_parser.h"

namespace {

using namespace vandrel;

std::vector<std::string> fields(std::string_view data) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= data.size()) {
        const std::size_t end = std::min(data.find('\n', start), data.size());
        out.emplace_back(data.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

RuleInput inputFrom(std::string_view data) {
    std::vector<std::string> parts = fields(data);
    RuleInput input;
    if (!parts[0].starts_with('\x7f')) {
        input.accept = parts[0];
    }
    if (parts.size() > 1) {
        if (parts[1] == "1") {
            input.multiple = true;
        } else if (parts[1] == "0") {
            input.multiple = false;
        }
    }
    for (std::size_t i = 2; i < parts.size(); ++i) {
        for (char& c : parts[i]) {
            if (c == '\x1f') {
                c = '\n';
            }
        }
        input.nearbyText.push_back(std::move(parts[i]));
    }
    return input;
}

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

bool pixelSideInBounds(const std::optional<PixelSize>& size) {
    return !size ||
           (size->width >= 1 && size->width <= maxPixelSide && size->height >= 1 && size->height <= maxPixelSide);
}

void checkBounds(const RuleInput& input, const UploadRules& rules) {
    if (rules.sizeRange) {
        require(rules.sizeRange->lowerBound() >= 1);
        require(rules.sizeRange->upperBound() <= UploadRules::noMaximumBytes);
    }
    if (rules.maxFileCount) {
        require(*rules.maxFileCount >= 1 && *rules.maxFileCount <= 10000);
    }
    if (input.multiple == false) {
        require(rules.maxFileCount == 1);
    }
    if (rules.dimensions) {
        const DimensionRule& rule = *rules.dimensions;
        require(rule.min || rule.max || rule.exact || rule.physical);
        require(!(rule.exact && rule.physical));
        require(pixelSideInBounds(rule.min) && pixelSideInBounds(rule.max) && pixelSideInBounds(rule.exact));
        if (rule.physical) {
            require(rule.physical->width > 0 && rule.physical->height > 0);
            require(rule.physical->pixels(PhysicalSize::defaultDPI).has_value());
        }
    }
    for (const std::string& extension : rules.otherExtensions) {
        require(!extension.empty());
    }
    require(rules.source != RuleSource::saved);
    require(!rules.formats.is<FormatRule::Only>() || rules.sources.contains(RuleKind::formats));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const RuleInput input = inputFrom(std::string_view(reinterpret_cast<const char*>(data), size));
    const UploadRules rules = RuleParser::parse(input);
    checkBounds(input, rules);
    require(RuleParser::parse(input) == rules);
    return 0;
}
