/*
 * Turns the text of an accept attribute into the formats and other extensions it names, or into no
 * list when it sets no usable limit. acceptList cuts the text to a bounded length, splits it into
 * entries, reduces each to a bare lower-case value and lets readEntry add what that value names.
 * The lower-casing has to come first, because the tables and comparisons in readEntry hold
 * lower-case text and match exactly.
 */
#include "rules/accept_list.h"

#include <unordered_map>
#include <vector>

#include <unicode/unistr.h>

#include "core/enum_cases.h"
#include "core/file_name.h"
#include "core/hashing.h"
#include "rules/unicode_text.h"

namespace vandrel {

namespace {

// Both limits bound the work on hostile or very long attributes.
constexpr int32_t acceptCharacterLimit = 10000;
constexpr std::size_t acceptEntryLimit = 200;
// Counted without the leading dot; an entry with a longer extension is not understood.
constexpr int32_t extensionCharacterLimit = 12;

const std::unordered_map<std::string_view, FileFormat>& mimeFormats() {
    static const std::unordered_map<std::string_view, FileFormat> table{
        {"image/jpeg", FileFormat::jpeg},     {"image/jpg", FileFormat::jpeg},     {"image/pjpeg", FileFormat::jpeg},
        {"image/png", FileFormat::png},       {"image/x-png", FileFormat::png},    {"image/heic", FileFormat::heic},
        {"image/heif", FileFormat::heic},     {"image/tiff", FileFormat::tiff},    {"image/webp", FileFormat::webp},
        {"application/pdf", FileFormat::pdf}, {"image/gif", FileFormat::gif},      {"image/avif", FileFormat::avif},
        {"image/bmp", FileFormat::bmp},       {"image/x-ms-bmp", FileFormat::bmp},
    };
    return table;
}

// Consulted only for types mimeFormats lacks. The extensions carry no dot, the form in which
// readEntry stores those written as ".ext".
const std::unordered_map<std::string_view, std::string_view>& mimeExtensions() {
    static const std::unordered_map<std::string_view, std::string_view> table{
        {"application/msword", "doc"},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
        {"application/vnd.ms-excel", "xls"},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
        {"application/vnd.ms-powerpoint", "ppt"},
        {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
        {"application/rtf", "rtf"},
        {"text/rtf", "rtf"},
        {"application/vnd.oasis.opendocument.text", "odt"},
        {"text/plain", "txt"},
        {"text/csv", "csv"},
        {"application/zip", "zip"},
        {"application/x-zip-compressed", "zip"},
        {"image/svg+xml", "svg"},
        {"image/x-icon", "ico"},
        {"image/vnd.microsoft.icon", "ico"},
    };
    return table;
}

// White space splits even inside an entry: "image/png; q=1" gives "image/png;" and "q=1", and the
// second is later not understood.
bool isSeparator(UChar32 c) { return c == u',' || unicode::isWhiteSpace(c); }

// Entries split at ',' and white space, empty ones dropped, no more than the limit.
std::vector<icu::UnicodeString> entries(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> found;
    int32_t start = 0;
    int32_t index = 0;
    const int32_t length = text.length();
    // The pass at index == length stores the last entry, which has no separator after it: for
    // "a,b" that is "b", at index 3. Text after the entry limit is ignored.
    while (index <= length && found.size() < acceptEntryLimit) {
        const bool atEnd = index == length;
        const UChar32 c = atEnd ? 0 : text.char32At(index);
        if (atEnd || isSeparator(c)) {
            if (index > start) {
                found.emplace_back(text, start, index - start);
            }
            if (atEnd) {
                break;
            }
            // Moves by a whole code point, so a surrogate pair is never split.
            index = text.moveIndex32(index, 1);
            start = index;
        } else {
            index = text.moveIndex32(index, 1);
        }
    }
    return found;
}

// The first non-empty piece before any ';' parameters, lower-cased.
std::string valueOf(const icu::UnicodeString& entry) {
    int32_t start = 0;
    while (start < entry.length()) {
        int32_t end = entry.indexOf(u';', start);
        if (end < 0) {
            end = entry.length();
        }
        if (end > start) {
            return unicode::toUtf8(unicode::lowercased(icu::UnicodeString(entry, start, end - start)));
        }
        // An empty piece is skipped: ";;image/png;q=1" gives "image/png". An entry of semicolons
        // alone ends as an empty string, which readEntry does not understand.
        start = end + 1;
    }
    return {};
}

void addImageFormats(AcceptList& list) {
    for (const FileFormat format : allCases<FileFormat>()) {
        if (isImage(format)) {
            list.formats.insert(format);
        }
    }
}

// Adds what one entry names; false when the entry is not understood.
bool readEntry(const std::string& value, AcceptList& list) {
    // Has to come before the test for '/': there the wildcard would count as understood but add
    // nothing.
    if (value == "image/*") {
        addImageFormats(list);
        return true;
    }
    if (value.starts_with('.')) {
        const std::string extension = value.substr(1);
        if (extension.empty() ||
            unicode::hasMoreCharactersThan(unicode::fromUtf8(extension), extensionCharacterLimit)) {
            return false;
        }
        if (const std::optional<FileFormat> format = formatForExtension(extension)) {
            list.formats.insert(*format);
        } else {
            list.otherExtensions.insert(extension);
        }
        return true;
    }
    if (value.find('/') != std::string::npos) {
        // The tables go before the general image case, so "image/svg+xml" gives the extension
        // "svg" and not otherImage, while an image type in neither table, such as "image/jxl",
        // gives otherImage.
        if (const auto format = mimeFormats().find(value); format != mimeFormats().end()) {
            list.formats.insert(format->second);
        } else if (const auto extension = mimeExtensions().find(value); extension != mimeExtensions().end()) {
            list.otherExtensions.insert(std::string(extension->second));
        } else if (value.starts_with("image/") && !value.ends_with("/*")) {
            list.formats.insert(FileFormat::otherImage);
        }
        // A type that adds nothing still counts as understood: "video/mp4" alone gives an empty
        // list, not an absent one.
        return true;
    }
    return false;
}

}  // namespace

std::optional<AcceptList> acceptList(const std::optional<std::string>& accept) {
    if (!accept) {
        return std::nullopt;
    }
    const icu::UnicodeString text = unicode::characterPrefixFromUtf8(*accept, acceptCharacterLimit).text;
    AcceptList list;
    bool understood = false;
    for (const icu::UnicodeString& entry : entries(text)) {
        const std::string value = valueOf(entry);
        if (value == "*/*") {
            return std::nullopt;
        }
        // readEntry stands on the left so that it runs for each entry; after the "||" it would be
        // skipped once one entry was understood.
        understood = readEntry(value, list) || understood;
    }
    // Reached with nothing understood for an empty text too. One understood entry is enough for a
    // list, and the others are dropped: ".png,foo" keeps just what ".png" names.
    if (!understood) {
        return std::nullopt;
    }
    return list;
}

}  // namespace vandrel

std::size_t std::hash<vandrel::AcceptList>::operator()(const vandrel::AcceptList& list) const {
    std::size_t seed = 0;
    for (const vandrel::FileFormat format : list.formats) {
        vandrel::hashCombine(seed, static_cast<std::size_t>(format));
    }
    // The count marks where the formats end and the extensions begin.
    vandrel::hashCombine(seed, list.formats.size());
    for (const std::string& extension : list.otherExtensions) {
        vandrel::hashCombine(seed, std::hash<std::string>{}(extension));
    }
    return seed;
}
