/*
 * Checks Base64 encoding against known pairs, decodes the same pairs back, and expects nullopt for
 * text that breaks the strict form.
 */
#include "platform/base64/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrel {
namespace {

struct Case {
    // A std::string with its own length, because one case holds a zero byte.
    std::string bytes;
    const char* encoded;
};

const Case cases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xFF\xFE\x00", 3), "//4A"},
    {std::string("\xFB\xFF", 2), "+/8="},
};

TEST(Base64, EncodesWithPaddingAndNoLineBreaks) {
    // Shared by all cases, so an encoder that appended instead of replacing would fail.
    std::string out;
    for (const Case& c : cases) {
        encodeBase64(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), out);
        EXPECT_EQ(out, c.encoded);
    }
}

TEST(Base64, DecodesWhatItEncodes) {
    for (const Case& c : cases) EXPECT_EQ(decodeBase64(c.encoded), c.bytes) << c.encoded;
}

TEST(Base64, RefusesTextThatIsNotStrictBase64) {
    for (const char* text : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm 9", "Zg==Zg==", "Zm-v", "=Zm9", "Zm=v"}) {
        EXPECT_EQ(decodeBase64(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace vandrel
