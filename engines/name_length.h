#pragma once

// Cutting a file name to the length limit without breaking a character: every
// engine shortens names here, so a cut never leaves half an accented letter,
// an emoji without its modifier or invalid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace vandrel {

// The longest run of whole visible characters (grapheme clusters) from the
// start of UTF-8 `text` that fits in `maxBytes` bytes; the text itself when
// it fits already.
std::string cutToWholeCharacters(std::string_view text, std::size_t maxBytes);

}  // namespace vandrel
