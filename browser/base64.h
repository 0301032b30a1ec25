#pragma once

#include <cstddef>
#include <string>

namespace vandrel {

// Standard base64 with padding and no line breaks, written over `out` (which keeps
// its capacity, so a delivery encodes every chunk into one buffer).
void encodeBase64(const unsigned char* data, std::size_t size, std::string& out);

inline std::size_t base64Length(std::size_t size) { return (size + 2) / 3 * 4; }

}  // namespace vandrel
