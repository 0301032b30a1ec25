// The real program's windows on small and scaled screens, under Xvfb and openbox: each opens with
// its whole frame, title bar included, inside the work area the window manager gives; and the
// bar's More actions panel, opened by keyboard over a picture in Fix files, stays beside its button
// with its footer in reach; and the practice's Open panel keeps its frame and buttons in the work area.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>

#include "tests/acceptance/app_driver.h"
#include "tests/other_dialogs/live/live_desktop.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::AppDriver;
using testing::Child;
using testing::LiveDesktop;

struct Box {
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    long right() const { return x + width; }
    long bottom() const { return y + height; }
    bool contains(const Box& other) const {
        return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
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

// The window manager's work area: the screen less its panels.
std::optional<Box> workArea() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const std::vector<long> area = property(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL, 4);
    XCloseDisplay(display);
    if (area.size() != 4) return std::nullopt;
    return Box{area[0], area[1], area[2], area[3]};
}

struct Framed {
    Box frame;
    Box workArea;
};

// A window's title as the window manager shows it.
std::string titleOf(Display* display, Window window) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &actual, &format, &items, &after,
                           &data) == Success &&
        data != nullptr && format == 8) {
        title.assign(reinterpret_cast<const char*>(data), items);
    }
    if (data != nullptr) XFree(data);
    return title;
}

// The frame of the mapped window of `pid` (its client area grown by _NET_FRAME_EXTENTS) and the
// window manager's work area, once the window is framed; with a title, of the window whose title
// starts so.
std::optional<Framed> framedWindowOf(pid_t pid, const std::string& titleStart = "") {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    const Window root = DefaultRootWindow(display);
    std::optional<Framed> found;
    for (long client : property(display, root, "_NET_CLIENT_LIST", XA_WINDOW, 256)) {
        const auto window = static_cast<Window>(client);
        const std::vector<long> owner = property(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
        if (owner.empty() || owner[0] != pid) continue;
        if (!titleOf(display, window).starts_with(titleStart)) continue;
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
        found = framed;
        break;
    }
    XCloseDisplay(display);
    if (found) found->workArea = workArea().value_or(Box{});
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
    ASSERT_TRUE(AppDriver::waitUntil([&] { return (window = framedWindowOf(vandrel.pid())).has_value(); }, 20s))
        << "no window came up";
    // The window settles once the window manager has framed it.
    std::this_thread::sleep_for(1500ms);
    window = framedWindowOf(vandrel.pid());
    ASSERT_TRUE(window);
    desktop.saveScreen(std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts" / screen.picture);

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

// The bar's More actions panel, its button and its footer's button, in the screen's pixels.
struct PanelPlace {
    Box panel;
    Box button;
    Box reset;

    // Right under or right over its button (but for the few pixels between them), across its middle.
    bool besideItsButton() const {
        constexpr long gapAtAnyScale = 16;
        const bool under = panel.y >= button.bottom() && panel.y - button.bottom() <= gapAtAnyScale;
        const bool over = panel.bottom() <= button.y && button.y - panel.bottom() <= gapAtAnyScale;
        const long middle = button.x + button.width / 2;
        return (under || over) && panel.x <= middle && middle <= panel.right();
    }
};

std::ostream& operator<<(std::ostream& out, const PanelPlace& place) {
    return out << "panel " << place.panel << ", its button " << place.button << ", Reset to suggested " << place.reset;
}

// The accessibility bus places elements in the program's own pixels, the screen's divided by its
// scale; each edge is scaled back on its own, as the toolkit rounds them.
Box onScreen(const Rect& rect, double scale) {
    const long x = std::lround(rect.minX() * scale);
    const long y = std::lround(rect.minY() * scale);
    return Box{x, y, std::lround(rect.maxX() * scale) - x, std::lround(rect.maxY() * scale) - y};
}

std::optional<PanelPlace> panelPlace(AppDriver& app, const AXElement& panel, double scale) {
    const std::optional<AXElement> button = app.lookup("push button", "More actions*");
    const std::optional<AXElement> reset = app.lookup("push button", "Reset to suggested", panel);
    if (!button || !reset) return std::nullopt;
    const std::optional<Rect> panelFrame = panel.readFrame();
    const std::optional<Rect> buttonFrame = button->readFrame();
    const std::optional<Rect> resetFrame = reset->readFrame();
    if (!panelFrame || !buttonFrame || !resetFrame) return std::nullopt;
    return PanelPlace{onScreen(*panelFrame, scale), onScreen(*buttonFrame, scale), onScreen(*resetFrame, scale)};
}

struct PanelScreen {
    const char* what;
    const char* size;  // as Xvfb takes it
    const char* scale;
};

void PrintTo(const PanelScreen& screen, std::ostream* out) { *out << screen.size << " at scale " << screen.scale; }

class MoreActionsOnScreenLive : public ::testing::TestWithParam<PanelScreen> {};

TEST_P(MoreActionsOnScreenLive, PanelOpensBesideItsButtonWithItsFooterOnScreen) {
    const PanelScreen& screen = GetParam();
    AppDriver app(screen.size);
    if (app.unavailable().starts_with("missing program")) GTEST_SKIP() << app.unavailable();
    ASSERT_EQ(app.unavailable(), "");
    app.welcomed();
    const std::filesystem::path picture = app.home() / "Pictures" / "holiday.png";
    std::filesystem::create_directories(picture.parent_path());
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(0x3a7bd5);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));

    // Opened with a picture, as a file manager does: Fix files takes it.
    app.start({{"QT_SCALE_FACTOR", screen.scale}}, {picture.string()});
    app.window(testing::mainWindowTitle("Fix files"));
    // The panel is opened once the picture is worked out, so its footer no longer changes.
    const AXElement card = app.find("panel", "holiday.png, *, becomes holiday.png, *", 20s);
    ASSERT_TRUE(AppDriver::waitUntil([&] {
        const std::string name = card.name().value_or("");
        return name.find("Preparing") == std::string::npos && name.find("Working out") == std::string::npos;
    })) << app.seen(card).name;
    app.tabTo("push button", "More actions*");
    app.key("space");
    const AXElement panel = app.find("dialog", "Image actions");
    const double scale = std::stod(screen.scale);
    std::optional<PanelPlace> place;
    ASSERT_TRUE(AppDriver::waitUntil([&] {
        place = panelPlace(app, panel, scale);
        return place.has_value();
    })) << "the panel shows no Reset to suggested\n"
        << app.tree();
    const std::optional<Box> area = workArea();
    ASSERT_TRUE(area);
    app.screenshot(std::string("more_actions_") + screen.what);

    EXPECT_TRUE(area->contains(place->panel)) << *place << "; the work area " << *area;
    EXPECT_TRUE(place->besideItsButton()) << *place;
    EXPECT_TRUE(area->contains(place->reset)) << *place << "; the work area " << *area;
    EXPECT_TRUE(place->panel.contains(place->reset)) << *place;
}

INSTANTIATE_TEST_SUITE_P(Screens, MoreActionsOnScreenLive,
                         ::testing::Values(PanelScreen{"Scale2On1080p", "1920x1080x24", "2"},
                                           PanelScreen{"Scale125On768p", "1366x768x24", "1.25"}),
                         [](const ::testing::TestParamInfo<PanelScreen>& info) {
                             return std::string(info.param.what);
                         });

// The practice's Open panel, reached from the welcome window as a new user does: the panel,
// frame included, lies in the work area, and so does every button it shows, the bar's and its own.
class OpenPanelOnScreenLive : public ::testing::TestWithParam<PanelScreen> {};

TEST_P(OpenPanelOnScreenLive, PracticePanelOpensWhollyInsideTheWorkAreaWithItsButtonsInReach) {
    const PanelScreen& screen = GetParam();
    AppDriver app(screen.size);
    if (app.unavailable().starts_with("missing program")) GTEST_SKIP() << app.unavailable();
    ASSERT_EQ(app.unavailable(), "");
    app.start({{"QT_SCALE_FACTOR", screen.scale}});
    app.window("Welcome to Vandrel");
    // Continue through the steps before the practice, one press a step. The bus's press shows the
    // button down for a moment and clicks at its end; a press again within it starts the moment
    // over, so presses as quick as a poll would never click.
    ASSERT_TRUE(AppDriver::waitUntil(
        [&] {
            if (app.lookup("push button", "Try It")) return true;
            const int step = testing::welcomeStep(app);
            if (std::optional<AXElement> next = app.lookup("push button", "Continue")) {
                app.act(*next, "Press");
                AppDriver::waitUntil([&] { return testing::welcomeStep(app) != step; }, 10s);
            }
            return false;
        },
        60s))
        << app.tree();
    app.act(app.find("push button", "Try It"), "Press");
    // The panel shows once the sample photo is made, which can take a while on a busy machine.
    const AXElement panel = app.find("dialog", "Practice:*", 90s);

    const std::optional<Box> area = workArea();
    ASSERT_TRUE(area);
    std::optional<Framed> window;
    EXPECT_TRUE(AppDriver::waitUntil([&] {
        window = framedWindowOf(app.processId(), "Practice:");
        return window && area->contains(window->frame);
    })) << "frame "
        << (window ? window->frame : Box{}) << " outside the work area " << *area;
    app.screenshot(std::string("open_panel_") + screen.what);

    const double scale = std::stod(screen.scale);
    std::vector<Box> buttons;
    for (const AXElement& element : app.showingDescendants(panel)) {
        if (app.seen(element).role != "push button") continue;
        if (const std::optional<Rect> frame = element.readFrame()) buttons.push_back(onScreen(*frame, scale));
    }
    EXPECT_GE(buttons.size(), 3u) << "the bar's chips and More actions, Cancel and the confirm\n" << app.tree();
    for (const Box& button : buttons) EXPECT_TRUE(area->contains(button)) << button << "; the work area " << *area;
    for (const char* name : {"Cancel", "More actions*"}) {
        const std::optional<AXElement> button = app.lookup("push button", name, panel);
        ASSERT_TRUE(button) << name << "\n" << app.tree();
        const std::optional<Rect> frame = button->readFrame();
        ASSERT_TRUE(frame) << name;
        EXPECT_TRUE(area->contains(onScreen(*frame, scale))) << name << " at " << onScreen(*frame, scale);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, OpenPanelOnScreenLive,
                         ::testing::Values(PanelScreen{"Scale2On1080p", "1920x1080x24", "2"},
                                           PanelScreen{"Scale125On768p", "1366x768x24", "1.25"}),
                         [](const ::testing::TestParamInfo<PanelScreen>& info) {
                             return std::string(info.param.what);
                         });

}  // namespace
}  // namespace vandrel
