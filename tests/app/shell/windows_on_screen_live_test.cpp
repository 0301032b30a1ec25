// The real program's windows on small and scaled screens, under Xvfb and openbox: each opens with
// its whole frame, title bar included, inside the work area the window manager gives.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tests/other_dialogs/live/live_desktop.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::LiveDesktop;

struct Box {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    bool contains(const Box& other) const {
        return other.x >= x && other.y >= y && other.x + other.width <= x + width &&
               other.y + other.height <= y + height;
    }
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << box.x << "," << box.y << " " << box.width << "x" << box.height;
}

// Up to `count` longs of a window property.
std::vector<long> property(Display* display, Window window, const char* name, Atom type, long count) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, count, False, type, &actual, &format,
                           &items, &after, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + items);
    }
    if (data != nullptr) XFree(data);
    return values;
}

struct Framed {
    Box frame;
    Box workArea;
};

// The frame of the mapped window of `pid` (its client area grown by _NET_FRAME_EXTENTS) and the
// window manager's work area, once the window is framed.
std::optional<Framed> framedWindowOf(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(display);
    std::optional<Framed> found;
    for (long client : property(display, root, "_NET_CLIENT_LIST", XA_WINDOW, 256)) {
        const auto window = static_cast<Window>(client);
        const std::vector<long> owner = property(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
        if (owner.empty() || owner[0] != pid) continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) continue;
        const std::vector<long> extents = property(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
        if (extents.size() != 4) continue;
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
        Framed framed;
        framed.frame = Box{x - extents[0], y - extents[2], attributes.width + extents[0] + extents[1],
                           attributes.height + extents[2] + extents[3]};
        const std::vector<long> area = property(display, root, "_NET_WORKAREA", XA_CARDINAL, 4);
        if (area.size() == 4) framed.workArea = Box{area[0], area[1], area[2], area[3]};
        found = framed;
        break;
    }
    XCloseDisplay(display);
    return found;
}

struct Screen {
    const char* what;
    const char* size;  // as Xvfb takes it
    const char* scale;
    bool finishedOnboarding;  // the main window, else the welcome window
    const char* picture;
};

class WindowsOnScreenLive : public ::testing::TestWithParam<Screen> {};

TEST_P(WindowsOnScreenLive, OpensWhollyInsideTheWorkArea) {
    const Screen& screen = GetParam();
    if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
        GTEST_SKIP() << *missing << " is missing (scripts/install-deps installs it)";
    }
    LiveDesktop desktop(screen.size);
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    if (screen.finishedOnboarding) {
        const std::filesystem::path settings = desktop.home() / ".config" / "Vandrel" / "settings.json";
        std::filesystem::create_directories(settings.parent_path());
        std::ofstream(settings) << R"({"didFinishOnboarding": true})";
    }
    const std::filesystem::path log = desktop.home() / "vandrel.log";
    std::map<std::string, std::string> environment = desktop.environment();
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["QT_SCALE_FACTOR"] = screen.scale;
    environment["VANDREL_LOG_FILE"] = log.string();
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    // No tray host on this desktop: a start shows the main or the welcome window.
    Child vandrel({std::string(VANDREL_TEST_BIN) + "/vandrel"}, environment);
    std::optional<Framed> window;
    for (auto waited = 0ms; !window && waited < 20s; waited += 100ms) {
        std::this_thread::sleep_for(100ms);
        window = framedWindowOf(vandrel.pid());
    }
    ASSERT_TRUE(window) << "no window came up";
    // The window settles once the window manager has framed it.
    std::this_thread::sleep_for(1500ms);
    window = framedWindowOf(vandrel.pid());
    ASSERT_TRUE(window);
    const std::filesystem::path folder = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(folder);
    auto shot = desktop.run({"/usr/bin/import", "-window", "root", (folder / screen.picture).string()});
    shot->child.wait(10s);

    EXPECT_GT(window->workArea.width, 0);
    EXPECT_TRUE(window->workArea.contains(window->frame))
        << "frame " << window->frame << " outside the work area " << window->workArea;
    vandrel.kill(SIGTERM);
    vandrel.wait(10s);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, WindowsOnScreenLive,
    ::testing::Values(Screen{"MainAtScale2On1080p", "1920x1080x24", "2", true, "main_window_scale2_1080p.png"},
                      Screen{"MainAt125On768p", "1366x768x24", "1.25", true, "main_window_scale125_768p.png"},
                      Screen{"WelcomeAtScale2On1080p", "1920x1080x24", "2", false, "welcome_scale2_1080p.png"},
                      Screen{"WelcomeAt125On768p", "1366x768x24", "1.25", false, "welcome_scale125_768p.png"}),
    [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vandrel
