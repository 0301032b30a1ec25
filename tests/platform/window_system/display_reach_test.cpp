/*
 * Checks which window system platforms would be tried for a given environment and command line,
 * and why none of their displays can be reached. Settings are passed in as data, so the cases
 * don't depend on the environment of the process running them. The first test needs only that
 * data; the second also starts a real X server and opens a listening socket in a temporary folder
 * to stand for a Wayland compositor.
 */
#include "platform/window_system/display_reach.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "tests/support/temp_folder.h"
#include "tests/support/x_display.h"

namespace vandrel {
namespace {

using Fault = DisplayFault;
using Settings = std::map<std::string, std::string>;

// The lookup owns its copy of the map, so the settings stay usable after the caller's map is gone.
// A missing name gives nullopt while a name set to "" gives an empty string, which lets the cases
// tell unset from empty.
DisplaySettings settingsOf(Settings environment, std::vector<std::string> arguments = {}) {
    return DisplaySettings{[environment = std::move(environment)](std::string_view name) -> std::optional<std::string> {
                               const auto found = environment.find(std::string(name));
                               if (found == environment.end()) return std::nullopt;
                               return found->second;
                           },
                           std::move(arguments)};
}

// The platforms tried are the ones Qt tries: its own choice for the session, which QT_QPA_PLATFORM
// and then "-platform" override, each entry of a list in turn, options dropped.
TEST(DisplayReachTest, ThePlatformsTriedAreTheToolkits) {
    struct Case {
        Settings environment;
        std::vector<std::string> arguments;
        std::vector<std::string> platforms;
    };
    // A Wayland session tries wayland and then xcb, except on GNOME, which is recognised in either
    // desktop variable, in any case and within a list such as "ubuntu:GNOME". Platform names are
    // lowered and cut at the colon: "Wayland;xcb:option=1" gives wayland and xcb. An empty
    // QT_QPA_PLATFORM counts as unset, and a "-platform" with no value after it is ignored.
    const Case cases[] = {
        {{}, {}, {"xcb"}},
        {{{"XDG_SESSION_TYPE", "x11"}}, {}, {"xcb"}},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "KDE"}}, {}, {"wayland", "xcb"}},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}}, {}, {"xcb"}},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"XDG_SESSION_DESKTOP", "gnome"}}, {}, {"xcb"}},
        {{{"XDG_SESSION_TYPE", "wayland"}, {"QT_QPA_PLATFORM", "xcb"}}, {}, {"xcb"}},
        {{{"QT_QPA_PLATFORM", "Wayland;xcb:option=1"}}, {}, {"wayland", "xcb"}},
        {{{"QT_QPA_PLATFORM", ""}}, {}, {"xcb"}},
        {{{"QT_QPA_PLATFORM", "xcb"}}, {"photo.png", "-platform", "offscreen"}, {"offscreen"}},
        {{}, {"--platform", "minimal"}, {"minimal"}},
        {{}, {"photo.png", "-platform"}, {"xcb"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.environment) + " " + ::testing::PrintToString(c.arguments));
        EXPECT_EQ(displayPlatforms(settingsOf(c.environment, c.arguments)), c.platforms);
    }
}

// A display reached answers; each way of not reaching one is told apart; a platform that needs
// no display never fails; of a list, one that answers is enough.
TEST(DisplayReachTest, EachDisplayThatCantBeReachedSaysWhy) {
    vandrel::testing::XDisplay x;
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    vandrel::testing::TempFolder runtime;
    const std::string compositor = (runtime.path() / "wayland-1").string();
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy stops one byte short, so the last byte keeps the zero it got from the initialiser
    // and the path stays terminated.
    std::strncpy(address.sun_path, compositor.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Once the socket listens, the kernel completes connections into its queue without an accept,
    // so no thread has to play the compositor.
    ASSERT_EQ(::listen(listening, 4), 0);
    const std::string folder = runtime.path().string();

    struct Case {
        Settings environment;
        std::vector<std::string> arguments;
        // Empty when a display answers or when the platform needs none.
        std::optional<Fault> fault;
    };
    const Fault::Protocol x11 = Fault::Protocol::x11;
    // WAYLAND_DISPLAY is a name within XDG_RUNTIME_DIR, or a full path that needs no such folder,
    // and it defaults to wayland-0. With WAYLAND_SOCKET set, neither of the two is needed.
    const Fault::Protocol wayland = Fault::Protocol::wayland;
    // The number after the dot is the screen: ".0" exists on the test server and ".3" doesn't,
    // which is a different fault from no server at all. An empty DISPLAY counts as not named, and
    // "-display" overrides the variable. When every entry of a list fails, the first one's fault
    // is reported: "wayland;xcb" with wayland-9 and :99999 both unreachable names wayland-9.
    const Case cases[] = {
        {{{"DISPLAY", x.name()}}, {}, std::nullopt},
        {{{"DISPLAY", x.name() + ".0"}}, {}, std::nullopt},
        {{{"DISPLAY", ":99999"}}, {}, Fault{x11, Fault::Kind::noServer, ":99999"}},
        {{{"DISPLAY", x.name() + ".3"}}, {}, Fault{x11, Fault::Kind::noScreen, x.name() + ".3"}},
        {{{"DISPLAY", ""}}, {}, Fault{x11, Fault::Kind::notNamed, ""}},
        {{}, {}, Fault{x11, Fault::Kind::notNamed, ""}},
        {{{"DISPLAY", "garbled::x"}}, {}, Fault{x11, Fault::Kind::badName, "garbled::x"}},
        {{{"DISPLAY", ":99999"}}, {"-display", x.name()}, std::nullopt},
        {{{"DISPLAY", ":99999"}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, std::nullopt},
        {{{"DISPLAY", ":99999"}}, {"-platform", "minimal"}, std::nullopt},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", folder}},
         {},
         std::nullopt},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", compositor}}, {}, std::nullopt},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", folder}},
         {},
         Fault{wayland, Fault::Kind::noServer, "wayland-0"}},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "wayland-1"}},
         {},
         Fault{wayland, Fault::Kind::noRuntimeFolder, "wayland-1"}},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "5"}}, {}, std::nullopt},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"},
          {"DISPLAY", x.name()},
          {"XDG_RUNTIME_DIR", folder},
          {"WAYLAND_DISPLAY", "wayland-9"}},
         {},
         std::nullopt},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"},
          {"DISPLAY", ":99999"},
          {"XDG_RUNTIME_DIR", folder},
          {"WAYLAND_DISPLAY", "wayland-9"}},
         {},
         Fault{wayland, Fault::Kind::noServer, "wayland-9"}},
        {{{"XDG_SESSION_TYPE", "wayland"},
          {"XDG_CURRENT_DESKTOP", "KDE"},
          {"DISPLAY", x.name()},
          {"XDG_RUNTIME_DIR", folder},
          {"WAYLAND_DISPLAY", "wayland-9"}},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.environment) + " " + ::testing::PrintToString(c.arguments));
        const std::optional<Fault> fault = displayFault(settingsOf(c.environment, c.arguments));
        EXPECT_EQ(fault.has_value(), c.fault.has_value());
        // The fields are compared only when both sides hold a fault; a mismatch in presence has
        // already been reported, and reading an empty optional would be undefined.
        if (fault && c.fault) {
            EXPECT_EQ(fault->protocol, c.fault->protocol);
            EXPECT_EQ(fault->kind, c.fault->kind);
            EXPECT_EQ(fault->display, c.fault->display);
        }
    }
    ::close(listening);
}

}  // namespace
}  // namespace vandrel
