/*
 * Checks when the dialog route may run and which block is reported when it may not, from the
 * session's environment variables, the presence of X11 and the accessibility bus. The facts are
 * read either through a lookup function backed by a map or from the real environment of the
 * process. The last test covers the tray host, the one property here that changes during a session
 * and is announced to observers.
 */
#include "app/state/desktop_session.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "tests/support/scoped_variable.h"

namespace vandrel {
namespace {

// The lookup below is a plain function and cannot capture anything, so the environment of the
// current case is kept here.
std::map<std::string, std::string> variables;

// Answers as getenv does, with null for a missing name, which keeps unset apart from empty. The
// pointer reaches into the map and is valid only until the map is next assigned.
const char* variable(const char* name) {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
}

TEST(DesktopSession, TheDialogRouteRunsOnlyInAnX11SessionWithAnAccessibilityBus) {
    // The cases also fix the order of the checks: with Wayland, no X11 and no bus, the answer is
    // waylandSession, and a missing bus is reported only when X11 is there. An empty
    // WAYLAND_DISPLAY counts as unset.
    const struct {
        std::map<std::string, std::string> environment;
        bool hasX11;
        bool hasBus;
        DialogRouteBlock block;
    } cases[] = {
        {{{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, true, true, DialogRouteBlock::none},
        {{}, true, true, DialogRouteBlock::none},
        // GNOME on Debian: Qt runs through XWayland, yet other programs' windows are out of reach.
        {{{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, true, true, DialogRouteBlock::waylandSession},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true, true, DialogRouteBlock::waylandSession},
        {{{"WAYLAND_DISPLAY", ""}}, true, true, DialogRouteBlock::none},
        {{{"XDG_SESSION_TYPE", "tty"}}, false, true, DialogRouteBlock::noX11},
        {{}, true, false, DialogRouteBlock::noAccessibilityBus},
        {{{"XDG_SESSION_TYPE", "wayland"}}, false, false, DialogRouteBlock::waylandSession},
    };
    for (const auto& c : cases) {
        variables = c.environment;
        const DesktopSession session(SessionFacts::read(variable, c.hasX11, c.hasBus));
        EXPECT_EQ(session.routeBlock(), c.block) << c.environment.size() << c.hasX11 << c.hasBus;
        EXPECT_EQ(session.dialogRouteRuns(), c.block == DialogRouteBlock::none);
        // A reason exists exactly when there is a block, so none must give no text.
        EXPECT_EQ(dialogRouteBlockReason(c.block).has_value(), c.block != DialogRouteBlock::none);
    }
}

// The accessibility bus is asked only where the session allows the route otherwise: asking a
// missing bus can take its time-out, and its answer would change nothing.
TEST(DesktopSession, ThisProcessAsksTheAccessibilityBusOnlyWhereTheRouteCouldRun) {
    struct Case {
        const char* sessionType;
        bool hasX11;
        bool busAnswers;
        bool asked;
        DialogRouteBlock block;
    };
    const Case cases[] = {
        {"x11", true, true, true, DialogRouteBlock::none},
        {"x11", true, false, true, DialogRouteBlock::noAccessibilityBus},
        {"x11", false, true, false, DialogRouteBlock::noX11},
        {"wayland", true, true, false, DialogRouteBlock::waylandSession},
    };
    // Cleared for the whole test: if the tests were started from a Wayland desktop, its value
    // would turn the x11 cases into waylandSession.
    const testing::ScopedVariable noWaylandDisplay("WAYLAND_DISPLAY", std::nullopt);
    for (const Case& c : cases) {
        const testing::ScopedVariable sessionType("XDG_SESSION_TYPE", c.sessionType);
        // Set from inside the callback, which tells a bus that was not asked from one that was
        // asked and did not answer.
        bool asked = false;
        const SessionFacts facts = SessionFacts::ofThisProcess(c.hasX11, [&] {
            asked = true;
            return c.busAnswers;
        });
        EXPECT_EQ(asked, c.asked) << c.sessionType << c.hasX11;
        EXPECT_EQ(dialogRouteBlock(facts), c.block) << c.sessionType << c.hasX11;
    }
}

TEST(DesktopSession, EachBlockSaysWhyInOneLine) {
    for (DialogRouteBlock block :
         {DialogRouteBlock::waylandSession, DialogRouteBlock::noX11, DialogRouteBlock::noAccessibilityBus}) {
        // A missing reason becomes an empty one, so it fails the next check instead of being read
        // from an empty optional.
        const std::string_view reason = dialogRouteBlockReason(block).value_or("");
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(reason.find('\n'), std::string_view::npos);
    }
}

TEST(DesktopSession, ATrayHostThatComesOrGoesIsAnnouncedOnce) {
    DesktopSession session(SessionFacts{}, false);
    int announcements = 0;
    const Subscription subscription = session.observe([&](DesktopSession::Property property) {
        EXPECT_EQ(property, DesktopSession::Property::hasTrayHost);
        ++announcements;
    });
    // The session starts without a tray host, so this changes nothing. Of the two calls with true
    // below, only the first is a change.
    session.setHasTrayHost(false);
    EXPECT_EQ(announcements, 0);
    session.setHasTrayHost(true);
    session.setHasTrayHost(true);
    EXPECT_EQ(announcements, 1);
    EXPECT_TRUE(session.hasTrayHost());
}

}  // namespace
}  // namespace vandrel
