/*
 * Turns byte sizes, file counts and output notes into the strings shown to the user. The text
 * builders pick a whole pattern first and then let texts::format fill its named placeholders,
 * while byte sizes go through wholeSizeText so that number and unit stay together. For notes,
 * noteTexts collects the distinct ones, sorts them by rank and words them with toolText. No state
 * is kept between calls, so the functions can be called in any order.
 */
#include "tools/tool_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/texts/text_format.h"
#include "rules/byte_text.h"
#include "rules/unicode_text.h"

namespace vandrel {
namespace {

// The order notes are listed in.
int rank(const OutputNote& note) {
    // Lower numbers come first in the list. The branches mirror those in toolText, so a new kind
    // of note needs a place in both: without one it sorts last here with 11 and gets the metadata
    // wording there.
    return std::visit(
        [](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, OutputNote::TargetNotReached>) return 0;
            if constexpr (std::is_same_v<Case, OutputNote::CouldNotCompress>) return 1;
            if constexpr (std::is_same_v<Case, OutputNote::BelowReadableQuality>) return 2;
            if constexpr (std::is_same_v<Case, OutputNote::PagesBecameImages>) return 3;
            if constexpr (std::is_same_v<Case, OutputNote::ReducedDimensions>) return 4;
            if constexpr (std::is_same_v<Case, OutputNote::ScaledUp>) return 5;
            if constexpr (std::is_same_v<Case, OutputNote::FirstFrameOnly>) return 6;
            if constexpr (std::is_same_v<Case, OutputNote::TransparencyFlattened>) return 7;
            if constexpr (std::is_same_v<Case, OutputNote::BookmarksNotCarried>) return 8;
            if constexpr (std::is_same_v<Case, OutputNote::ColorsConvertedToSRGB>) return 9;
            if constexpr (std::is_same_v<Case, OutputNote::MetadataNotCarried>) return 10;
            return 11;
        },
        note.value);
}

}  // namespace

std::string wholeSizeText(std::int64_t bytes) {
    std::string text = ByteText::format(bytes);
    // Only the first space is replaced, which covers the gap between number and unit. A text
    // without a space is returned as it is.
    if (const std::size_t space = text.find(' '); space != std::string::npos) text.replace(space, 1, "\u00A0");
    return text;
}

std::string trimmingWhiteSpace(std::string_view text) {
    // The offsets below count UTF-16 units, but the loops step by whole code points with
    // moveIndex32, so a surrogate pair is never split.
    const icu::UnicodeString unicodeText = unicode::fromUtf8(text);
    int32_t begin = 0;
    int32_t end = unicodeText.length();
    while (begin < end && unicode::isWhiteSpace(unicodeText.char32At(begin))) {
        begin = unicodeText.moveIndex32(begin, 1);
    }
    // Stopping at begin matters for text that is all white space: the first loop has then moved
    // begin to the end, and the result is empty.
    while (end > begin) {
        const int32_t previous = unicodeText.moveIndex32(end, -1);
        if (!unicode::isWhiteSpace(unicodeText.char32At(previous))) break;
        end = previous;
    }
    // The temporary substring refers to unicodeText's buffer instead of copying it, so it must be
    // converted before unicodeText goes away.
    return unicode::toUtf8(unicodeText.tempSubStringBetween(begin, end));
}

std::string toolText(const OutputNote& note, const OutputFile* carrier) {
    // The chain is if constexpr because the visitor is compiled once per kind of note, and
    // value.bytes has to compile only for the kind that reaches it.
    return std::visit(
        [carrier](const auto& value) -> std::string {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, OutputNote::TargetNotReached>) {
                // A null carrier is allowed and gets the "possible" wording, as does an output
                // that isn't a PDF.
                const bool isPDF = carrier && carrier->type == FileFormat::pdf;
                return texts::format(isPDF ? "Smallest readable:\u00A0{size}" : "Smallest possible:\u00A0{size}",
                                     {{"size", wholeSizeText(value.bytes)}});
            } else if constexpr (std::is_same_v<Case, OutputNote::CouldNotCompress>) {
                return std::string(toolTexts::couldNotMakePDFSmaller);
            } else if constexpr (std::is_same_v<Case, OutputNote::BelowReadableQuality>) {
                return "Below readable quality";
            } else if constexpr (std::is_same_v<Case, OutputNote::PagesBecameImages>) {
                return "Pages became pictures";
            } else if constexpr (std::is_same_v<Case, OutputNote::ReducedDimensions>) {
                return "Smaller in pixels to fit";
            } else if constexpr (std::is_same_v<Case, OutputNote::ScaledUp>) {
                return "Made larger to reach the minimum";
            } else if constexpr (std::is_same_v<Case, OutputNote::FirstFrameOnly>) {
                return "First frame only";
            } else if constexpr (std::is_same_v<Case, OutputNote::TransparencyFlattened>) {
                return "Transparent areas filled in";
            } else if constexpr (std::is_same_v<Case, OutputNote::BookmarksNotCarried>) {
                return "Bookmarks not carried over";
            } else if constexpr (std::is_same_v<Case, OutputNote::ColorsConvertedToSRGB>) {
                return "Colours converted to sRGB";
            } else {
                return "Metadata not carried over";
            }
        },
        note.value);
}

std::vector<std::string> noteTexts(const std::vector<OutputFile>& outputs) {
    // The carrier pointer refers into the caller's outputs, which stay unchanged for the whole
    // call.
    struct Found {
        OutputNote note;
        const OutputFile* carrier;
    };
    std::vector<Found> found;
    for (const OutputFile& output : outputs) {
        for (const OutputNote& note : output.notes) {
            // Equal notes are merged across outputs, and the first output holding one stays its
            // carrier. That decides the wording: if a PDF and then a picture hold equal target
            // notes, the text says "readable".
            const bool seen = std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.note == note; });
            if (!seen) found.push_back({note, &output});
        }
    }
    // A stable sort keeps notes of equal rank in the order of the outputs they came from.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return rank(a.note) < rank(b.note); });
    std::vector<std::string> texts;
    texts.reserve(found.size());
    for (const Found& f : found) texts.push_back(toolText(f.note, f.carrier));
    return texts;
}

bool missesTarget(const std::vector<OutputFile>& outputs) {
    // The answer rests on the notes alone, with no sizes compared. No outputs, or outputs without
    // notes, give false.
    return std::any_of(outputs.begin(), outputs.end(), [](const OutputFile& output) {
        return std::any_of(output.notes.begin(), output.notes.end(),
                           [](const OutputNote& note) { return note.is<OutputNote::TargetNotReached>(); });
    });
}

std::string sizeChangeText(std::int64_t before, std::int64_t after) {
    // Both sizes become doubles before the subtraction, so the difference can't overflow a 64-bit
    // integer.
    const double change = std::abs(static_cast<double>(after) - static_cast<double>(before));
    // From 2,400,000 to 480,000 bytes the change is 1,920,000, a ratio of 0.8, so 80. From 1,000
    // to 1,004 it is 0.4, which rounds to 0 and drops the percentage. A before of zero or less
    // also gives 0, which avoids dividing by zero.
    const double percent = before <= 0 ? 0 : std::round(change / static_cast<double>(before) * 100.0);
    char digits[400];
    // Fixed notation with precision 0 writes plain digits without a point or exponent. to_chars
    // adds no terminating null, so the text's end is taken from written.ptr.
    const auto written = std::to_chars(digits, digits + sizeof digits, percent, std::chars_format::fixed, 0);
    // The percentage is a magnitude, so its sign comes from the pattern chosen here.
    const std::string_view pattern = percent < 1 || after == before ? "{before} \u2192\u00A0{after}"
                                     : after < before               ? "{before} \u2192\u00A0{after}, \u2212{percent}%"
                                                                    : "{before} \u2192\u00A0{after}, +{percent}%";
    return texts::format(pattern, {{"before", wholeSizeText(before)},
                                   {"after", wholeSizeText(after)},
                                   {"percent", std::string_view(digits, written.ptr)}});
}

std::optional<std::string> countText(std::int64_t ready, std::int64_t failed) {
    // With both counts above zero, only the ready files are counted as "files" and the failures
    // follow as a bare number.
    if (ready > 0 && failed == 0) return texts::format("{files} ready", {{"files", texts::fileCount(ready)}});
    if (ready > 0) {
        return texts::format("{files} ready, {failed} couldn't be made",
                             {{"files", texts::fileCount(ready)}, {"failed", std::to_string(failed)}});
    }
    if (failed > 0) return texts::format("{files} couldn't be made", {{"files", texts::fileCount(failed)}});
    return std::nullopt;
}

namespace batchTexts {

std::string working(std::int64_t settled, std::int64_t count) {
    return texts::format("Working \u00b7 {settled} of {count}",
                         {{"settled", std::to_string(settled)}, {"count", std::to_string(count)}});
}

std::string waitingForWriting(std::int64_t count, std::string_view name) {
    // The name is used only for a single file. Any other count, zero included, takes the plural
    // sentence and ignores it.
    if (count == 1) return texts::format("Waiting for \u201C{name}\u201D to be written", {{"name", name}});
    return texts::format("Waiting for {count} files to be written", {{"count", std::to_string(count)}});
}

std::string combined(std::int64_t made, bool isZip, std::int64_t bytes) {
    return texts::format(isZip ? "{files} in the ZIP \u00b7 {size}" : "{files} into one PDF \u00b7 {size}",
                         {{"files", texts::fileCount(made)}, {"size", wholeSizeText(bytes)}});
}

std::string ready(std::int64_t made, std::int64_t count, std::int64_t before, std::int64_t after) {
    // A before below 1 leaves out both sizes, even if after is positive. Equality is tested on the
    // byte counts, not on their worded sizes.
    const std::string_view pattern = before < 1        ? "{made} of {count} ready"
                                     : after == before ? "{made} of {count} ready \u00b7 {before}"
                                                       : "{made} of {count} ready \u00b7 {before} \u2192\u00A0{after}";
    return texts::format(pattern, {{"made", std::to_string(made)},
                                   {"count", std::to_string(count)},
                                   {"before", wholeSizeText(before)},
                                   {"after", wholeSizeText(after)}});
}

std::optional<std::string> saveSummary(std::int64_t saved, std::int64_t failed, std::int64_t skipped) {
    // The saved count goes in even when it is zero, so 0 saved and 2 failed reads "0 saved, 2
    // couldn't be made".
    std::vector<std::string> parts{texts::format("{count} saved", {{"count", std::to_string(saved)}})};
    if (failed > 0) {
        parts.push_back(texts::format("{count} couldn't be made", {{"count", std::to_string(failed)}}));
    }
    if (skipped > 0) {
        parts.push_back(texts::format("{count} skipped", {{"count", std::to_string(skipped)}}));
    }
    // A single part means that nothing failed and nothing was skipped.
    if (parts.size() == 1) return std::nullopt;
    constexpr std::string_view more = "{list}, {item}";
    // The same pattern is passed for both joins, so the last item also follows a comma instead of
    // an "and".
    return texts::list(parts, more, more);
}

}  // namespace batchTexts

}  // namespace vandrel
