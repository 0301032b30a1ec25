#pragma once

// File names any upload form accepts.

#include <string>
#include <string_view>

namespace vandrel::SafeFilename {

// The form of a base name (no extension) that any upload form accepts: Latin
// letters in lower case, digits and single hyphens, at most 80 characters,
// never empty ("file" stands in for a name with nothing left).
std::string make(std::string_view baseName);

}  // namespace vandrel::SafeFilename
