/*
 * Turns a file's facts and a result's notes into the order and texts that a file card shows.
 * Sorting takes its key from the rank function alone, so the order is changed there and nowhere
 * else. The meta line joins up to three parts, and a part with nothing to say comes back as an
 * empty string and is skipped.
 */
#include "bar/model/bar_display_rules.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "bar/model/bar_view_model_texts.h"
#include "core/file_name.h"
#include "engines/safe_filename.h"
#include "platform/texts/text_format.h"
#include "rules/byte_text.h"

namespace vandrel {
namespace {

constexpr std::string_view separator = " \u00B7 ";  // space, middle dot, space

// The longest 64-bit value takes 20 characters with its sign, so the buffer always suffices and
// the error code needs no check.
std::string decimal(std::int64_t value) {
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return std::string(digits.data(), end);
}

std::string thirdPart(const FileFacts& facts) {
    // A PDF without a page count falls through to its dimensions, if it has them.
    if (facts.format == FileFormat::pdf && facts.pages) {
        return texts::plural(*facts.pages, barTexts::onePage, barTexts::pages);
    }
    if (facts.dimensions) {
        return texts::format(barTexts::pixelSize, {{"width", decimal(facts.dimensions->width)},
                                                   {"height", decimal(facts.dimensions->height)}});
    }
    return {};
}

}  // namespace

int displayRank(const OutputNote& note) {
    if (note.is<OutputNote::TargetNotReached>()) return 0;
    if (note.is<OutputNote::CouldNotCompress>()) return 1;
    if (note.is<OutputNote::BelowReadableQuality>()) return 2;
    if (note.is<OutputNote::PagesBecameImages>()) return 3;
    if (note.is<OutputNote::ReducedDimensions>()) return 4;
    if (note.is<OutputNote::ScaledUp>()) return 5;
    if (note.is<OutputNote::FirstFrameOnly>()) return 6;
    if (note.is<OutputNote::TransparencyFlattened>()) return 7;
    if (note.is<OutputNote::BookmarksNotCarried>()) return 8;
    if (note.is<OutputNote::ColorsConvertedToSRGB>()) return 9;
    // Reached by whatever case is not tested above, so a newly added one sorts last until it gets
    // a rank.
    return 10;  // metadataNotCarried
}

std::vector<OutputNote> inDisplayOrder(std::vector<OutputNote> notes) {
    std::stable_sort(notes.begin(), notes.end(),
                     [](const OutputNote& a, const OutputNote& b) { return displayRank(a) < displayRank(b); });
    return notes;
}

std::string factsMeta(const FileFacts& facts, const std::filesystem::path& file) {
    const std::string label = facts.format ? std::string(displayName(*facts.format))
                                           : uppercasedASCII(pathExtension(file.filename().native()));
    std::string line;
    for (const std::string& part : {label, ByteText::format(facts.bytes), thirdPart(facts)}) {
        if (part.empty()) continue;
        // Waits for text in the line, so a dropped first part leaves no leading separator.
        if (!line.empty()) line += separator;
        line += part;
    }
    return line;
}

std::string bundleName(const std::vector<std::filesystem::path>& selection, bool safe) {
    std::string stem = selection.empty() ? std::string("files")
                                         : std::string(deletingPathExtension(selection.front().filename().native()));
    // Cleaned before the suffix is added, so the ending stays exactly as written below.
    if (safe) stem = SafeFilename::make(stem);
    return stem + "-bundle.zip";
}

}  // namespace vandrel
