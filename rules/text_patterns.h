#pragma once

// What the page-text readers share: numbers as pages write them, the role of a number
// (a maximum, a minimum or neither) from the words around it, and the filler test that
// tells a bare list or size from running text.

#include <optional>
#include <string_view>

#include <unicode/unistr.h>

#include "rules/pattern.h"

namespace vandrel {

namespace patterns {

// One capture group: '1,500', '1,5', '12,345.6', '5'.
inline constexpr std::string_view numberPattern = R"((\d{1,3}(?:,\d{3})+(?:\.\d+)?|\d+(?:[.,]\d+)?))";

// One capture group: a byte unit word. The look-ahead only skips positions where no unit
// word can start ('k', 'm' or 'g' in any case); it spares the engine trying each
// case-insensitive word after every digit and changes no match.
inline constexpr std::string_view byteUnitPattern =
    R"(((?=[kmg])(?:kilobytes?|megabytes?|gigabytes?|kbytes|mbytes|gbytes|kib|mib|gib|kb|mb|gb)))";

// Words that make a number a suggestion rather than a rule ('Recommended 2 MB').
const Pattern& recommendationBefore();
// A file-type word standing on its own ('.pdf', 'JPG', not 'myJPEG' or 'docs.pdf').
const Pattern& formatWord();
// A number with a byte unit; groups: 1 number, 2 unit.
const Pattern& singleSize();

}  // namespace patterns

// A positive finite number, with ',' read as thousands separators when every group after
// the first has three digits and as a decimal comma otherwise. Locale-free.
std::optional<double> parseNumber(const icu::UnicodeString& text);

enum class SizeRole { maximum, minimum, neither };

// The role of the number at `range` in `text`, from the normalised words around it.
SizeRole sizeRole(const icu::UnicodeString& text, Pattern::Range range);
// The same from context windows already built for the match.
SizeRole sizeRole(const Pattern::Context& context);

// True when the text holds nothing but sizes, filler words, format names and non-letters.
bool isFillerOnly(const icu::UnicodeString& text);

}  // namespace vandrel
