#pragma once

// The personal texts of an XMP packet, for proving metadata gone.

#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// The texts of an XMP packet that may be personal: the trimmed character
// data of every element and every attribute value, except namespace
// declarations (names starting "xmlns") and values starting "http".
// Parsed with expat: no external entities, its entity-amplification guard
// on. A malformed packet gives the texts read before the fault.
std::vector<std::string> xmpTexts(std::string_view xml);

// The largest packet that is parsed; a larger one cannot be proved clean.
inline constexpr std::size_t xmpSizeLimit = 16 * 1024 * 1024;

}  // namespace vandrel
