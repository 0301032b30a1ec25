/*
 * Converts between bytes and base64 text. Encoding sizes the output once, then turns each three
 * input bytes into four characters by two look-ups in a table built at compile time, and finishes
 * a remainder of one or two bytes by hand. Decoding works per character, four at a time, and gives
 * up at the first one outside the alphabet.
 */
#include "platform/base64/base64.h"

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
            // The high six bits choose the first character and the low six the second: 1238 is 19
            // * 64 + 22, so its pair is "TW".
            pairs[i * 2] = alphabet[i >> 6];
            pairs[i * 2 + 1] = alphabet[i & 63];
        }
    }
};

constexpr PairTable table;

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void encodeBase64(const unsigned char* data, std::size_t size, std::string& out) {
    out.resize(base64Length(size));
    char* cursor = out.data();
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        unsigned bits = (unsigned{data[i]} << 16) | (unsigned{data[i + 1]} << 8) | data[i + 2];
        // The bytes of "Man" make 0x4D616E; the upper 12 bits, 0x4D6 (1238), give "TW" and the
        // lower 12 give "Fu".
        std::memcpy(cursor, &table.pairs[(bits >> 12) * 2], 2);
        std::memcpy(cursor + 2, &table.pairs[(bits & 0xFFF) * 2], 2);
        cursor += 4;
    }
    std::size_t left = size - i;
    if (left == 0) return;
    // A lone byte 0x4D becomes 0x4D0000, whose top two sextets are 19 and 16, so the output is
    // "TQ==".
    unsigned bits = unsigned{data[i]} << 16;
    if (left == 2) bits |= unsigned{data[i + 1]} << 8;
    cursor[0] = alphabet[(bits >> 18) & 63];
    cursor[1] = alphabet[(bits >> 12) & 63];
    cursor[2] = left == 2 ? alphabet[(bits >> 6) & 63] : '=';
    cursor[3] = '=';
}

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding shortens just the final group. An equals sign anywhere else reaches sextet(),
        // which returns -1, so "TQ==TQ==" is refused.
        const std::size_t digits = last ? 4 - padding : 4;
        unsigned bits = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const int value = j < digits ? sextet(text[i + j]) : 0;
            if (value < 0) return std::nullopt;
            bits = (bits << 6) | static_cast<unsigned>(value);
        }
        bytes.push_back(static_cast<char>(bits >> 16));
        if (digits > 2) bytes.push_back(static_cast<char>((bits >> 8) & 0xFF));
        if (digits > 3) bytes.push_back(static_cast<char>(bits & 0xFF));
    }
    return bytes;
}

}  // namespace vandrel
