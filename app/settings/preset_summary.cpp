#include "app/settings/preset_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "core/file_format.h"
#include "platform/texts/text_format.h"
#include "rules/byte_text.h"

namespace vandrel {
namespace {

constexpr std::string_view separator = " \u00B7 ";

// Whole lengths without a fraction ("2"); others as the shortest text that reads
// back as the same double ("3.5"). A whole length beyond int64 (only a hand-edited
// presets file holds one) is printed as a double rather than cast.
std::string lengthText(double length) {
    constexpr double int64Limit = 9223372036854775808.0;  // 2^63
    if (std::isfinite(length) && length == std::trunc(length) && length > -int64Limit && length < int64Limit) {
        return std::to_string(static_cast<std::int64_t>(length));
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, length);
    return std::string(buffer, result.ptr);
}

std::string dimensionsText(const Recipe::Resize& resize) {
    return std::visit(
        [](const auto& size) -> std::string {
            using Case = std::decay_t<decltype(size)>;
            if constexpr (std::is_same_v<Case, Recipe::Resize::Exact>) {
                return texts::format(VANDREL_TEXT("settings", "{width} \u00D7 {height} px"),
                                     {{"width", std::to_string(size.size.width)},
                                      {"height", std::to_string(size.size.height)}});
            } else if constexpr (std::is_same_v<Case, Recipe::Resize::FitWithin>) {
                return texts::format(VANDREL_TEXT("settings", "within {width} \u00D7 {height} px"),
                                     {{"width", std::to_string(size.size.width)},
                                      {"height", std::to_string(size.size.height)}});
            } else if constexpr (std::is_same_v<Case, Recipe::Resize::LongestSide>) {
                return texts::format(VANDREL_TEXT("settings", "longest side {pixels} px"),
                                     {{"pixels", std::to_string(size.pixels)}});
            } else {
                return texts::format(size.unit == Recipe::LengthUnit::centimeters
                                         ? VANDREL_TEXT("settings", "{width} \u00D7 {height} cm")
                                         : VANDREL_TEXT("settings", "{width} \u00D7 {height} in"),
                                     {{"width", lengthText(size.width)}, {"height", lengthText(size.height)}});
            }
        },
        resize.value);
}

std::string sizeText(const ClosedRange& range) {
    if (range.lowerBound() <= 1) {
        return texts::format(VANDREL_TEXT("settings", "under {size}"),
                             {{"size", ByteText::format(range.upperBound())}});
    }
    return texts::format(VANDREL_TEXT("settings", "{lower} to {upper}"),
                         {{"lower", ByteText::format(range.lowerBound())},
                          {"upper", ByteText::format(range.upperBound())}});
}

std::string cleanUpText(const std::set<Recipe::CleanUp>& steps) {
    std::vector<std::string> words;
    for (Recipe::CleanUp step : steps) {
        switch (step) {
            case Recipe::CleanUp::removeLocation: words.emplace_back("no location"); break;
            case Recipe::CleanUp::removeMetadata: words.emplace_back("no metadata"); break;
            case Recipe::CleanUp::safeFilename: words.emplace_back("safe filename"); break;
            case Recipe::CleanUp::flatten:
            case Recipe::CleanUp::convertToSRGB: break;
        }
    }
    std::sort(words.begin(), words.end());
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : ", ") + word;
    return text;
}

}  // namespace

std::string presetSummary(const PresetSettings& settings) {
    std::vector<std::string> parts;
    if (settings.format) parts.emplace_back(displayName(*settings.format));
    if (settings.resize) parts.push_back(dimensionsText(*settings.resize));
    if (settings.sizeTarget) parts.push_back(sizeText(*settings.sizeTarget));
    if (std::string cleanUp = cleanUpText(settings.cleanUp); !cleanUp.empty()) parts.push_back(std::move(cleanUp));
    if (parts.empty()) return "No changes";
    std::string line;
    for (const auto& part : parts) line += (line.empty() ? "" : std::string(separator)) + part;
    return line;
}

}  // namespace vandrel
