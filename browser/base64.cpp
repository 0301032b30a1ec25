#include "browser/base64.h"

#include <array>
#include <cstring>

namespace vandrel {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 input bits: halves the table look-ups of the
// per-sextet loop, which matters when a delivery streams hundreds of megabytes.
struct PairTable {
    std::array<char, 4096 * 2> pairs{};
    constexpr PairTable() {
        for (int i = 0; i < 4096; ++i) {
            pairs[i * 2] = alphabet[i >> 6];
            pairs[i * 2 + 1] = alphabet[i & 63];
        }
    }
};

constexpr PairTable table;

}  // namespace

void encodeBase64(const unsigned char* data, std::size_t size, std::string& out) {
    out.resize(base64Length(size));
    char* cursor = out.data();
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned bits = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        std::memcpy(cursor, &table.pairs[(bits >> 12) * 2], 2);
        std::memcpy(cursor + 2, &table.pairs[(bits & 0xFFF) * 2], 2);
        cursor += 4;
    }
    std::size_t left = size - i;
    if (left == 0) return;
    unsigned bits = unsigned{data[i]} << 16;
    if (left == 2) bits |= unsigned{data[i + 1]} << 8;
    cursor[0] = alphabet[(bits >> 18) & 63];
    cursor[1] = alphabet[(bits >> 12) & 63];
    cursor[2] = left == 2 ? alphabet[(bits >> 6) & 63] : '=';
    cursor[3] = '=';
}

}  // namespace vandrel
