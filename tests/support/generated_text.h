#pragma once

// Text that tests build in bulk: a piece said many times, and data zlib-deflated.

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vandrel::testing {

inline std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// `data` in zlib's format at the best compression, as a FlateDecode stream or
// a PNG's IDAT holds it.
inline std::string deflated(std::string_view data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              static_cast<uLong>(data.size()), 9);
    out.resize(size);
    return out;
}

}  // namespace vandrel::testing
