#pragma once

// Random UUIDs.

#include <string>
#include <string_view>

namespace vandrel {

// A random version-4 UUID in upper-case 8-4-4-4-12 text, from the kernel's
// random source.
std::string makeUUID();

// True for text in that exact form (upper-case hex digits, any version).
bool isUUIDText(std::string_view text);

}  // namespace vandrel
