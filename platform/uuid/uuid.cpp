/*
 * Turns sixteen bytes from the kernel into UUID text, and checks text for that same shape. The
 * version and variant bits must be set after the random fill, which would overwrite them, and
 * before the printing; the check looks at length, dashes and digits, not at those bits.
 */
#include "platform/uuid/uuid.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace vandrel {
namespace {

void fillRandom(std::array<uint8_t, 16>& bytes) {
    size_t filled = 0;
    while (filled < bytes.size()) {
        // May give fewer bytes than asked, so each pass asks only for the rest.
        ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            std::abort();  // no random source: a UUID must never repeat
        }
        filled += static_cast<size_t>(got);
    }
}

constexpr bool isDashPosition(size_t index) { return index == 8 || index == 13 || index == 18 || index == 23; }

}  // namespace

std::string makeUUID() {
    std::array<uint8_t, 16> bytes{};
    fillRandom(bytes);
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant

    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Counted in bytes, two digits each: the dash before byte 4 lands at text index 8, as
        // isDashPosition expects.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

bool isUUIDText(std::string_view text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (isDashPosition(i)) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

}  // namespace vandrel
