#include "platform/process/session_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace vandrel {
namespace {

// One session's programs agree; another session of the user differs in its display at least; a
// program without a display (a plain terminal's) belongs to any session.
TEST(SessionIdentityTest, SessionsDifferOnlyWhereBothNameAPart) {
    struct Case {
        SessionIdentity running;
        SessionIdentity starting;
        bool same;
    };
    const Case cases[] = {
        {{":0", "", "/run/user/1000"}, {":0", "", "/run/user/1000"}, true},
        {{":0", "", "/run/user/1000"}, {":1", "", "/run/user/1000"}, false},
        {{":0", "wayland-0", "/run/user/1000"}, {":0", "wayland-1", "/run/user/1000"}, false},
        {{":0", "", "/run/user/1000"}, {":0", "", "/tmp/other-runtime"}, false},
        {{":0", "wayland-0", "/run/user/1000"}, {"", "", ""}, true},
        {{"", "", ""}, {":3", "", "/run/user/1000"}, true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.running.isSameAs(test.starting), test.same) << test.starting.encode();
        EXPECT_EQ(test.starting.isSameAs(test.running), test.same) << test.starting.encode();
    }
}

TEST(SessionIdentityTest, ADisplaysScreenNumberNamesTheSameDisplay) {
    const char* before = std::getenv("DISPLAY");
    const std::string kept = before != nullptr ? before : "";
    const std::pair<const char*, const char*> cases[] = {{":7.0", ":7"},
                                                         {":7", ":7"},
                                                         {"localhost:10.0", "localhost:10"},
                                                         {"host.example:1", "host.example:1"}};
    for (const auto& [display, named] : cases) {
        ::setenv("DISPLAY", display, 1);
        EXPECT_EQ(SessionIdentity::ofThisProcess().display, named) << display;
    }
    if (before != nullptr) ::setenv("DISPLAY", kept.c_str(), 1);
    else ::unsetenv("DISPLAY");
}

TEST(SessionIdentityTest, ReadsBackWhatItWroteAndTakesLessFromAnOlderCopy) {
    const SessionIdentity session{":2", "wayland-1", "/run/user/1000"};
    EXPECT_EQ(SessionIdentity::decode(session.encode()), session);
    EXPECT_EQ(SessionIdentity::decode(""), SessionIdentity{});
    EXPECT_EQ(SessionIdentity::decode(":2\n"), (SessionIdentity{":2", "", ""}));
}

}  // namespace
}  // namespace vandrel
