/*
 * Combines the texts near a file field into one set of rules. The texts are first cleaned into
 * lines, and each line is then offered to the format, file count, size and dimension readers.
 * Earlier lines win, but a later line can still supply a part that is missing, such as the other
 * end of a size range. The size range and the dimension rule are therefore put together only after
 * the last line.
 */
#include "rules/text_rules.h"

#include <algorithm>

#include "core/upload_rules.h"
#include "rules/dimension_reading.h"
#include "rules/pattern.h"
#include "rules/size_reading.h"
#include "rules/unicode_text.h"

namespace vandrel {

namespace {

// No-break and typographic spaces, the zero-width space and line breaks; ordinary spaces
// are left to the run pattern below.
const Pattern& unusualSpaces() {
    static const Pattern pattern(R"([\x{00A0}\x{2000}-\x{200B}\x{202F}\x{205F}\x{3000}\t\r\n]+)");
    return pattern;
}

// Web and e-mail addresses, bare domains and file paths: their words are not rules
// ('files/photo.jpg' is no format list).
const Pattern& addressesAndPaths() {
    static const Pattern pattern(
        R"((?:https?://|www\.)\S+|\S+@[\w-]+(?:\.[\w-]+)+|\b[\w-]+(?:\.[\w-]+)*\.(?:com|org|net|gov|edu|io|app|dev|co|info|biz|us|uk)\b(?:/\S*)?|\S+/\S*\.[a-z0-9]{2,5}\b)");
    return pattern;
}

const Pattern& spaceRuns() {
    static const Pattern pattern(" {2,}");
    return pattern;
}

icu::UnicodeString cleaned(const icu::UnicodeString& text) {
    static const icu::UnicodeString space(u" ");
    // Unusual spaces are replaced first because \S in the address pattern would run straight
    // through a zero-width space. Runs are collapsed last, since both earlier steps can leave
    // spaces side by side.
    icu::UnicodeString line = unusualSpaces().replacing(text, space);
    line = addressesAndPaths().replacing(line, space);
    line = spaceRuns().replacing(line, space);
    return unicode::trimmingSpaces(line);
}

// Gathers dimensions across lines, so a minimum from one line and a maximum from another end up in
// the same rule.
struct DimensionParts {
    std::optional<PixelSize> exact;
    std::optional<PhysicalSize> physical;
    std::optional<PixelSize> min;
    std::optional<PixelSize> max;

    // Exact and printed sizes come as one group from the first line giving either.
    void merge(const DimensionRule& line) {
        if (!exact && !physical) {
            exact = line.exact;
            physical = line.physical;
        }
        // The minimum and maximum are filled independently, even from a line whose exact or
        // printed size came too late to be used.
        if (!min) {
            min = line.min;
        }
        if (!max) {
            max = line.max;
        }
    }

    std::optional<DimensionRule> rule() const {
        if (!exact && !physical && !min && !max) {
            return std::nullopt;
        }
        // The order here is min, max, exact, physical, unlike the members above. The first three
        // have the same type, so a swap would still compile.
        return DimensionRule{min, max, exact, physical};
    }
};

std::optional<ClosedRange> sizeRangeOf(std::optional<int64_t> minimum, std::optional<int64_t> maximum) {
    if (minimum && maximum) {
        // The two bounds may come from different lines and contradict each other, so they are put
        // in order: a minimum of 5000 with a maximum of 2000 gives 2000 to 5000.
        return ClosedRange::make(std::min(*minimum, *maximum), std::max(*minimum, *maximum));
    }
    if (maximum) {
        // A lower bound of 1 stands for no stated minimum, and sizeLabel relies on that. It also
        // makes an empty file count as too small.
        return ClosedRange::make(1, *maximum);
    }
    if (minimum) {
        return ClosedRange::make(*minimum, UploadRules::noMaximumBytes);
    }
    return std::nullopt;
}

}  // namespace

std::vector<icu::UnicodeString> TextRules::lines(const std::vector<std::string>& nearbyText) {
    std::vector<icu::UnicodeString> kept;
    for (const std::string& text : nearbyText) {
        // Counts kept lines, so texts that were dropped or cleaned to nothing use up none of the
        // limit.
        if (kept.size() == lineLimit) {
            break;
        }
        const unicode::Utf8Prefix prefix = unicode::characterPrefixFromUtf8(text, textCharacterLimit);
        // Length is judged on the raw text, so a long text cannot get in by shrinking when
        // cleaned.
        if (prefix.cut) {
            continue;
        }
        icu::UnicodeString line = cleaned(prefix.text);
        if (!line.isEmpty()) {
            kept.push_back(std::move(line));
        }
    }
    return kept;
}

TextRules::TextRules(const std::vector<std::string>& nearbyText) {
    std::optional<int64_t> minimum;
    std::optional<int64_t> maximum;
    DimensionParts dimensionParts;
    for (const icu::UnicodeString& line : lines(nearbyText)) {
        if (!formats) {
            formats = FormatText::find(line);
        }
        if (!fileCount) {
            fileCount = fileCountLimit(line);
        }
        // A line may state just one bound, so each is filled separately: 'max 5 MB' followed by a
        // line with 'min 1 MB' gives 1 MB to 5 MB.
        if (const std::optional<SizeLimits> limits = sizeLimits(line)) {
            if (!minimum) {
                minimum = limits->minimum;
            }
            if (!maximum) {
                maximum = limits->maximum;
            }
        }
        if (const std::optional<DimensionRule> lineDimensions = dimensionLimits(line)) {
            dimensionParts.merge(*lineDimensions);
        }
    }
    sizeRange = sizeRangeOf(minimum, maximum);
    dimensions = dimensionParts.rule();
}

}  // namespace vandrel
