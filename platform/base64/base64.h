#pragma once

// Base64 encoding and decoding.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// Standard base64 with padding and no line breaks, written over `out` (which keeps
// its capacity, so a delivery encodes every chunk into one buffer).
void encodeBase64(const unsigned char* data, std::size_t size, std::string& out);

inline std::size_t base64Length(std::size_t size) { return (size + 2) / 3 * 4; }

// The bytes of standard, padded base64 without line breaks or spaces; absent for
// any other text (a wrong length, a stray character, padding in the middle).
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace vandrel
