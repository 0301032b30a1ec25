/*
 * Checks when two session identities count as the same session, how an identity is read from the
 * environment, and how it survives being written and read back. An identity has three parts, and
 * isSameAs compares them one by one, first bringing different spellings of a display or folder
 * together. The tests built on ofThisProcess change DISPLAY or XDG_RUNTIME_DIR of the test process
 * itself, so each change has to be in place before the identity is read.
 */
#include "platform/process/session_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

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
    // An empty part matches any value, so the two cases with a wholly empty identity are the same
    // session. Where both sides name a part, one difference is enough: the third case differs only
    // in wayland-0 against wayland-1.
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
        // The answer must not depend on which program was running first.
        EXPECT_EQ(test.starting.isSameAs(test.running), test.same) << test.starting.encode();
    }
}

TEST(SessionIdentityTest, ADisplaysScreenNumberNamesTheSameDisplay) {
    const char* before = std::getenv("DISPLAY");
    // Copied before the loop, because setenv may invalidate the pointer from getenv.
    const std::string kept = before != nullptr ? before : "";
    // The screen number after the dot goes, and so does a unix prefix: unix/:7.2 becomes :7. A
    // host name stays, since it names another server: localhost:10.0 becomes localhost:10.
    const std::pair<const char*, const char*> cases[] = {{":7.0", ":7"},
                                                         {":7", ":7"},
                                                         {"unix:7", ":7"},
                                                         {"unix/:7.2", ":7"},
                                                         {"localhost:10.0", "localhost:10"},
                                                         {"host.example:1", "host.example:1"}};
    for (const auto& [display, named] : cases) {
        ::setenv("DISPLAY", display, 1);
        EXPECT_EQ(SessionIdentity::ofThisProcess().display, named) << display;
    }
    // A variable that was unset is removed again, because an empty DISPLAY is not the same as
    // none.
    if (before != nullptr) ::setenv("DISPLAY", kept.c_str(), 1);
    else ::unsetenv("DISPLAY");
}

// One session written another way: the display by another name of its server, the runtime
// folder with a closing slash, or a folder inside it (a sandboxed browser's). As a copy
// from before wrote them, unresolved, and both ways round.
TEST(SessionIdentityTest, OneSessionWrittenAnotherWayIsStillThatSession) {
    struct Case {
        SessionIdentity running;
        SessionIdentity starting;
        bool same;
    };
    // Folders are compared by whole path components after resolving dots. /run/user/10000 starts
    // with the same characters as /run/user/1000 but is not inside it, and /run/user/1000/../1001
    // leads out of it. Of app and other neither holds the other, so they differ. unix:5x has no
    // valid display number and does not pass for :5.
    const Case cases[] = {
        {{":5", "", "/run/user/1000"}, {"unix:5", "", "/run/user/1000"}, true},
        {{":5", "", "/run/user/1000"}, {"unix/:5", "", "/run/user/1000"}, true},
        {{":5", "", "/run/user/1000"}, {":5.1", "", "/run/user/1000"}, true},
        {{"unix:5.0", "", "/run/user/1000"}, {":5", "", "/run/user/1000"}, true},
        {{"localhost:10", "", "/run/user/1000"}, {"localhost:10.0", "", "/run/user/1000"}, true},
        {{":5", "", "/run/user/1000"}, {":5", "", "/run/user/1000/"}, true},
        {{":5", "", "/run/user/1000"}, {":5", "", "/run/user/1000/./"}, true},
        {{":5", "", "/run/user/1000"}, {":5", "", "/run/user/1000/app/org.example.Browser"}, true},
        {{":5", "", "/run/user/1000/"}, {":5", "", "/run/user/1000/app/org.example.Browser/"}, true},
        // Another server, or a folder beside the session's, is another session.
        {{":5", "", "/run/user/1000"}, {"unix:6", "", "/run/user/1000"}, false},
        {{":5", "", "/run/user/1000"}, {"localhost:5", "", "/run/user/1000"}, false},
        {{":5", "", "/run/user/1000"}, {"host.example:5", "", "/run/user/1000"}, false},
        {{":5", "", "/run/user/1000"}, {"unix:5x", "", "/run/user/1000"}, false},
        {{":5", "", "/run/user/1000"}, {":5", "", "/run/user/10000"}, false},
        {{":5", "", "/run/user/1000"}, {":5", "", "/run/user/1000/../1001"}, false},
        {{":5", "", "/run/user/1000/app"}, {":5", "", "/run/user/1000/other"}, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.running.isSameAs(test.starting), test.same) << test.running.encode() << "against\n"
                                                                   << test.starting.encode();
        EXPECT_EQ(test.starting.isSameAs(test.running), test.same) << test.starting.encode() << "against\n"
                                                                   << test.running.encode();
    }
}

// A process's runtime folder is the folder itself, however its environment reaches it.
TEST(SessionIdentityTest, ARuntimeFolderIsReadAsTheFolderItIs) {
    testing::TempFolder root;
    // Made canonical because the temporary folder may itself be reached through a link, and the
    // expected value must be the resolved path.
    const std::filesystem::path folder = std::filesystem::canonical(root.path()) / "runtime";
    std::filesystem::create_directories(folder / "app" / "org.example.Browser");
    std::filesystem::create_directory_symlink(folder, root.path() / "link");
    const std::string spellings[] = {
        folder.string(),
        folder.string() + "/",
        folder.string() + "//",
        (root.path() / "link").string(),
        (root.path() / "link").string() + "/",
        (folder / "app" / "..").string(),
    };
    for (const std::string& spelling : spellings) {
        testing::ScopedVariable runtime("XDG_RUNTIME_DIR", spelling);
        EXPECT_EQ(SessionIdentity::ofThisProcess().runtimeFolder, folder.string()) << spelling;
    }
    // Held the same for both sides, so that only the runtime folder decides the results below.
    testing::ScopedVariable display("DISPLAY", ":5");
    // Read inside a lambda so that the variable's scope ends before the loop sets XDG_RUNTIME_DIR
    // to other values.
    const SessionIdentity running = [&] {
        testing::ScopedVariable runtime("XDG_RUNTIME_DIR", folder.string());
        return SessionIdentity::ofThisProcess();
    }();
    // Either folder may hold the other: the first two lie inside the running session's folder, the
    // third is its parent. The last is a sibling that was never created, and counts as another
    // session.
    const std::pair<std::filesystem::path, bool> starts[] = {
        {root.path() / "link" / "app" / "org.example.Browser", true},
        {folder / "app" / "org.example.Browser" / "", true},
        {root.path(), true},
        {root.path() / "elsewhere", false},
    };
    for (const auto& [start, same] : starts) {
        testing::ScopedVariable runtime("XDG_RUNTIME_DIR", start.string());
        EXPECT_EQ(running.isSameAs(SessionIdentity::ofThisProcess()), same) << start;
    }
}

TEST(SessionIdentityTest, ReadsBackWhatItWroteAndTakesLessFromAnOlderCopy) {
    const SessionIdentity session{":2", "wayland-1", "/run/user/1000"};
    EXPECT_EQ(SessionIdentity::decode(session.encode()), session);
    // Empty text gives an identity with every part empty, which matches any session.
    EXPECT_EQ(SessionIdentity::decode(""), SessionIdentity{});
    // A text with one line fills the display and leaves the other parts empty, so only the display
    // can tell such a session apart.
    EXPECT_EQ(SessionIdentity::decode(":2\n"), (SessionIdentity{":2", "", ""}));
}

}  // namespace
}  // namespace vandrel
