// Reads one JSON object per line on standard input,
//   {"accept": "...", "multiple": false, "nearbyText": ["...", ...]}
// and writes one JSON line per input with the UploadRules that RuleParser::parse gives.
// "accept" and "multiple" may be null or missing. A line that is not such an object gives
// {"error": "invalid input"}.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "rules/rule_parser.h"

namespace {

using namespace vandrel;
using Json = nlohmann::ordered_json;

// These strings become keys in the printed JSON, so changing one changes the output format. The
// switch has no default, which lets a compiler warn when a new kind is added without a name.
std::string_view kindName(RuleKind kind) {
    switch (kind) {
        case RuleKind::formats: return "formats";
        case RuleKind::size: return "size";
        case RuleKind::dimensions: return "dimensions";
        case RuleKind::fileCount: return "fileCount";
    }
    return "";
}

std::string_view sourceName(RuleSource source) {
    switch (source) {
        case RuleSource::markup: return "markup";
        case RuleSource::pageText: return "pageText";
        case RuleSource::saved: return "saved";
        case RuleSource::none: return "none";
    }
    // Reached only by a value outside the enumerators listed above.
    return "";
}

// Gives null for a missing size, so the key that holds it is printed either way.
Json pixelJson(const std::optional<PixelSize>& size) {
    if (!size) {
        return nullptr;
    }
    return Json{{"width", size->width}, {"height", size->height}};
}

// The unit is a two-way choice: anything other than inches is printed as centimeters.
Json physicalJson(const std::optional<PhysicalSize>& size) {
    if (!size) {
        return nullptr;
    }
    return Json{{"width", size->width},
                {"height", size->height},
                {"unit", size->unit == Recipe::LengthUnit::inches ? "inches" : "centimeters"}};
}

// Builds the answer for one line. Every top-level key is written on both paths, with null or "any"
// standing for no limit, so a reader can tell "no rule" from a key it misspelled. ordered_json
// keeps keys in the order they are assigned, so moving a statement moves its key in the output.
Json rulesJson(const UploadRules& rules) {
    Json out;
    if (const FormatRule::Only* only = rules.formats.as<FormatRule::Only>()) {
        // Begins as an array so that an empty set prints as [] and not as null.
        Json set = Json::array();
        for (const FileFormat format : only->formats) {
            set.push_back(rawValue(format));
        }
        out["formats"] = Json{{"rule", "only"}, {"set", set}};
    } else {
        out["formats"] = Json{{"rule", "any"}};
    }
    out["otherExtensions"] = Json(rules.otherExtensions);
    // Both arms have to be Json for the conditional to compile, hence the wrapped nullptr.
    out["sizeRange"] = rules.sizeRange
                           ? Json{{"lower", rules.sizeRange->lowerBound()}, {"upper", rules.sizeRange->upperBound()}}
                           : Json(nullptr);
    if (rules.dimensions) {
        out["dimensions"] = Json{{"min", pixelJson(rules.dimensions->min)},
                                 {"max", pixelJson(rules.dimensions->max)},
                                 {"exact", pixelJson(rules.dimensions->exact)},
                                 {"physical", physicalJson(rules.dimensions->physical)}};
    } else {
        out["dimensions"] = nullptr;
    }
    out["maxFileCount"] = rules.maxFileCount ? Json(*rules.maxFileCount) : Json(nullptr);
    // Begins as an object for the same reason as the set above: with no sources it prints {} and
    // not null.
    Json sources = Json::object();
    for (const auto& [kind, source] : rules.sources) {
        sources[std::string(kindName(kind))] = sourceName(source);
    }
    out["sources"] = sources;
    out["source"] = sourceName(rules.source);
    return out;
}

// Checks the shape of one line and fills a RuleInput, or gives nothing when a part has the wrong
// type. A missing key and a null both leave the field as built, so {"multiple": null} passes while
// {"multiple": 1} is refused. Keys it doesn't know are ignored.
std::optional<RuleInput> inputFrom(const std::string& line) {
    // The false turns off exceptions, so malformed text, a blank line included, comes back as a
    // discarded value and one bad line can't end the run.
    const Json json = Json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    RuleInput input;
    if (const auto accept = json.find("accept"); accept != json.end() && !accept->is_null()) {
        if (!accept->is_string()) {
            return std::nullopt;
        }
        input.accept = accept->get<std::string>();
    }
    if (const auto multiple = json.find("multiple"); multiple != json.end() && !multiple->is_null()) {
        if (!multiple->is_boolean()) {
            return std::nullopt;
        }
        input.multiple = multiple->get<bool>();
    }
    if (const auto texts = json.find("nearbyText"); texts != json.end() && !texts->is_null()) {
        if (!texts->is_array()) {
            return std::nullopt;
        }
        for (const Json& text : *texts) {
            // One entry that isn't a string refuses the whole line; nothing is parsed from the
            // texts before it.
            if (!text.is_string()) {
                return std::nullopt;
            }
            input.nearbyText.push_back(text.get<std::string>());
        }
    }
    return input;
}

}  // namespace

int main() {
    // Only C++ streams are used here, so they needn't stay in step with C stdio.
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::optional<RuleInput> input = inputFrom(line);
        // Each input line gets exactly one answer, in input order, so callers can match them by
        // position.
        const Json out = input ? rulesJson(RuleParser::parse(*input)) : Json{{"error", "invalid input"}};
        // The newline doesn't flush by itself, but cin is tied to cout, so the answer goes out
        // before the next read waits. The replace handler keeps dump from throwing on text that
        // isn't valid UTF-8.
        std::cout << out.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    }
    return 0;
}
