/*
 * Checks that generated identifiers have the version 4 text form and don't repeat, and that the
 * recogniser accepts that form in upper case only.
 */
#include "platform/uuid/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vandrel {
namespace {

TEST(UUID, MadeUUIDsAreVersion4InUpperCaseTextAndDoNotRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string id = makeUUID();
        // This stops the test on a malformed id, before the characters at 14 and 19 are read.
        ASSERT_TRUE(isUUIDText(id)) << id;
        // With groups of 8, 4, 4, 4 and 12 characters, the third group starts at 14 with the
        // version, and the fourth at 19 with the variant.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << id;
    }
}

TEST(UUID, RecognisesOnlyTheExactTextForm) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", false},
        {"0F8FAD5BD9CB469FA16570867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950EE", false},
        {"0F8FAD5B_D9CB-469F-A165-70867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165-7086772895GE", false},
        {"", false},
        {"../../etc/passwd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isUUIDText(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace vandrel
