#include "rules/dimension_reading.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <unicode/uchar.h>

#include "core/physical_size.h"
#include "core/recipe.h"
#include "rules/pattern.h"
#include "rules/text_patterns.h"
#include "rules/unicode_text.h"

namespace vandrel {

namespace {

// "in" is a unit only at the end of the text or before punctuation, so that '10 x 15 in
// size' reads no unit. The first look-ahead only skips positions where no unit can start.
constexpr std::string_view dimensionUnitPattern =
    R"x(((?=[pcmi"”″])(?:px|pixels?|cm|centimet(?:er|re)s?|mm|millimet(?:er|re)s?|inch(?:es)?|in(?=\s*(?:$|[.,;:)\]]))|"|”|″)))x";

const Pattern& dimension() {
    static const Pattern pattern(std::string(R"((?<![\p{L}\p{N}.]))") + std::string(patterns::numberPattern) +
                                 R"(\s?)" + std::string(dimensionUnitPattern) + R"(?\s*(?:x|×|✕|\bby\b)\s*)" +
                                 std::string(patterns::numberPattern) + R"(\s?)" + std::string(dimensionUnitPattern) +
                                 R"(?(?![\p{L}\p{N}]))");
    return pattern;
}

const Pattern& dimensionContextBefore() {
    static const Pattern pattern(
        R"(\b(?:dimensions?|resolution|(?:image|photo|picture|pixel|exact|required) size)(?: (?:of|is|are|should be|must be|at least|min|max|minimum|maximum))* ?$)");
    return pattern;
}

const Pattern& upToCount() {
    static const Pattern pattern(
        R"(\b(?:up to|upto|max(?:imum)?\.?(?: of)?|at most|limit(?:ed)?(?: of| to)?|no more than|not more than|only)\s*:?\s*(\d{1,5})\s+(?:more\s+)?(?:files?|images?|photos?|pictures?|documents?|attachments?|uploads?|pdfs?)\b)");
    return pattern;
}

const Pattern& limitCount() {
    static const Pattern pattern(
        R"(\b(?:(?:max(?:imum)?\.?|limit)\s*(?:number\s+of\s+)?(?:files?|uploads?|attachments?)|(?:file|upload)\s+limit)\s*(?:allowed|per upload)?\s*(?:is|are|of|[:=])?\s*(\d{1,5})\b)");
    return pattern;
}

const Pattern& singleFile() {
    static const Pattern pattern(
        R"(\b(?:one|1|a single|single)\s+(?:files?|images?|photos?|pictures?|documents?|attachments?|uploads?|pdfs?)\b)");
    return pattern;
}

enum class UnitKind { none, pixels, centimeters, millimeters, inches };

UnitKind unitKind(const std::optional<icu::UnicodeString>& word) {
    if (!word) {
        return UnitKind::none;
    }
    const std::string unit = unicode::toUtf8(unicode::lowercased(*word));
    if (unit == "px" || unit == "pixel" || unit == "pixels") {
        return UnitKind::pixels;
    }
    if (unit == "cm" || unit.starts_with("centimet")) {
        return UnitKind::centimeters;
    }
    if (unit == "mm" || unit.starts_with("millimet")) {
        return UnitKind::millimeters;
    }
    return UnitKind::inches;
}

// Both sides are positive and finite, so after the cap the rounding cannot overflow.
int64_t cappedPixels(double side) { return std::llround(std::min(side, static_cast<double>(maxPixelSide))); }

double roundedToHundredths(double value) { return std::round(value * 100) / 100; }

// A number without a unit counts as pixels only when words around it make it a size:
// a dimension word before it, or a bound word and nothing but a non-letter after it.
bool unitlessCountsAsPixels(double width, double height, const Pattern::Context& context, SizeRole role) {
    if (width < 50 || height < 50) {
        return false;
    }
    if (dimensionContextBefore().matches(context.before)) {
        return true;
    }
    if (role == SizeRole::neither) {
        return false;
    }
    const icu::UnicodeString& after = context.after;
    int32_t index = 0;
    while (index < after.length() && unicode::isWhiteSpace(after.char32At(index))) {
        index = after.moveIndex32(index, 1);
    }
    return index == after.length() || !u_isalpha(after.char32At(index));
}

struct Slots {
    std::optional<PixelSize> exact;
    std::optional<PhysicalSize> physical;
    std::optional<PixelSize> min;
    std::optional<PixelSize> max;

    void fillPixels(PixelSize size, SizeRole role) {
        switch (role) {
            case SizeRole::minimum:
                if (!min) {
                    min = size;
                }
                break;
            case SizeRole::maximum:
                if (!max) {
                    max = size;
                }
                break;
            case SizeRole::neither:
                if (!exact && !physical) {
                    exact = size;
                }
                break;
        }
    }

    bool empty() const { return !exact && !physical && !min && !max; }
};

void readPixels(double width, double height, SizeRole role, Slots& slots) {
    const PixelSize size{cappedPixels(width), cappedPixels(height)};
    if (size.width == 0 || size.height == 0) {
        return;
    }
    slots.fillPixels(size, role);
}

void readPrinted(double width, double height, UnitKind kind, SizeRole role, Slots& slots) {
    const Recipe::LengthUnit unit = kind == UnitKind::inches ? Recipe::LengthUnit::inches
                                                             : Recipe::LengthUnit::centimeters;
    if (kind == UnitKind::millimeters) {
        width /= 10;
        height /= 10;
    }
    // The printed size that gives maxPixelSide pixels at the default resolution.
    const double cap = static_cast<double>(maxPixelSide) / (PhysicalSize::defaultDPI * inchesPerUnit(unit));
    const PhysicalSize printed{roundedToHundredths(std::min(width, cap)), roundedToHundredths(std::min(height, cap)),
                               unit};
    if (!(printed.width > 0) || !(printed.height > 0)) {
        return;
    }
    if (role == SizeRole::neither) {
        if (!slots.exact && !slots.physical) {
            slots.physical = printed;
        }
        return;
    }
    if (const std::optional<PixelSize> pixels = printed.pixels(PhysicalSize::defaultDPI)) {
        // Rounding to hundredths can put the capped size a pixel over the cap.
        slots.fillPixels(PixelSize{std::min(pixels->width, maxPixelSide), std::min(pixels->height, maxPixelSide)},
                         role);
    }
}

std::optional<int64_t> countFrom(const std::optional<Pattern::Match>& match) {
    if (!match || !match->group(1) || match->group(1)->isEmpty()) {
        return std::nullopt;
    }
    const std::string digits = unicode::toUtf8(*match->group(1));
    int64_t count = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, count);
    if (error != std::errc{} || stop != end || count <= 0) {
        return std::nullopt;
    }
    return std::min(count, fileCountCap);
}

}  // namespace

std::optional<DimensionRule> dimensionLimits(const icu::UnicodeString& line) {
    Slots slots;
    for (const Pattern::Match& match : dimension().allMatches(line)) {
        const std::optional<double> parsedWidth = match.group(1) ? parseNumber(*match.group(1)) : std::nullopt;
        const std::optional<double> parsedHeight = match.group(3) ? parseNumber(*match.group(3)) : std::nullopt;
        if (!parsedWidth || !parsedHeight) {
            continue;
        }
        const double width = parsedWidth.value_or(0);
        const double height = parsedHeight.value_or(0);
        const UnitKind widthUnit = unitKind(match.group(2));
        const UnitKind heightUnit = unitKind(match.group(4));
        if (widthUnit != UnitKind::none && heightUnit != UnitKind::none && widthUnit != heightUnit) {
            continue;
        }
        UnitKind unit = widthUnit == UnitKind::none ? heightUnit : widthUnit;

        const Pattern::Context context = Pattern::context(line, match.range);
        if (patterns::recommendationBefore().matches(context.before)) {
            continue;
        }
        const SizeRole role = sizeRole(context);
        if (unit == UnitKind::none) {
            if (!unitlessCountsAsPixels(width, height, context, role)) {
                continue;
            }
            unit = UnitKind::pixels;
        }
        if (unit == UnitKind::pixels) {
            readPixels(width, height, role, slots);
        } else {
            readPrinted(width, height, unit, role, slots);
        }
    }
    if (slots.empty()) {
        return std::nullopt;
    }
    return DimensionRule{slots.min, slots.max, slots.exact, slots.physical};
}

std::optional<int64_t> fileCountLimit(const icu::UnicodeString& line) {
    if (const std::optional<int64_t> count = countFrom(upToCount().firstMatch(line))) {
        return count;
    }
    if (const std::optional<int64_t> count = countFrom(limitCount().firstMatch(line))) {
        return count;
    }
    if (singleFile().matches(line)) {
        return 1;
    }
    return std::nullopt;
}

}  // namespace vandrel
