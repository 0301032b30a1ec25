// The real vandrel on a private X11 desktop attaches its bar to zenity's Open dialog; the bar
// proposes taking the location out of the chosen picture, the user confirms, and zenity opens the
// fixed copy.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/accessibility/live_accessibility.h"
#include "tests/other_dialogs/live/live_desktop.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::LiveDesktop;

const std::filesystem::path xdotool = "/usr/bin/xdotool";
const std::filesystem::path exiftool = "/usr/bin/exiftool";

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a program on the desktop and gives its standard output.
std::string output(LiveDesktop& desktop, const std::vector<std::string>& argv) {
    auto program = desktop.run(argv);
    std::string text = program->readOutput(5s);
    program->child.wait(5s);
    return text;
}

// The real program started in the background on the desktop, logging to `log`.
Child startInTheBackground(LiveDesktop& desktop, const std::filesystem::path& log) {
    std::map<std::string, std::string> environment = desktop.environment();
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["VANDREL_LOG_FILE"] = log.string();
    // The hand-off notes its steps at debug level: a failure shows where it stopped.
    environment["VANDREL_LOG_DEBUG"] = "1";
    // The sanitizer build's settings (the leak suppressions of the libraries) reach the program too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    return Child({std::string(VANDREL_TEST_BIN) + "/vandrel", "--background"}, environment);
}

// The visible window of a process and where it is, once it shows.
std::optional<Rect> visibleWindowOf(LiveDesktop& desktop, pid_t pid, std::string& window) {
    for (int i = 0; i < 150; ++i) {
        window = output(desktop, {xdotool.string(), "search", "--onlyvisible", "--pid", std::to_string(pid)});
        if (!window.empty()) break;
        std::this_thread::sleep_for(100ms);
    }
    if (window.empty()) return std::nullopt;
    auto program = desktop.run({xdotool.string(), "getwindowgeometry", "--shell", window});
    Rect geometry;
    for (int i = 0; i < 6; ++i) {
        const std::string line = program->readOutput(2s);
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X") geometry.x = value;
        if (key == "Y") geometry.y = value;
        if (key == "WIDTH") geometry.width = value;
        if (key == "HEIGHT") geometry.height = value;
    }
    program->child.wait(5s);
    return geometry;
}

void click(LiveDesktop& desktop, int x, int y) {
    auto program = desktop.run(
        {xdotool.string(), "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    program->child.wait(5s);
}

// The shown push button of `pid` named `name`, read through the accessibility bus; with `enabled`,
// only one that takes clicks.
std::optional<Rect> buttonFrame(LiveAccessibility& bus, pid_t pid, const std::string& name, bool enabled = false) {
    const std::optional<AXElement> app = bus.application(pid);
    if (!app) return std::nullopt;
    for (const AXElement& element : app->descendants(14, 3000)) {
        if (element.role() != "push button" || element.name() != name) continue;
        if (!element.hasState(ElementState::showing)) continue;
        if (enabled && !element.hasState(ElementState::sensitive)) continue;
        if (std::optional<Rect> frame = element.readFrame(); frame && frame->width > 1) return frame;
    }
    return std::nullopt;
}

TEST(OtherAppsLive, TheRealProgramHandsAFixedPictureToZenitysOpenDialog) {
    if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
        GTEST_SKIP() << *missing << " is missing (scripts/install-deps installs it)";
    }
    for (const std::filesystem::path& tool : {xdotool, exiftool}) {
        if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << tool << " is missing (scripts/install-deps)";
    }
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));

    const std::filesystem::path photos = desktop.home() / "photos";
    std::filesystem::create_directories(photos);
    const std::filesystem::path original = photos / "shot.png";
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    ASSERT_TRUE(picture.save(QString::fromStdString(original.string()), "PNG"));
    // Where it was taken, as a camera app would note it.
    output(desktop, {exiftool.string(), "-q", "-overwrite_original", "-XMP-exif:GPSLatitude=48.8584",
                     "-XMP-exif:GPSLongitude=2.2945", "-XMP-exif:GPSLatitudeRef=N", "-XMP-exif:GPSLongitudeRef=E",
                     original.string()});
    const std::string originalBytes = readAll(original);
    ASSERT_NE(originalBytes.find("GPSLatitude"), std::string::npos);

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();

    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + original.string()});
    std::string barWindow;
    std::optional<Rect> bar = visibleWindowOf(desktop, vandrel.pid(), barWindow);
    ASSERT_TRUE(bar) << "no bar came up under the dialog\n" << showLog();
    EXPECT_EQ(bar->height, 168);
    EXPECT_GE(bar->width, 600);
    EXPECT_EQ(output(desktop, {xdotool.string(), "getactivewindow", "getwindowpid"}),
              std::to_string(zenity->child.pid()))
        << "the bar came up without taking activation from the dialog";
    if (::access("/usr/bin/xprop", X_OK) == 0) {
        const std::string states = output(desktop, {"/usr/bin/xprop", "-id", barWindow, "_NET_WM_STATE"});
        for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}) {
            EXPECT_NE(states.find(state), std::string::npos) << states;
        }
        // Openbox keeps a window on every workspace by its desktop number rather than a state.
        EXPECT_EQ(output(desktop, {"/usr/bin/xprop", "-id", barWindow, "_NET_WM_DESKTOP"}),
                  "_NET_WM_DESKTOP(CARDINAL) = 4294967295");
    }
    // The bar reads the selected picture, proposes taking the location out and
    // renders that fix into the ready folder; a loaded machine may take a while.
    const std::filesystem::path ready = desktop.home() / ".cache/Vandrel/Ready";
    const auto rendered = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(ready, error)) {
            if (std::filesystem::is_regular_file(entry.path() / "shot.png", error)) return true;
        }
        return false;
    };
    for (auto waited = 0ms; !rendered() && waited < 30s; waited += 100ms) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(rendered()) << "the bar made no fixed picture\n" << showLog();

    // Apply & Use takes the click once the bar offers the fix, where the bar is at that moment: it
    // moves when the dialog's buttons move after it first showed.
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);  // connects to the accessibility bus
    std::optional<Rect> apply;
    for (auto waited = 0ms; waited < 20s; waited += 100ms) {
        apply = buttonFrame(bus, vandrel.pid(), "Apply & Use", true);
        bar = visibleWindowOf(desktop, vandrel.pid(), barWindow);
        if (apply && bar && bar->contains(*apply)) break;
        apply.reset();
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(apply) << "the bar offers no Apply & Use\n" << showLog();
    const std::filesystem::path screenshot = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(screenshot);
    output(desktop, {"/usr/bin/import", "-window", "root", (screenshot / "attached_bar_live.png").string()});
    click(desktop, static_cast<int>(apply->midX()), static_cast<int>(apply->y + apply->height / 2));

    const std::string chosen = zenity->readOutput(20s);
    const bool clickTaken = readAll(log).find("handoff asked") != std::string::npos;
    ASSERT_FALSE(chosen.empty()) << "zenity printed nothing; the bar " << (clickTaken ? "took" : "never took")
                                 << " the click\n"
                                 << showLog();
    const std::filesystem::path fixed = chosen;
    EXPECT_EQ(fixed.filename(), "shot.png") << chosen;
    EXPECT_EQ(fixed.parent_path().parent_path(), desktop.home() / ".cache/Vandrel/Ready") << chosen;
    const std::string fixedBytes = readAll(fixed);
    EXPECT_EQ(fixedBytes.find("GPSLatitude"), std::string::npos) << "the location is out";
    EXPECT_EQ(QImage(QString::fromStdString(fixed.string())).size(), QSize(640, 480));
    EXPECT_EQ(readAll(original), originalBytes) << "the original is untouched";
    EXPECT_NE(readAll(log).find("handoff opened"), std::string::npos) << showLog();

    vandrel.kill(SIGTERM);
    std::optional<int> status = vandrel.wait(10s);
    ASSERT_TRUE(status) << showLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << showLog();
}

// On a 1600x1000 screen zenity's Open dialog at its default size leaves no room above or below it:
// the bar covers the dialog, over its file list, and the dialog's own Cancel still answers a click.
TEST(OtherAppsLive, TheBarLeavesTheDialogsButtonsClearWhenItMustCoverIt) {
    if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
        GTEST_SKIP() << *missing << " is missing (scripts/install-deps installs it)";
    }
    if (::access(xdotool.c_str(), X_OK) != 0) GTEST_SKIP() << xdotool << " is missing (scripts/install-deps)";
    LiveDesktop desktop("1600x1000x24");
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));

    const std::filesystem::path picture = desktop.home() / "plain.png";
    QImage plain(320, 240, QImage::Format_RGB32);
    plain.fill(qRgb(40, 120, 200));
    ASSERT_TRUE(plain.save(QString::fromStdString(picture.string()), "PNG"));

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();

    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + picture.string()});
    std::string barWindow;
    std::optional<Rect> bar = visibleWindowOf(desktop, vandrel.pid(), barWindow);
    ASSERT_TRUE(bar) << "no bar came up under the dialog\n" << showLog();

    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);  // connects to the accessibility bus
    std::optional<Rect> cancel;
    std::optional<Rect> ok;
    for (auto waited = 0ms; !(cancel && ok) && waited < 10s; waited += 200ms) {
        cancel = buttonFrame(bus, zenity->child.pid(), "Cancel");
        ok = buttonFrame(bus, zenity->child.pid(), "OK");
        if (!(cancel && ok)) std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(cancel && ok) << "zenity's buttons are not on the accessibility bus";
    // Where the bar settled once the watcher read the dialog's controls.
    std::this_thread::sleep_for(1s);
    bar = visibleWindowOf(desktop, vandrel.pid(), barWindow);
    ASSERT_TRUE(bar);
    const std::filesystem::path screenshot = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";
    std::filesystem::create_directories(screenshot);
    output(desktop,
           {"/usr/bin/import", "-window", "root", (screenshot / "attached_bar_over_dialog_live.png").string()});

    EXPECT_GT(bar->y, 0);
    EXPECT_LE(bar->y + bar->height, 1000);
    EXPECT_FALSE(cancel->intersects(*bar)) << "the bar at " << bar->y << " covers Cancel at " << cancel->y;
    EXPECT_FALSE(ok->intersects(*bar)) << "the bar at " << bar->y << " covers OK at " << ok->y;

    click(desktop, static_cast<int>(cancel->midX()), static_cast<int>(cancel->y + cancel->height / 2));
    const std::optional<int> status = zenity->child.wait(10s);
    ASSERT_TRUE(status) << "the click on Cancel did not reach the dialog\n" << showLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "zenity ends as cancelled";

    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

}  // namespace
}  // namespace vandrel
