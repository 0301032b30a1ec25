/*
 * Copies a pattern into a new string in one left-to-right scan, filling placeholders on the way;
 * plurals and lists are built through that scan.
 */
#include "platform/texts/text_format.h"

namespace vandrel::texts {

std::string format(std::string_view pattern, std::initializer_list<Placeholder> values) {
    std::string result;
    result.reserve(pattern.size());
    while (!pattern.empty()) {
        const auto open = pattern.find('{');
        const auto close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) break;
        result += pattern.substr(0, open);
        // The first closing brace ends the name: "{a {b}" looks up "a {b", so b isn't filled.
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        const Placeholder* found = nullptr;
        for (const Placeholder& value : values) {
            // No break here: the last value given for a name wins.
            if (value.name == name) found = &value;
        }
        result += found ? found->value : pattern.substr(open, close - open + 1);
        pattern.remove_prefix(close + 1);
    }
    result += pattern;
    return result;
}

std::string plural(std::int64_t count, std::string_view one, std::string_view other) {
    return format(count == 1 ? one : other, {{"count", std::to_string(count)}});
}

std::string list(const std::vector<std::string>& items, std::string_view middle, std::string_view end) {
    if (items.empty()) return {};
    std::string joined = items.front();
    for (std::size_t i = 1; i < items.size(); ++i) {
        // With three items, i = 1 uses `middle` and i = 2 uses `end`; two items use only `end`.
        joined = format(i + 1 == items.size() ? end : middle, {{"list", joined}, {"item", items[i]}});
    }
    return joined;
}

std::string fileCount(std::int64_t count) { return plural(count, "{count} file", "{count} files"); }

}  // namespace vandrel::texts
