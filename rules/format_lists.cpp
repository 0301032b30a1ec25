/*
 * Collects the file types that one line of page text names as a rule. Two routes fill the same
 * Found: an images-only phrase adds the image formats, and each run of type words adds its members
 * once listCounts accepts the surroundings. One line can use both routes, and the sets absorb the
 * duplicates. The patterns are function-local statics, so each is compiled on first use and then
 * shared.
 */
#include "rules/format_lists.h"

#include <string_view>
#include <unordered_map>

#include "core/enum_cases.h"
#include "core/file_name.h"
#include "core/hashing.h"
#include "rules/pattern.h"
#include "rules/text_patterns.h"
#include "rules/unicode_text.h"

namespace vandrel::FormatText {

namespace {

// Takes the phrase in either order, "only photos" or "photo files only", anywhere in the line.
const Pattern& imagesOnly() {
    static const Pattern pattern(
        R"(\b(?:only\s+(?:images?|photos?|pictures?)(?:\s+files?)?|(?:images?|photos?|pictures?)(?:\s+files?)?\s+only)\b)");
    return pattern;
}

// One type word, then any number of further words joined by ',', '/', '|', '&' or ';'
// (optionally with 'or' or 'and'), by 'or', 'and' or 'and/or', or by white space before a
// dotted word ('.jpg .png').
const Pattern& list() {
    static const Pattern pattern(
        R"((?<![\p{L}\p{N}])\.?(?:jpe?g|jpe|png|pdf|webp|heic|heif|tiff?|gif|bmp|avif|docx?|xlsx?|pptx?|txt|csv|zip|rtf|odt)(?![\p{L}\p{N}])(?:(?:\s*[,/|&;]\s*(?:(?:or|and)\s+)?|\s+(?:or|and|and/or)\s+|\s+(?=\.))\.?(?:jpe?g|jpe|png|pdf|webp|heic|heif|tiff?|gif|bmp|avif|docx?|xlsx?|pptx?|txt|csv|zip|rtf|odt)(?![\p{L}\p{N}]))*)");
    return pattern;
}

// Runs on the normalised text before a list, where punctuation has become spaces and runs of
// spaces are one. "Accepted formats: " therefore arrives as "accepted formats ", which is why
// single spaces are enough here. The `$` ties the phrase to the start of the list.
const Pattern& introductionBefore() {
    static const Pattern pattern(
        R"(\b(?:only|allowed|accepted|supported|accepts?|allows?|supports?|valid|required|acceptable|permitted|formats?|types?|extensions?)(?: (?:file|files|formats?|types?|extensions?|are|is|include|includes))* ?$)");
    return pattern;
}

// The `^` demands that the word follow the list directly: "PNG, JPG only" counts through " only",
// while a later "only" does not.
const Pattern& trailingWordAfter() {
    static const Pattern pattern(
        R"(^ ?(?:only|formats?|files?|images?|photos?|pictures?|documents?|types?|extensions?|allowed|accepted|supported|required|permitted)\b)");
    return pattern;
}

// Sorts one matched word into `found`: ".JPG" is looked up as "jpg", and a word without a
// FileFormat is kept as a bare extension.
void addWord(const icu::UnicodeString& matched, Found& found) {
    std::string word = unicode::toUtf8(unicode::lowercased(matched));
    const std::size_t first = word.find_first_not_of('.');
    if (first == std::string::npos) {
        return;
    }
    // `first` exists, so find_last_not_of cannot fail here.
    word = word.substr(first, word.find_last_not_of('.') - first + 1);
    if (const auto format = formatForExtension(word)) {
        found.formats.insert(*format);
    } else {
        found.otherExtensions.insert(std::move(word));
    }
}

bool listCounts(const icu::UnicodeString& line, Pattern::Range range) {
    const Pattern::Context context = Pattern::context(line, range);
    if (introductionBefore().matches(context.before) || trailingWordAfter().matches(context.after)) {
        return true;
    }
    // The list is cut out and a space put in its place, so that the words on either side do not
    // fuse into one before the filler test.
    icu::UnicodeString rest(line, 0, range.begin);
    rest.append(u' ').append(line, range.end, line.length() - range.end);
    return isFillerOnly(rest);
}

}  // namespace

std::optional<Found> find(const icu::UnicodeString& line) {
    Found found;
    if (imagesOnly().matches(line)) {
        for (const FileFormat format : allCases<FileFormat>()) {
            if (isImage(format)) {
                found.formats.insert(format);
            }
        }
    }
    for (const Pattern::Match& match : list().allMatches(line)) {
        if (!listCounts(line, match.range)) {
            continue;
        }
        const icu::UnicodeString listText(line, match.range.begin, match.range.end - match.range.begin);
        for (const Pattern::Match& word : patterns::formatWord().allMatches(listText)) {
            // Group 0 is present in these results, because Pattern::search drops a match whose
            // ends fall inside a character.
            addWord(*word.group(0), found);
        }
    }
    // An empty Found must not get out: without an accept list, the rule parser would turn it into
    // a rule that allows no format.
    if (found.formats.empty() && found.otherExtensions.empty()) {
        return std::nullopt;
    }
    return found;
}

}  // namespace vandrel::FormatText

std::size_t std::hash<vandrel::FormatText::Found>::operator()(const vandrel::FormatText::Found& found) const {
    std::size_t seed = 0;
    for (const vandrel::FileFormat format : found.formats) {
        vandrel::hashCombine(seed, static_cast<std::size_t>(format));
    }
    // The number of formats marks where the first set ends and the extensions begin. Both sets
    // iterate in sorted order, so equal values hash alike.
    vandrel::hashCombine(seed, found.formats.size());
    for (const std::string& extension : found.otherExtensions) {
        vandrel::hashCombine(seed, std::hash<std::string>{}(extension));
    }
    return seed;
}
