#include "rules/file_view.h"

#include <algorithm>
#include <optional>

#include "rules/accept_list.h"
#include "rules/letter_case.h"
#include "rules/rule_texts.h"

namespace vandrel {
namespace {

// The format a file of this (lower-case) extension is taken to be.
std::optional<FileFormat> formatOf(const std::string& extension, const ContentTypes& types) {
    if (extension.empty()) return std::nullopt;
    // The same extension table the accept list is read with.
    if (auto format = formatForExtension(extension)) return format;
    if (types.namesImage(extension)) return FileFormat::otherImage;
    return std::nullopt;
}

bool isAccepted(const UploadRules& rules, const std::string& extension, std::optional<FileFormat> format) {
    if (rules.formats.is<FormatRule::Any>()) return true;
    if (format && rules.formats.allows(*format)) return true;
    return !extension.empty() && rules.otherExtensions.contains(extension);
}

// Pictures can be converted into any convert target, or placed in a PDF.
bool takesAConvertedPicture(const FormatRule& formats) {
    const auto& targets = convertTargets();
    return formats.allows(FileFormat::pdf) ||
           std::any_of(targets.begin(), targets.end(), [&](FileFormat target) { return formats.allows(target); });
}

}  // namespace

std::string_view rawValue(FileView view) {
    switch (view) {
        case FileView::accepted: return "accepted";
        case FileView::fixable: return "fixable";
        case FileView::all: return "all";
    }
    return {};
}

std::string_view title(FileView view) {
    switch (view) {
        case FileView::accepted: return ruleTexts::acceptedFiles;
        case FileView::fixable: return ruleTexts::fixableFiles;
        case FileView::all: return ruleTexts::allFiles;
    }
    return {};
}

std::vector<FileView> FileViewFilter::views() const {
    if (rules.formats.is<FormatRule::Any>()) return {};
    return {allCases<FileView>().begin(), allCases<FileView>().end()};
}

bool FileViewFilter::allows(std::string_view extension, FileView view, const ContentTypes& types) const {
    if (view == FileView::all) return true;
    const std::string lower = letter_case::lowercased(extension);
    const auto format = formatOf(lower, types);
    if (isAccepted(rules, lower, format)) return true;
    if (view == FileView::accepted) return false;
    // Any file at all can go into a ZIP.
    if (rules.otherExtensions.contains("zip")) return true;
    if (!format || !isImage(*format)) return false;
    return takesAConvertedPicture(rules.formats);
}

}  // namespace vandrel
