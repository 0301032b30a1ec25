#pragma once

// File types named in one line of page text: 'JPG or PNG', 'Accepted formats: .pdf, .docx',
// 'PNG, JPG only', 'Images only'. A type word in running text ('we convert PDF to Word') is
// not a rule, so a list counts only beside an introducing or trailing word, or alone.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <unicode/unistr.h>

#include "core/file_format.h"

namespace vandrel::FormatText {

struct Found {
    std::set<FileFormat> formats;
    // Other file types, lower case without a dot: "doc", "docx", "zip", ...
    std::set<std::string> otherExtensions;

    friend bool operator==(const Found&, const Found&) = default;
};

// Absent when the line names no file type as a rule.
std::optional<Found> find(const icu::UnicodeString& line);

}  // namespace vandrel::FormatText

template <>
struct std::hash<vandrel::FormatText::Found> {
    std::size_t operator()(const vandrel::FormatText::Found& found) const;
};
