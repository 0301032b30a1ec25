#include "engines/name_length.h"

#include <gtest/gtest.h>

#include <string>

namespace vandrel {
namespace {

TEST(NameLength, CutsByWholeVisibleCharacters) {
    const std::string e = "e\xCC\x81";  // e and a combining acute accent: one character, three bytes
    const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up with a skin tone: eight bytes
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::string cut;
    } cases[] = {
        {"photo", 10, "photo"},       {"photo", 3, "pho"},
        {"ab" + e, 4, "ab"},          {"ab" + e, 5, "ab" + e},
        {"a" + thumbs, 5, "a"},       {"a" + thumbs, 9, "a" + thumbs},
        {"\xC3\xA9t\xC3\xA9", 1, ""}, {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutToWholeCharacters(c.text, c.maxBytes), c.cut) << c.text << " " << c.maxBytes;
}

}  // namespace
}  // namespace vandrel
