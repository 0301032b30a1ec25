/*
 * Turns a preset's settings into one line of text. presetSummary() asks one helper for each kind
 * of change, collects the parts that apply and joins them, so the order of its checks is the order
 * of the words. A 3.5 by 4.5 centimetre resize, for example, goes through dimensionsText() and
 * lengthText() to become "3.5 × 4.5 cm".
 */
#include "app/settings/preset_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings/settings_texts.h"
#include "core/file_format.h"
#include "platform/texts/text_format.h"
#include "rules/byte_text.h"

namespace vandrel {
namespace {

// Whole lengths without a fraction ("2"); others as the shortest text that reads
// back as the same double ("3.5"). A whole length beyond int64 (only a hand-edited
// presets file holds one) is printed as a double rather than cast.
std::string lengthText(double length) {
    // The largest int64, 2^63 - 1, has no exact double and would round up to 2^63. The limit is
    // therefore 2^63 itself with a strict comparison, since casting that value would overflow.
    constexpr double int64Limit = 9223372036854775808.0;  // 2^63
    if (std::isfinite(length) && length == std::trunc(length) && length > -int64Limit && length < int64Limit) {
        return std::to_string(static_cast<std::int64_t>(length));
    }
    // The shortest form of a double needs at most 24 characters, so the buffer cannot run out and
    // the result's error code needs no check.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, length);
    return std::string(buffer, result.ptr);
}

std::string dimensionsText(const Recipe::Resize& resize) {
    return std::visit(
        [](const auto& size) -> std::string {
            using Case = std::decay_t<decltype(size)>;
            if constexpr (std::is_same_v<Case, Recipe::Resize::Exact>) {
                return texts::format(settingsTexts::exactPixels, {{"width", std::to_string(size.size.width)},
                                                                  {"height", std::to_string(size.size.height)}});
            } else if constexpr (std::is_same_v<Case, Recipe::Resize::FitWithin>) {
                return texts::format(settingsTexts::withinPixels, {{"width", std::to_string(size.size.width)},
                                                                   {"height", std::to_string(size.size.height)}});
            } else if constexpr (std::is_same_v<Case, Recipe::Resize::LongestSide>) {
                return texts::format(settingsTexts::longestSidePixels, {{"pixels", std::to_string(size.pixels)}});
            } else {
                // This branch takes whatever alternative is left, the one with a unit and
                // fractional lengths. A new alternative would also land here, and compiles only if
                // it has the same members. Units other than centimeters are written as inches.
                return texts::format(size.unit == Recipe::LengthUnit::centimeters ? settingsTexts::centimeters
                                                                                  : settingsTexts::inches,
                                     {{"width", lengthText(size.width)}, {"height", lengthText(size.height)}});
            }
        },
        resize.value);
}

std::string sizeText(const ClosedRange& range) {
    // A lower bound of 0 or 1 byte sets no real minimum, so only the upper bound is named; from 2
    // upwards both ends are shown.
    if (range.lowerBound() <= 1) {
        return texts::format(settingsTexts::under, {{"size", ByteText::format(range.upperBound())}});
    }
    return texts::format(settingsTexts::sizeRange, {{"lower", ByteText::format(range.lowerBound())},
                                                    {"upper", ByteText::format(range.upperBound())}});
}

std::string cleanUpText(const std::set<Recipe::CleanUp>& steps) {
    std::vector<std::string> words;
    for (Recipe::CleanUp step : steps) {
        switch (step) {
            case Recipe::CleanUp::removeLocation: words.emplace_back(settingsTexts::noLocation); break;
            case Recipe::CleanUp::removeMetadata: words.emplace_back(settingsTexts::noMetadata); break;
            case Recipe::CleanUp::safeFilename: words.emplace_back(settingsTexts::safeFilename); break;
            // These two steps add no word to the summary. They are listed rather than caught by a
            // default, so that a compiler which checks enum switches can point out a new step.
            case Recipe::CleanUp::flatten:
            case Recipe::CleanUp::convertToSRGB: break;
        }
    }
    // The set iterates in the enum's order; sorting by the words makes the line alphabetical, with
    // "no location" before "no metadata" before "safe filename".
    std::sort(words.begin(), words.end());
    return texts::list(words, settingsTexts::cleanUpNext, settingsTexts::cleanUpNext);
}

}  // namespace

std::string presetSummary(const PresetSettings& settings) {
    std::vector<std::string> parts;
    if (settings.format) parts.emplace_back(displayName(*settings.format));
    if (settings.resize) parts.push_back(dimensionsText(*settings.resize));
    if (settings.sizeTarget) parts.push_back(sizeText(*settings.sizeTarget));
    // An empty clean-up text is left out, as it would otherwise leave a separator with nothing
    // after it and keep the "no changes" case below from being reached.
    if (std::string cleanUp = cleanUpText(settings.cleanUp); !cleanUp.empty()) parts.push_back(std::move(cleanUp));
    if (parts.empty()) return std::string(settingsTexts::noChanges);
    return texts::list(parts, settingsTexts::summaryNext, settingsTexts::summaryNext);
}

}  // namespace vandrel
