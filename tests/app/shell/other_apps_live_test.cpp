// The real vandrel on a private X11 desktop attaches its bar to zenity's Open dialog; the bar
// proposes taking the location out of the chosen picture, the user confirms, and zenity opens the
// fixed copy.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/state/ready_folder_sweeper.h"
#include "platform/accessibility/live_accessibility.h"
#include "tests/app/shell/background_program.h"
#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/mounts.h"
#include "tests/support/wait_until.h"

// Last: Xlib's macros would stand for names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::LiveDesktop;
using testing::startInTheBackground;
using testing::waitUntil;

// Where the screenshots of the live desktop go.
const std::filesystem::path artifacts = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";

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

// Why the live tests of the bar beside a real dialog can't run here, if they can't.
std::optional<std::string> missingTools() {
    if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
        return *missing + " is missing (scripts/install-deps installs it)";
    }
    for (const std::filesystem::path& tool : {xdotool, exiftool}) {
        if (::access(tool.c_str(), X_OK) != 0) return tool.string() + " is missing (scripts/install-deps)";
    }
    return std::nullopt;
}

// A picture of `width` by `height` at `file`, in the format its name tells, noting where it was
// taken when `located`, as a camera app would.
void writePicture(LiveDesktop& desktop, const std::filesystem::path& file, int width, int height, bool located) {
    std::filesystem::create_directories(file.parent_path());
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    picture.save(QString::fromStdString(file.string()));
    if (!located) return;
    output(desktop, {exiftool.string(), "-q", "-overwrite_original", "-XMP-exif:GPSLatitude=48.8584",
                     "-XMP-exif:GPSLongitude=2.2945", "-XMP-exif:GPSLatitudeRef=N", "-XMP-exif:GPSLongitudeRef=E",
                     file.string()});
}

// A picture in the desktop's home that notes where it was taken.
std::filesystem::path locatedPhoto(LiveDesktop& desktop) {
    const std::filesystem::path original = desktop.home() / "photos" / "shot.png";
    writePicture(desktop, original, 640, 480, true);
    return original;
}

// Waits until the bar has rendered a fixed copy named `name` into the ready folder; a loaded
// machine may take a while.
bool waitForFixedCopy(LiveDesktop& desktop, const std::string& name) {
    const std::filesystem::path ready = desktop.home() / ".cache/Vandrel/Ready";
    const auto rendered = [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(ready, error)) {
            if (std::filesystem::is_regular_file(entry.path() / name, error)) return true;
        }
        return false;
    };
    return waitUntil(rendered, 30s, 100ms);
}

// Whether an element of `pid` that `matches` shows now; nothing when `pid` is not on the bus.
std::optional<bool> isShown(LiveAccessibility& bus, pid_t pid, const std::function<bool(const AXElement&)>& matches) {
    const std::optional<AXElement> app = bus.application(pid);
    if (!app) return std::nullopt;
    const std::vector<AXElement> elements = app->descendants(14, 3000);
    return std::any_of(elements.begin(), elements.end(), [&](const AXElement& element) {
        return element.hasState(ElementState::showing) && matches(element);
    });
}

// Whether an element of `pid` that `matches` shows (or, with `shown` false, none does), within a while.
bool waitForShown(LiveAccessibility& bus, pid_t pid, const std::function<bool(const AXElement&)>& matches,
                  bool shown = true) {
    return waitUntil([&] { return isShown(bus, pid, matches) == shown; }, 60s, 100ms);
}

std::function<bool(const AXElement&)> named(const std::string& role, const std::string& name) {
    return [role, name](const AXElement& element) { return element.role() == role && element.name() == name; };
}

std::function<bool(const AXElement&)> naming(const std::string& words) {
    return [words](const AXElement& element) { return element.name().value_or("").find(words) != std::string::npos; };
}

// The names of the rows the file list of the dialog of `pid` selects; none when no list is found.
std::optional<std::vector<std::string>> dialogSelects(LiveAccessibility& bus, pid_t pid) {
    const std::optional<AXElement> app = bus.application(pid);
    for (const AXElement& element : app ? app->descendants(14, 3000) : std::vector<AXElement>{}) {
        if (element.role() != "table") continue;
        std::vector<std::string> names;
        for (std::size_t row : element.selectedRowIndices().value_or(std::vector<std::size_t>{})) {
            std::optional<AXElement> cell = element.backend().rowAt(element.ref(), row);
            // GTK names a file's row by the text in its first cell, or in that cell's parts.
            std::string name = cell ? cell->name().value_or("") : "";
            for (const AXElement& part : cell&& name.empty() ? cell->children(8) : std::vector<AXElement>{}) {
                if (!(name = part.name().value_or("")).empty()) break;
            }
            names.push_back(name);
        }
        return names;
    }
    return std::nullopt;
}

// Whether the file list of the dialog of `pid` lists `count` rows: GTK lists a big folder in parts.
bool dialogLists(LiveAccessibility& bus, pid_t pid, std::size_t count) {
    const std::optional<AXElement> app = bus.application(pid);
    for (const AXElement& element : app ? app->descendants(14, 3000) : std::vector<AXElement>{}) {
        if (element.role() == "table" && element.rowAt(count - 1)) return true;
    }
    return false;
}

std::function<bool(const AXElement&)> verdictStarting(const std::string& verdict) {
    return [verdict](const AXElement& element) { return element.name().value_or("").starts_with(verdict); };
}

// Whether the bar of `pid` shows `verdict`, within a while.
bool waitForVerdict(LiveAccessibility& bus, pid_t pid, const std::string& verdict) {
    return waitForShown(bus, pid, [&](const AXElement& element) { return element.name() == verdict; });
}

// The visible window of a process and where it is, once it shows.
std::optional<Rect> visibleWindowOf(LiveDesktop& desktop, pid_t pid, std::string& window) {
    const bool shown = waitUntil(
        [&] {
            window = output(desktop, {xdotool.string(), "search", "--onlyvisible", "--pid", std::to_string(pid)});
            return !window.empty();
        },
        15s, 100ms);
    if (!shown) return std::nullopt;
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

// Clicks the bar's Apply & Use once it takes clicks; false when it never does.
bool pressApplyAndUse(LiveDesktop& desktop, LiveAccessibility& bus, pid_t pid) {
    std::optional<Rect> apply;
    if (!waitUntil([&] { return (apply = buttonFrame(bus, pid, "Apply & Use", true)).has_value(); }, 60s, 100ms)) {
        return false;
    }
    click(desktop, static_cast<int>(apply->midX()), static_cast<int>(apply->y + apply->height / 2));
    return true;
}

TEST(OtherAppsLive, TheRealProgramHandsAFixedPictureToZenitysOpenDialog) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));

    const std::filesystem::path original = locatedPhoto(desktop);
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
    ASSERT_TRUE(waitForFixedCopy(desktop, "shot.png")) << "the bar made no fixed picture\n" << showLog();

    // Apply & Use takes the click once the bar offers the fix, where the bar is at that moment: it
    // moves when the dialog's buttons move after it first showed.
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);  // connects to the accessibility bus
    std::optional<Rect> apply;
    const bool offered = waitUntil(
        [&] {
            apply = buttonFrame(bus, vandrel.pid(), "Apply & Use", true);
            bar = visibleWindowOf(desktop, vandrel.pid(), barWindow);
            return apply && bar && bar->contains(*apply);
        },
        20s, 100ms);
    ASSERT_TRUE(offered) << "the bar offers no Apply & Use\n" << showLog();
    desktop.saveScreen(artifacts / "attached_bar_live.png");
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

    // GTK listed what zenity opened among the recent files; the original takes the copy's place.
    const std::filesystem::path recent = desktop.home() / ".local/share/recently-used.xbel";
    const auto listsTheOriginal = [&] {
        const std::string text = readAll(recent);
        return text.find("file://" + original.string()) != std::string::npos &&
               text.find(".cache/Vandrel") == std::string::npos;
    };
    EXPECT_TRUE(waitUntil(listsTheOriginal, 10s, 100ms)) << readAll(recent) << showLog();
    // Zenity's next Open dialog starts in Recent: it shows the original in its folder.
    auto second = desktop.run({"/usr/bin/zenity", "--file-selection"});
    std::vector<std::string> cells;
    const auto showsTheOriginal = [&] {
        return std::find(cells.begin(), cells.end(), "shot.png") != cells.end() &&
               std::find(cells.begin(), cells.end(), "photos") != cells.end();
    };
    waitUntil(
        [&] {
            cells.clear();
            if (const std::optional<AXElement> app = bus.application(second->child.pid())) {
                for (const AXElement& element : app->descendants(16, 4000)) {
                    if (element.role() == "table cell") cells.push_back(element.name().value_or(""));
                }
            }
            return showsTheOriginal();
        },
        10s, 200ms);
    desktop.saveScreen(artifacts / "recent_after_handoff_live.png");
    std::string shown;
    for (const std::string& cell : cells) shown += cell + " | ";
    EXPECT_TRUE(showsTheOriginal()) << shown;
    EXPECT_EQ(shown.find("Ready"), std::string::npos) << shown;
    second->child.kill(SIGTERM);

    vandrel.kill(SIGTERM);
    std::optional<int> status = vandrel.wait(10s);
    ASSERT_TRUE(status) << showLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << showLog();
}

// Another program changes the picture zenity's dialog has selected, while the bar shows it: written
// over by cp, replaced by mv, deleted. With no key pressed the bar shows the picture as it is now,
// and Apply & Use hands over the version there now, fixed.
TEST(OtherAppsLive, TheBarFollowsAPictureAnotherProgramChangesWhileTheDialogShowsIt) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const std::filesystem::path shown = desktop.home() / "photos" / "beach.png";
    const std::filesystem::path staging = desktop.home() / "downloads";
    writePicture(desktop, shown, 640, 480, false);
    writePicture(desktop, staging / "located.png", 800, 600, true);
    writePicture(desktop, staging / "clean.png", 720, 540, false);
    writePicture(desktop, staging / "located again.png", 1024, 768, true);
    const std::string lastVersion = readAll(staging / "located again.png");

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    const auto removesLocation = named("check box", "Remove location");

    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + shown.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Fine as is"))) << "no bar for the clean picture\n"
                                                                                 << showLog();

    output(desktop, {"/bin/cp", (staging / "located.png").string(), shown.string()});
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), removesLocation))
        << "written over by cp, the picture has a location the bar does not show\n"
        << showLog();
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Ready to use"))) << showLog();
    desktop.saveScreen(artifacts / "bar_follows_cp_live.png");

    output(desktop, {"/bin/mv", (staging / "clean.png").string(), shown.string()});
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Fine as is")))
        << "replaced by mv with a clean picture, the bar still offers to take a location out\n"
        << showLog();

    output(desktop, {"/bin/mv", (staging / "located again.png").string(), shown.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), removesLocation)) << showLog();
    ASSERT_TRUE(pressApplyAndUse(desktop, bus, vandrel.pid())) << "the bar offers no Apply & Use\n" << showLog();
    const std::filesystem::path fixed = zenity->readOutput(60s);
    ASSERT_FALSE(fixed.empty()) << "the dialog got nothing\n" << showLog();
    EXPECT_EQ(fixed.parent_path().parent_path(), desktop.home() / ".cache/Vandrel/Ready") << fixed;
    EXPECT_EQ(QImage(QString::fromStdString(fixed.string())).size(), QSize(1024, 768))
        << "the copy handed over is not made from the version there now";
    EXPECT_EQ(readAll(fixed).find("GPSLatitude"), std::string::npos) << "the location is out";
    EXPECT_EQ(readAll(shown), lastVersion) << "the original is untouched";

    // Deleted while another dialog shows it: the bar lets it go.
    writePicture(desktop, shown, 640, 480, true);
    auto second = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + shown.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), removesLocation)) << showLog();
    output(desktop, {"/bin/rm", shown.string()});
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), removesLocation, false))
        << "the bar still offers a fix of a picture that is gone\n"
        << showLog();
    EXPECT_FALSE(buttonFrame(bus, vandrel.pid(), "Apply & Use", true));
    second->child.kill(SIGTERM);

    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// The fixed copies of `name` in the ready folder of the program on `desktop`.
std::vector<std::filesystem::path> readyCopies(LiveDesktop& desktop, const std::string& name) {
    std::vector<std::filesystem::path> copies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(desktop.home() / ".cache/Vandrel/Ready", error)) {
        if (std::filesystem::is_regular_file(entry.path() / name, error)) copies.push_back(entry.path() / name);
    }
    return copies;
}

// Beside zenity's dialog a large photo that tells where it was taken is shown. While Apply & Use
// hands its copy over, another program replaces the photo again and again, last with a 1024x768
// version that tells where it was taken too. The dialog gets no copy of a version gone: the copy
// the bar had put in the dialog's location field is taken out of it again and deleted. The dialog
// selecting the photo again as the person had it, the bar shows it as it is now, 1024x768, and the
// next Apply & Use gives the dialog a 1024-pixel copy without the location.
TEST(OtherAppsLive, APhotoReplacedDuringApplyAndUseIsCheckedAgainAndOnlyThenHandedOver) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const std::filesystem::path shown = desktop.home() / "photos" / "big.png";
    const std::filesystem::path staging = desktop.home() / "staging";
    writePicture(desktop, shown, 2400, 1700, true);
    const std::vector<std::filesystem::path> versions = {staging / "a.png", staging / "b.png"};
    writePicture(desktop, versions[0], 800, 600, true);
    writePicture(desktop, versions[1], 900, 675, false);
    const std::filesystem::path last = staging / "last.png";
    writePicture(desktop, last, 1024, 768, true);
    // Another program's save: written beside, then renamed over the photo.
    const auto replaceWith = [&](const std::filesystem::path& version) {
        const std::filesystem::path beside = shown.parent_path() / ".big.png.saving";
        std::filesystem::copy_file(version, beside, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(beside, shown);
    };

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + shown.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), named("check box", "Remove location"))) << showLog();
    ASSERT_TRUE(waitForVerdict(bus, vandrel.pid(), "Ready to use")) << showLog();
    const std::vector<std::filesystem::path> made = readyCopies(desktop, "big.png");
    ASSERT_EQ(made.size(), 1u);

    // Once the copy is on its way into the dialog, the photo is replaced until the hand-off has ended.
    const auto logSays = [&](const std::string& words) { return readAll(log).find(words) != std::string::npos; };
    ASSERT_TRUE(pressApplyAndUse(desktop, bus, vandrel.pid())) << "the bar offers no Apply & Use\n" << showLog();
    ASSERT_TRUE(waitUntil([&] { return logSays("handoff file ready"); }, 30s, 5ms)) << showLog();
    int replaced = 0;
    while (!logSays("handoff refused") && !logSays("handoff opened") && replaced < 3000) {
        replaceWith(versions[static_cast<std::size_t>(replaced % 2)]);
        ++replaced;
        std::this_thread::sleep_for(20ms);
    }
    replaceWith(last);
    EXPECT_TRUE(logSays("handoff refused: the chosen file changed during the hand-off"))
        << "the dialog was handed a copy of a version that was gone\n"
        << showLog();
    EXPECT_FALSE(logSays("handoff opened")) << showLog();

    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(made.front()); }, 30s, 50ms))
        << "the copy of a version gone is kept\n"
        << showLog();
    // The copy's path taken out, the dialog selects the photo again as the person had it, and the
    // bar shows the photo as it is now.
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), naming("1024\u00D7768")))
        << "the bar never showed the photo as it is now\n"
        << showLog();
    EXPECT_TRUE(waitForVerdict(bus, vandrel.pid(), "Ready to use")) << showLog();
    desktop.saveScreen(artifacts / "bar_after_refused_handoff_live.png");

    // Pressed as a screen reader presses it: the bar has just shrunk as the notice went, and the
    // window system may not yet tell where its button is now.
    desktop.saveScreen(artifacts / "bar_before_second_apply_live.png");
    bool pressed = false;
    if (const std::optional<AXElement> app = bus.application(vandrel.pid())) {
        for (const AXElement& element : app->descendants(14, 3000)) {
            if (element.role() != "push button" || element.name() != "Apply & Use") continue;
            if (!element.hasState(ElementState::showing) || !element.hasState(ElementState::sensitive)) continue;
            pressed = element.doAction("Press");
            break;
        }
    }
    ASSERT_TRUE(pressed) << "the bar offers no Apply & Use\n" << showLog();
    const std::filesystem::path fixed = zenity->readOutput(60s);
    ASSERT_FALSE(fixed.empty()) << "the dialog got nothing\n" << showLog();
    EXPECT_EQ(fixed.parent_path().parent_path(), desktop.home() / ".cache/Vandrel/Ready") << fixed;
    EXPECT_EQ(QImage(QString::fromStdString(fixed.string())).size(), QSize(1024, 768))
        << "the copy handed over is not made from the version there now";
    EXPECT_EQ(readAll(fixed).find("GPSLatitude"), std::string::npos) << "the location is out";
    EXPECT_EQ(readAll(shown), readAll(last)) << "the original is untouched";

    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// A folder the person chooses a photo in: the photo, and the other files beside it.
struct ChosenPhoto {
    const char* what;
    const char* folder;
    const char* photo;
    std::vector<const char*> beside;
};

std::ostream& operator<<(std::ostream& out, const ChosenPhoto& chosen) { return out << chosen.what; }

class OtherAppsRefusal : public ::testing::TestWithParam<ChosenPhoto> {};

// The photo replaced once while Apply & Use hands its copy to zenity: Open is not pressed, the copy's
// path is taken out of the dialog's location field again, the field closed, the photo selected in
// the dialog's list again, and the copy deleted; the bar shows the refusal. Return in the dialog
// then opens the person's own choice, as they had it: never a copy of the version gone, nor what
// GTK completes its emptied location field with, the beginning the names in a camera's folder share.
TEST_P(OtherAppsRefusal, ACopyRefusedDuringTheHandOffIsTakenOutOfTheDialog) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const ChosenPhoto& chosen = GetParam();
    const std::filesystem::path shown = desktop.home() / chosen.folder / chosen.photo;
    writePicture(desktop, shown, 2400, 1700, true);
    for (const char* name : chosen.beside) writePicture(desktop, shown.parent_path() / name, 64, 48, false);
    const std::filesystem::path next = desktop.home() / "staging" / ("next" + shown.extension().string());
    writePicture(desktop, next, 1024, 768, true);

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + shown.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), named("check box", "Remove location"))) << showLog();
    ASSERT_TRUE(waitForVerdict(bus, vandrel.pid(), "Ready to use")) << showLog();
    const std::vector<std::filesystem::path> made = readyCopies(desktop, chosen.photo);
    ASSERT_EQ(made.size(), 1u);

    // Replaced as another program saves it, once the copy's path is being entered: the last look
    // before Open comes after the dialog has taken the path in.
    const auto logSays = [&](const std::string& words) { return readAll(log).find(words) != std::string::npos; };
    ASSERT_TRUE(pressApplyAndUse(desktop, bus, vandrel.pid())) << "the bar offers no Apply & Use\n" << showLog();
    ASSERT_TRUE(waitUntil([&] { return logSays("location field focused: entering the path"); }, 30s, 2ms)) << showLog();
    const std::filesystem::path beside = shown.parent_path() / ("." + std::string(chosen.photo) + ".saving");
    std::filesystem::copy_file(next, beside);
    std::filesystem::rename(beside, shown);
    ASSERT_TRUE(waitUntil([&] { return logSays("handoff refused") || logSays("handoff opened"); }, 30s, 20ms))
        << showLog();
    EXPECT_TRUE(logSays("handoff notDelivered(fileChanged)")) << "the copy's path is left in the dialog\n" << showLog();
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(made.front()); }, 30s, 50ms))
        << "the copy of the version gone is kept\n"
        << showLog();
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), naming("1024\u00D7768")))
        << "the bar never showed the photo as it is now\n"
        << showLog();
    EXPECT_EQ(dialogSelects(bus, zenity->child.pid()), std::vector<std::string>{chosen.photo})
        << "the dialog is not left as the person had it";
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), naming("The file changed after Vandrel checked it")))
        << "the bar no longer tells of the refusal\n"
        << showLog();
    desktop.saveScreen(artifacts / ("dialog_after_refused_handoff_" + std::string(chosen.folder) + "_live.png"));

    // Return ends the dialog with whatever it would open.
    EXPECT_EQ(output(desktop, {xdotool.string(), "getactivewindow", "getwindowpid"}),
              std::to_string(zenity->child.pid()));
    output(desktop, {xdotool.string(), "key", "Return"});
    const std::filesystem::path opened = zenity->readOutput(30s);
    EXPECT_NE(opened.parent_path().parent_path(), desktop.home() / ".cache/Vandrel/Ready")
        << "the dialog handed over the copy of a version gone: " << opened;
    EXPECT_EQ(opened, shown) << "the dialog is not as the person had it";

    zenity->child.kill(SIGTERM);
    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

INSTANTIATE_TEST_SUITE_P(
    OtherAppsLive, OtherAppsRefusal,
    ::testing::Values(ChosenPhoto{"a photo alone", "photos", "big.png", {}},
                      ChosenPhoto{"a camera's photos",
                                  "DCIM",
                                  "IMG_0004.jpg",
                                  {"IMG_0001.jpg", "IMG_0002.jpg", "IMG_0003.jpg", "IMG_0005.jpg", "IMG_0006.jpg",
                                   "IMG_0007.jpg", "IMG_0008.jpg", "IMG_0009.jpg"}}),
    [](const ::testing::TestParamInfo<ChosenPhoto>& info) { return std::string(info.param.folder); });

// Presses the shown element of `pid` that `matches` as a screen reader presses it (a check box by
// toggling it), once there is one; false when there never is.
bool pressShown(LiveAccessibility& bus, pid_t pid, const std::function<bool(const AXElement&)>& matches) {
    return waitUntil(
        [&] {
            const std::optional<AXElement> app = bus.application(pid);
            for (const AXElement& element : app ? app->descendants(14, 3000) : std::vector<AXElement>{}) {
                if (!element.hasState(ElementState::showing) || !element.hasState(ElementState::sensitive)) continue;
                if (matches(element)) return element.doAction(element.role() == "check box" ? "Toggle" : "Press");
            }
            return false;
        },
        60s, 100ms);
}

// Seventy photos of a camera's folder, all selected in zenity's dialog that takes several, are made
// into one ZIP. One of them is replaced while Bundle & Use hands the ZIP over: Open is not pressed, and
// the dialog's list selects the seventy again, more than a screen shows, so that Return opens them,
// never the beginning GTK completes the emptied location field with.
TEST(OtherAppsLive, AZipRefusedDuringTheHandOffLeavesEveryPhotoSelected) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    constexpr std::size_t count = 70;
    const std::filesystem::path folder = desktop.home() / "DCIM";
    std::vector<std::filesystem::path> photos;
    for (std::size_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04zu.jpg", i);
        photos.push_back(folder / name);
        if (i == 1) {
            writePicture(desktop, photos.back(), 64, 48, false);
        } else {
            std::filesystem::copy_file(photos.front(), photos.back());
        }
    }
    const std::filesystem::path next = desktop.home() / "staging" / "next.jpg";
    writePicture(desktop, next, 80, 60, false);

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    auto zenity = desktop.run(
        {"/usr/bin/zenity", "--file-selection", "--multiple", "--filename=" + photos.front().string()});
    const auto listsAll = [&] { return dialogLists(bus, zenity->child.pid(), count); };
    ASSERT_TRUE(waitUntil(listsAll, 60s, 100ms));
    output(desktop, {xdotool.string(), "key", "ctrl+a"});
    ASSERT_TRUE(waitUntil(
        [&] { return dialogSelects(bus, zenity->child.pid()).value_or(std::vector<std::string>{}).size() == count; },
        30s, 100ms));
    const bool zipOffered = pressShown(bus, vandrel.pid(), named("check box", "Make one ZIP"));
    desktop.saveScreen(artifacts / "bar_zip_of_seventy_live.png");
    ASSERT_TRUE(zipOffered) << "the bar offers no ZIP of the photos\n" << showLog();

    const auto logSays = [&](const std::string& words) { return readAll(log).find(words) != std::string::npos; };
    ASSERT_TRUE(pressShown(bus, vandrel.pid(), named("push button", "Bundle & Use")))
        << "the bar offers no Bundle & Use\n"
        << showLog();
    ASSERT_TRUE(waitUntil([&] { return logSays("location field focused: entering the path"); }, 60s, 2ms)) << showLog();
    const std::filesystem::path beside = folder / ".IMG_0005.jpg.saving";
    std::filesystem::copy_file(next, beside);
    std::filesystem::rename(beside, photos[4]);
    ASSERT_TRUE(waitUntil([&] { return logSays("handoff refused") || logSays("handoff opened"); }, 30s, 20ms))
        << showLog();
    EXPECT_TRUE(logSays("handoff notDelivered(fileChanged)")) << "the ZIP's path is left in the dialog\n" << showLog();
    EXPECT_EQ(dialogSelects(bus, zenity->child.pid()).value_or(std::vector<std::string>{}).size(), count)
        << "the dialog is not left as the person had it";
    desktop.saveScreen(artifacts / "dialog_after_refused_zip_live.png");

    EXPECT_EQ(output(desktop, {xdotool.string(), "getactivewindow", "getwindowpid"}),
              std::to_string(zenity->child.pid()));
    output(desktop, {xdotool.string(), "key", "Return"});
    std::string opened;
    for (const std::filesystem::path& photo : photos) opened += (opened.empty() ? "" : "|") + photo.string();
    EXPECT_EQ(zenity->readOutput(30s), opened) << "the dialog does not open the photos the person chose";

    zenity->child.kill(SIGTERM);
    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// How many times the log says `words`.
std::size_t occurrences(const std::string& text, const std::string& words) {
    std::size_t count = 0;
    for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1)) ++count;
    return count;
}

// A large photo beside zenity's dialog is replaced again and again, as a program saving it would;
// each time the bar checks it again and says "Preparing". Apply & Use, pressed as a screen reader
// presses it whenever it is offered while the bar says so, is each time honoured (the dialog is
// handed a copy, or the hand-off says why not) or refused with a notice, and the log tells which:
// never nothing, also when the bar moves on between the press and the button's click.
TEST(OtherAppsLive, EveryPressOfApplyAndUseWhilePreparingIsHonouredOrRefused) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const std::filesystem::path shown = desktop.home() / "photos" / "big.png";
    writePicture(desktop, shown, 2400, 1700, true);
    const std::vector<std::filesystem::path> versions = {desktop.home() / "staging" / "a.png",
                                                         desktop.home() / "staging" / "b.png"};
    writePicture(desktop, versions[0], 2400, 1600, true);
    writePicture(desktop, versions[1], 2200, 1700, true);

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + shown.string()});
    ASSERT_TRUE(waitForVerdict(bus, vandrel.pid(), "Ready to use")) << showLog();

    // What the route answers a press with: the end of a hand-off, or a refusal.
    const auto answers = [&] {
        const std::string text = readAll(log);
        return occurrences(text, "[macapp] info: handoff ") + occurrences(text, "[macapp] default: handoff refused");
    };
    // Presses Apply & Use while the bar says "Preparing" and offers it; false when it never does.
    const auto pressWhilePreparing = [&] {
        return waitUntil(
            [&] {
                const std::optional<AXElement> app = bus.application(vandrel.pid());
                if (!app) return false;
                const std::vector<AXElement> elements = app->descendants(14, 3000);
                const bool preparing = std::any_of(elements.begin(), elements.end(), [](const AXElement& element) {
                    return element.name() == "Preparing" && element.hasState(ElementState::showing);
                });
                if (!preparing) return false;
                for (const AXElement& element : elements) {
                    if (element.role() != "push button" || element.name() != "Apply & Use") continue;
                    if (!element.hasState(ElementState::showing) || !element.hasState(ElementState::sensitive))
                        continue;
                    return element.doAction("Press");
                }
                return false;
            },
            30s, 5ms);
    };

    // Saved again and again by another program while the presses come.
    std::atomic<bool> saving = true;
    std::thread saver([&] {
        for (std::size_t i = 0; saving; ++i) {
            const std::filesystem::path beside = shown.parent_path() / ".big.png.saving";
            std::filesystem::copy_file(versions[i % 2], beside, std::filesystem::copy_options::overwrite_existing);
            std::filesystem::rename(beside, shown);
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + 50 * (i % 3)));
        }
    });
    int pressed = 0;
    for (int round = 0; round < 9 && zenity->child.running(); ++round) {
        const std::size_t before = answers();
        // After a refusal, its notice shown until the person acts on it, the bar no longer offers
        // Apply & Use while it says "Preparing": the presses end there.
        if (!pressWhilePreparing()) break;
        ++pressed;
        EXPECT_TRUE(waitUntil([&] { return answers() > before || !zenity->child.running(); }, 60s, 50ms))
            << "press " << pressed << " while preparing did nothing\n"
            << showLog();
    }
    saving = false;
    saver.join();
    EXPECT_GT(pressed, 0) << "Apply & Use was never offered while the bar said Preparing\n" << showLog();
    std::cout << pressed << " presses, " << occurrences(readAll(log), "handoff asked") << " reached the route\n";

    zenity->child.kill(SIGTERM);
    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// 3,000 photos selected at once (Ctrl+A) in zenity's dialog for several files, where one of them was
// selected before and the bar offered to hand a copy of it without its location: while zenity tells
// them the bar never says it can't read the selection; once it has read every one of them it says
// that Vandrel can hand zenity one file (zenity would take them all), with the merge and the ZIP that
// make one of them, shows no verdict, and offers no Apply & Use that would hand over one copy in place
// of the 3,000 chosen.
TEST(OtherAppsLive, TheBarReadsEveryOneOfThousandsOfSelectedPhotos) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    constexpr int count = 3000;
    const std::filesystem::path folder = desktop.home() / "many";
    std::filesystem::create_directories(folder);
    const std::filesystem::path first = folder / "m0000.jpg";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(first.string()), "JPEG"));
    output(desktop, {exiftool.string(), "-q", "-overwrite_original", "-XMP-exif:GPSLatitude=48.8584",
                     "-XMP-exif:GPSLongitude=2.2945", "-XMP-exif:GPSLatitudeRef=N", "-XMP-exif:GPSLongitudeRef=E",
                     first.string()});
    for (int i = 1; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "m%04d.jpg", i);
        std::filesystem::copy_file(first, folder / name);
    }

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);

    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--multiple", "--filename=" + first.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), named("check box", "Remove location")))
        << "no bar offering to take the first photo's location out\n"
        << showLog();
    // All of a big folder is selected once GTK lists its last file.
    const auto listsAll = [&] { return dialogLists(bus, zenity->child.pid(), count); };
    ASSERT_TRUE(waitUntil(listsAll, 120s, 200ms));
    output(desktop, {xdotool.string(), "key", "ctrl+a"});

    // What the bar shows while zenity tells the 3,000, looked at again and again until it names them.
    bool saysCantRead = false;
    bool saysOneFile = false;
    bool saysVerdict = false;
    const std::string oneFile =
        "Vandrel can hand one file to zenity, Switch on Merge into PDF or Make one ZIP, or pick one file.";
    waitUntil(
        [&] {
            const std::optional<AXElement> app = bus.application(vandrel.pid());
            for (const AXElement& element : app ? app->descendants(14, 3000) : std::vector<AXElement>{}) {
                if (!element.hasState(ElementState::showing)) continue;
                const std::string name = element.name().value_or("");
                saysCantRead = saysCantRead || name.starts_with("Vandrel can't read this selection");
                saysOneFile = saysOneFile || name == oneFile;
            }
            return saysOneFile;
        },
        180s, 50ms);
    EXPECT_TRUE(saysOneFile) << "the bar does not say Vandrel can hand zenity one file\n" << showLog();
    // A machine quick enough reads the 3,000 in one pass, and the bar need not say it reads them.
    EXPECT_FALSE(saysCantRead) << "the bar said it can't read a selection it was reading\n" << showLog();
    if (const std::optional<AXElement> app = bus.application(vandrel.pid())) {
        for (const AXElement& element : app->descendants(14, 3000)) {
            if (element.hasState(ElementState::showing) && element.name() == "Ready to use") saysVerdict = true;
        }
    }
    EXPECT_FALSE(saysVerdict) << "the bar said the 3,000 are ready to use\n" << showLog();
    EXPECT_NE(readAll(log).find("selection: 3000 files"), std::string::npos) << showLog();
    EXPECT_FALSE(buttonFrame(bus, vandrel.pid(), "Apply & Use", true)) << "Apply & Use offered for one of them\n"
                                                                       << showLog();
    desktop.saveScreen(artifacts / "bar_thousands_selected_live.png");
    zenity->child.kill(SIGTERM);
    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// The real program in the background, with what it writes on standard error kept in `errors` (GLib
// prints its libraries' warnings there), logging to `log` at its usual level.
Child startKeepingStandardError(LiveDesktop& desktop, const std::filesystem::path& log,
                                const std::filesystem::path& errors) {
    std::map<std::string, std::string> environment = desktop.environment();
    environment["QT_QPA_PLATFORM"] = "xcb";
    environment["VANDREL_LOG_FILE"] = log.string();
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment[name] = value;
    }
    const std::string program = std::string(VANDREL_TEST_BIN) + "/vandrel";
    return Child({"/bin/sh", "-c", "exec \"$0\" --background 2>>\"$1\"", program, errors.string()}, environment);
}

// What the bar of `pid` shows at one look.
struct BarLook {
    bool offersConfirm = false;
    bool saysFailed = false;
    bool saysBeingWritten = false;
    bool saysFine = false;
    bool saysReady = false;
};

BarLook lookAtBar(LiveAccessibility& bus, pid_t pid) {
    BarLook look;
    const std::optional<AXElement> app = bus.application(pid);
    if (!app) return look;
    for (const AXElement& element : app->descendants(14, 3000)) {
        if (!element.hasState(ElementState::showing)) continue;
        const std::string name = element.name().value_or("");
        if (element.role() == "push button" && name == "Apply & Use" && element.hasState(ElementState::sensitive)) {
            look.offersConfirm = true;
        }
        look.saysFailed = look.saysFailed || name.starts_with("Couldn't prepare");
        look.saysBeingWritten = look.saysBeingWritten || name == "Being written";
        look.saysFine = look.saysFine || name.starts_with("Fine as is");
        look.saysReady = look.saysReady || name.starts_with("Ready to use");
    }
    return look;
}

// The lines of `text` that hold any of `words`.
std::string linesWithAnyOf(const std::string& text, const std::vector<std::string>& words) {
    std::istringstream lines(text);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        if (std::any_of(words.begin(), words.end(),
                        [&](const std::string& word) { return line.find(word) != std::string::npos; })) {
            found += line + "\n";
        }
    }
    return found;
}

// Another program writes the picture zenity's dialog shows slowly, in chunks, as a download or a
// slow copy writes it. Meanwhile the bar says the file is being written: it never offers Apply & Use
// and never says it couldn't prepare. Once the file is closed the bar shows it whole (it has a
// location to take out), and nothing the decoders met in a half-written file reaches the log or
// standard error.
TEST(OtherAppsLive, APictureAnotherProgramWritesSlowlyIsShownOnceItIsWhole) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const std::filesystem::path shown = desktop.home() / "downloads" / "photo.jpg";
    const std::filesystem::path staging = desktop.home() / "staging" / "photo.jpg";
    std::filesystem::create_directories(shown.parent_path());
    std::filesystem::create_directories(staging.parent_path());
    QImage clean(320, 240, QImage::Format_RGB32);
    clean.fill(QColor(40, 90, 160));
    ASSERT_TRUE(clean.save(QString::fromStdString(shown.string()), "JPG", 90));
    // The version coming, large enough to take seconds in chunks, noting where it was taken.
    QImage next(1600, 1200, QImage::Format_RGB32);
    std::uint32_t noise = 12345;
    for (int y = 0; y < next.height(); ++y) {
        for (int x = 0; x < next.width(); ++x) {
            noise = noise * 1664525u + 1013904223u;
            next.setPixel(x, y, qRgb((x + (noise >> 28)) % 256, (y + (noise >> 24)) % 256, (noise >> 16) % 256));
        }
    }
    ASSERT_TRUE(next.save(QString::fromStdString(staging.string()), "JPG", 95));
    output(desktop, {exiftool.string(), "-q", "-overwrite_original", "-XMP-exif:GPSLatitude=48.8584",
                     "-XMP-exif:GPSLongitude=2.2945", "-XMP-exif:GPSLatitudeRef=N", "-XMP-exif:GPSLongitudeRef=E",
                     staging.string()});
    const std::string coming = readAll(staging);
    constexpr std::size_t chunk = 64 * 1024;
    ASSERT_GT(coming.size(), 12 * chunk);

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    const std::filesystem::path errors = desktop.home() / "vandrel.stderr";
    Child vandrel = startKeepingStandardError(desktop, log, errors);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log) + "\nits standard error:\n" + readAll(errors); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + shown.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Fine as is"))) << "no bar for the clean picture\n"
                                                                                 << showLog();

    // Written as a download writes: a chunk every tenth of a second, the file open throughout. Before
    // its last chunk the writer goes on writing in place until the bar has said it is being written,
    // so that the bar is seen while the file is written, however slow the machine.
    std::atomic<bool> barSaidWriting = false;
    std::atomic<bool> written = false;
    std::thread writer([&] {
        std::ofstream out(shown, std::ios::binary | std::ios::trunc);
        const auto put = [&](std::size_t at) {
            out.seekp(static_cast<std::streamoff>(at));
            out.write(coming.data() + at, static_cast<std::streamsize>(std::min(chunk, coming.size() - at)));
            out.flush();
            std::this_thread::sleep_for(100ms);
        };
        const std::size_t last = (coming.size() - 1) / chunk * chunk;
        for (std::size_t at = 0; at < last; at += chunk) put(at);
        for (int i = 0; i < 600 && !barSaidWriting; ++i) put(last - chunk);
        for (int i = 0; i < 10; ++i) put(last - chunk);
        put(last);
        written = true;
    });
    BarLook seen;
    while (!written) {
        const BarLook look = lookAtBar(bus, vandrel.pid());
        if (written) break;  // looked at after the last chunk: the file may be whole
        seen.offersConfirm = seen.offersConfirm || look.offersConfirm;
        seen.saysFailed = seen.saysFailed || look.saysFailed;
        if (look.saysBeingWritten && !seen.saysBeingWritten) {
            desktop.saveScreen(artifacts / "bar_while_written_live.png");
        }
        seen.saysBeingWritten = seen.saysBeingWritten || look.saysBeingWritten;
        if (look.saysBeingWritten) barSaidWriting = true;
    }
    writer.join();
    EXPECT_TRUE(seen.saysBeingWritten) << "the bar never said the file is being written\n" << showLog();
    EXPECT_FALSE(seen.offersConfirm) << "Apply & Use was offered while the file was written\n" << showLog();
    EXPECT_FALSE(seen.saysFailed) << "the bar said it couldn't prepare a file being written\n" << showLog();

    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), named("check box", "Remove location")))
        << "the whole file, with its location, never showed\n"
        << showLog();
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Ready to use"))) << showLog();
    EXPECT_TRUE(buttonFrame(bus, vandrel.pid(), "Apply & Use", true)) << "the whole file is offered\n" << showLog();
    desktop.saveScreen(artifacts / "bar_after_slow_write_live.png");
    const std::vector<std::string> decoderWords = {"VIPS", "libvips", "Premature end", "error in tile", "Corrupt JPEG"};
    EXPECT_EQ(linesWithAnyOf(readAll(log), decoderWords), "") << "decoder warnings in the log";
    EXPECT_EQ(linesWithAnyOf(readAll(errors), decoderWords), "") << "decoder warnings on standard error";
    zenity->child.kill(SIGTERM);
    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// Another program rewrites the picture zenity's dialog shows over and over, every 50 to 150 ms,
// each time whole and closed, one time clean and the next with a location, for seconds. The bar
// never keeps a verdict for a version gone: once the rewriting has begun it says the file is being
// written for as long as it goes on, and offers no Apply & Use and shows no verdict meanwhile
// ("Fine as is" of the clean version before, at most, until it says so). Once the rewriting stops
// it shows the last version, which has a location to take out.
TEST(OtherAppsLive, APictureRewrittenOverAndOverIsBeingWrittenUntilItStops) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const std::filesystem::path shown = desktop.home() / "photos" / "beach.png";
    const std::filesystem::path staging = desktop.home() / "staging";
    writePicture(desktop, staging / "clean.png", 640, 480, false);
    writePicture(desktop, staging / "located.png", 640, 480, true);
    const std::string clean = readAll(staging / "clean.png");
    const std::string located = readAll(staging / "located.png");
    writePicture(desktop, shown, 640, 480, false);

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    auto zenity = desktop.run({"/usr/bin/zenity", "--file-selection", "--filename=" + shown.string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Fine as is"))) << "no bar for the clean picture\n"
                                                                                 << showLog();

    // Rewritten as long as the bar has not said it is being written, and for three seconds after.
    std::atomic<bool> barSaidWriting = false;
    std::atomic<bool> written = false;
    std::thread writer([&] {
        const auto rewrite = [&](const std::string& bytes) {
            std::ofstream out(shown, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        };
        unsigned seed = 11;
        const auto began = std::chrono::steady_clock::now();
        std::optional<std::chrono::steady_clock::time_point> said;
        // A last guard: a bar that never says so fails below.
        while (std::chrono::steady_clock::now() - began < 30s) {
            if (barSaidWriting && !said) said = std::chrono::steady_clock::now();
            if (said && std::chrono::steady_clock::now() - *said > 3s) break;
            rewrite(seed % 2 == 0 ? located : clean);
            seed = seed * 1664525u + 1013904223u;
            std::this_thread::sleep_for(std::chrono::milliseconds(50 + (seed >> 16) % 101));
        }
        rewrite(located);
        written = true;
    });
    BarLook before;  // until the bar said it is being written
    BarLook after;   // from then on, while the file was rewritten
    while (!written) {
        const BarLook look = lookAtBar(bus, vandrel.pid());
        if (written) break;  // looked at after the last version was written
        if (look.saysBeingWritten && !barSaidWriting) desktop.saveScreen(artifacts / "bar_while_rewritten_live.png");
        if (look.saysBeingWritten) barSaidWriting = true;
        BarLook& seen = barSaidWriting ? after : before;
        seen.offersConfirm = seen.offersConfirm || look.offersConfirm;
        seen.saysFine = seen.saysFine || (look.saysFine && !look.saysBeingWritten);
        seen.saysReady = seen.saysReady || look.saysReady;
        seen.saysFailed = seen.saysFailed || look.saysFailed;
    }
    writer.join();
    EXPECT_TRUE(barSaidWriting) << "the bar never said the file is being written\n" << showLog();
    EXPECT_FALSE(before.offersConfirm || after.offersConfirm) << "Apply & Use was offered while it was rewritten";
    EXPECT_FALSE(before.saysReady || after.saysReady) << "a version with a location was shown while it was rewritten";
    EXPECT_FALSE(after.saysFine) << "a clean version was shown as fine while it was rewritten\n" << showLog();
    EXPECT_FALSE(before.saysFailed || after.saysFailed) << "the bar said it couldn't prepare\n" << showLog();

    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), named("check box", "Remove location")))
        << "the last version, with its location, never showed\n"
        << showLog();
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Ready to use"))) << showLog();
    EXPECT_TRUE(buttonFrame(bus, vandrel.pid(), "Apply & Use", true)) << "the last version is offered\n" << showLog();
    desktop.saveScreen(artifacts / "bar_after_rewriting_live.png");
    EXPECT_EQ(readAll(shown), located);
    zenity->child.kill(SIGTERM);
    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// The picture zenity's dialog shows lies beneath a FUSE mount (bindfs), as on a network share, and
// another program gives it a location where the mount takes it from: the kernel never hears of it.
// The bar still follows it within a few seconds, and the log says once why it looks rather than
// listens.
TEST(OtherAppsLive, TheBarFollowsAPictureChangedBeneathAFuseMount) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    const std::filesystem::path source = desktop.home() / "share-source";
    const std::filesystem::path mounted = desktop.home() / "share";
    std::filesystem::create_directories(mounted);
    writePicture(desktop, source / "beach.png", 640, 480, false);
    writePicture(desktop, desktop.home() / "staging" / "located.png", 800, 600, true);
    testing::TestMount mount = testing::TestMount::fuse(source, mounted);
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));

    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    auto zenity = desktop.run(
        {"/usr/bin/zenity", "--file-selection", "--filename=" + (mounted / "beach.png").string()});
    ASSERT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Fine as is"))) << "no bar for the clean picture\n"
                                                                                 << showLog();

    output(desktop,
           {"/bin/cp", (desktop.home() / "staging" / "located.png").string(), (source / "beach.png").string()});
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), named("check box", "Remove location")))
        << "written beneath the mount, the picture has a location the bar does not show\n"
        << showLog();
    EXPECT_TRUE(waitForShown(bus, vandrel.pid(), verdictStarting("Ready to use"))) << showLog();
    desktop.saveScreen(artifacts / "bar_follows_beneath_fuse_live.png");
    const std::string said = linesWithAnyOf(readAll(log), {"in a fuse file system are looked at every 2 seconds"});
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once\n" << showLog();
    zenity->child.kill(SIGTERM);
    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
    mount.unmount();
}

// Another program with a huge accessibility tree: its own Open dialog over a folder of 8,000 files,
// all of them selected (32,000 cells in its file table), beside a plain window of its own.
const std::filesystem::path hugeTreePeer = std::filesystem::path(VANDREL_TEST_PROGRAMS) / "huge_tree_peer.py";
constexpr int hugeFolderFiles = 8000;

std::unique_ptr<LiveDesktop::Program> startHugeTreePeer(LiveDesktop& desktop) {
    const std::filesystem::path folder = desktop.home() / "many";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < hugeFolderFiles; ++i) std::ofstream(folder / ("f" + std::to_string(i) + ".txt"));
    return desktop.run({"/usr/bin/python3", hugeTreePeer.string(), folder.string(), std::to_string(hugeFolderFiles)});
}

bool hasVisibleWindow(LiveDesktop& desktop, pid_t pid) {
    return !output(desktop, {xdotool.string(), "search", "--onlyvisible", "--pid", std::to_string(pid)}).empty();
}

// Whether the window manager's active window is named `name`, within a while.
bool waitForActiveWindowNamed(LiveDesktop& desktop, const std::string& name) {
    return waitUntil(
        [&] {
            return output(desktop, {xdotool.string(), "getactivewindow", "getwindowname"}) == name;
        },
        15s, 100ms);
}

// Reading the huge program whole would hold the watcher for minutes. Each pass over it reads no more
// than a pass may, so that with the program up: its plain window in front has F12 to itself, a
// zenity dialog gets its bar, and a stop ends the program at once rather than at the forced exit.
TEST(OtherAppsLive, AProgramWithAHugeTreeNeverHoldsTheBarOrTheStop) {
    if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
        GTEST_SKIP() << *missing << " is missing (scripts/install-deps installs it)";
    }
    if (::access(xdotool.c_str(), X_OK) != 0) GTEST_SKIP() << xdotool << " is missing (scripts/install-deps)";
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();

    auto peer = startHugeTreePeer(desktop);
    // Listing and selecting 8,000 files takes GTK a while on a loaded machine.
    ASSERT_EQ(peer->readOutput(180s), "selected " + std::to_string(hugeFolderFiles))
        << "the huge program did not come up (python3-gi, scripts/install-deps)";

    // Its plain window in front: whatever the bar did over its dialog, F12 is the window's.
    auto activate = desktop.run({xdotool.string(), "search", "--name", "^Plain window$", "windowactivate"});
    activate->child.wait(5s);
    ASSERT_TRUE(waitForActiveWindowNamed(desktop, "Plain window"));
    // The bar goes when the window system shows another window in front; a pass over the huge tree
    // takes at most a few seconds, where reading it whole takes minutes.
    EXPECT_TRUE(waitUntil([&] { return !hasVisibleWindow(desktop, vandrel.pid()); }, 20s, 100ms))
        << "the bar stays while the dialog is behind\n"
        << showLog();
    output(desktop, {xdotool.string(), "key", "F12"});
    EXPECT_EQ(peer->readOutput(10s), "key F12") << "F12 went to the bar\n" << showLog();

    // A zenity dialog over a small folder, with the huge program still up, gets its bar.
    std::ofstream(desktop.home() / "plain.txt") << "x";
    auto zenity = desktop.run(
        {"/usr/bin/zenity", "--file-selection", "--filename=" + (desktop.home() / "plain.txt").string()});
    EXPECT_TRUE(waitUntil([&] { return hasVisibleWindow(desktop, vandrel.pid()); }, 20s, 100ms))
        << "no bar came up under zenity's dialog\n"
        << showLog();
    desktop.saveScreen(artifacts / "attached_bar_beside_huge_tree_live.png");

    // Back to the huge dialog, whose reading is under way when the stop comes. The stop ends the
    // program by itself, not by the forced exit five seconds after the signal, which ends it with 1.
    auto back = desktop.run({xdotool.string(), "search", "--name", "^Huge folder$", "windowactivate"});
    back->child.wait(5s);
    ASSERT_TRUE(waitForActiveWindowNamed(desktop, "Huge folder"));
    std::this_thread::sleep_for(1s);
    vandrel.kill(SIGTERM);
    const std::optional<int> status = vandrel.wait(10s);
    ASSERT_TRUE(status) << "still running ten seconds after SIGTERM\n" << showLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << showLog();
    zenity->child.kill(SIGTERM);
}

// An editor lists the document it opened among the recent files once it has loaded it, seconds
// later; a mail program reads an attached file again at every draft it saves, hours later. The
// stand-in does both with the fixed copy the bar handed to its GTK Open dialog: the original takes
// the copy's place in the list after the late listing too, and the copy outlives the hour the ready
// folder keeps results for while the program runs, and goes after it ended.
TEST(OtherAppsLive, AProgramListingTheCopyLateAndReadingItAgainHoursLaterIsServedWhileItRuns) {
    if (const std::optional<std::string> missing = missingTools()) GTEST_SKIP() << *missing;
    if (std::system("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gtk\", \"3.0\")' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 with GTK 3's bindings is missing (scripts/install-deps)";
    }
    LiveDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << desktop.error();
    ASSERT_TRUE(testing::setAccessibilityEnabled(true));
    const std::filesystem::path original = locatedPhoto(desktop);
    const std::filesystem::path log = desktop.home() / "vandrel.log";
    Child vandrel = startInTheBackground(desktop, log);
    auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(vandrel.running()) << showLog();

    const std::filesystem::path control = desktop.home() / "editor";
    std::filesystem::create_directories(control);
    constexpr int listedAfterSeconds = 8;
    auto editor = desktop.run({"/usr/bin/python3", std::string(VANDREL_TEST_PROGRAMS) + "/late_editor.py",
                               std::to_string(listedAfterSeconds), original.string(), control.string()});
    std::string barWindow;
    ASSERT_TRUE(visibleWindowOf(desktop, vandrel.pid(), barWindow)) << "no bar came up\n" << showLog();
    ASSERT_TRUE(waitForFixedCopy(desktop, "shot.png")) << "the bar made no fixed picture\n" << showLog();
    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);
    ASSERT_TRUE(waitForVerdict(bus, vandrel.pid(), "Ready to use")) << "the bar is not ready\n" << showLog();
    ASSERT_TRUE(pressApplyAndUse(desktop, bus, vandrel.pid())) << "the bar offers no Apply & Use\n" << showLog();

    const std::string chosen = editor->readOutput(20s);
    ASSERT_TRUE(chosen.starts_with("chosen ")) << "the program opened nothing: " << chosen << "\n" << showLog();
    const std::filesystem::path copy = chosen.substr(std::string("chosen ").size());
    ASSERT_EQ(copy.parent_path().parent_path(), desktop.home() / ".cache/Vandrel/Ready") << chosen;
    const std::uintmax_t copySize = std::filesystem::file_size(copy);

    const std::filesystem::path recent = desktop.home() / ".local/share/recently-used.xbel";
    const auto listsTheOriginalOnly = [&] {
        const std::string text = readAll(recent);
        return text.find("file://" + original.string()) != std::string::npos &&
               text.find(".cache/Vandrel") == std::string::npos;
    };
    const auto putBacks = [&] {
        const std::string text = readAll(log);
        int count = 0;
        for (auto at = text.find("the original in place of the copy"); at != std::string::npos;
             at = text.find("the original in place of the copy", at + 1)) {
            ++count;
        }
        return count;
    };
    EXPECT_TRUE(waitUntil(listsTheOriginalOnly, 10s, 100ms)) << readAll(recent) << showLog();
    const int putBackBefore = putBacks();
    ASSERT_EQ(editor->readOutput(std::chrono::seconds(listedAfterSeconds + 20)), "listed");
    EXPECT_TRUE(waitUntil([&] { return putBacks() > putBackBefore && listsTheOriginalOnly(); }, 10s, 100ms))
        << "the late listing of the copy stays\n"
        << readAll(recent) << showLog();

    // Hours later the program reads the file again: the ready folder's clearing kept it.
    const ReadyFolderSweeper sweeper(desktop.home() / ".cache/Vandrel/Ready");
    sweeper.sweep(WallTime::clock::now() + 2h);
    std::ofstream(control / "read-again").close();
    EXPECT_EQ(editor->readOutput(10s), "read " + std::to_string(copySize) + " bytes");

    std::ofstream(control / "quit").close();
    ASSERT_TRUE(editor->child.wait(10s)) << "the program did not end";
    sweeper.sweep(WallTime::clock::now() + 2h);
    EXPECT_FALSE(std::filesystem::exists(copy.parent_path())) << "the copy goes once its program ended";
    EXPECT_TRUE(waitUntil(listsTheOriginalOnly, 10s, 100ms)) << readAll(recent);

    vandrel.kill(SIGTERM);
    EXPECT_TRUE(vandrel.wait(10s)) << showLog();
}

// The real program in the background on a 1600x1000 screen, where zenity's Open dialog at its
// default size leaves no room above or below it, and a plain picture to open there.
class OtherAppsOnAShortScreen : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
            GTEST_SKIP() << *missing << " is missing (scripts/install-deps installs it)";
        }
        if (::access(xdotool.c_str(), X_OK) != 0) GTEST_SKIP() << xdotool << " is missing (scripts/install-deps)";
        desktop_ = std::make_unique<LiveDesktop>("1600x1000x24");
        ASSERT_TRUE(desktop_->ready()) << desktop_->error();
        ASSERT_TRUE(testing::setAccessibilityEnabled(true));

        picture_ = desktop_->home() / "plain.png";
        QImage plain(320, 240, QImage::Format_RGB32);
        plain.fill(qRgb(40, 120, 200));
        ASSERT_TRUE(plain.save(QString::fromStdString(picture_.string()), "PNG"));

        log_ = desktop_->home() / "vandrel.log";
        vandrel_ = startInTheBackground(*desktop_, log_);
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(vandrel_.running()) << showLog();
    }
    std::string showLog() const { return "vandrel's log:\n" + readAll(log_); }

    std::unique_ptr<LiveDesktop> desktop_;
    std::filesystem::path picture_;
    std::filesystem::path log_;
    Child vandrel_;
};

// On a 1600x1000 screen zenity's Open dialog at its default size leaves no room above or below it:
// the bar covers the dialog, over its file list, and the dialog's own Cancel still answers a click.
TEST_F(OtherAppsOnAShortScreen, TheBarLeavesTheDialogsButtonsClearWhenItMustCoverIt) {
    auto zenity = desktop_->run({"/usr/bin/zenity", "--file-selection", "--filename=" + picture_.string()});
    std::string barWindow;
    std::optional<Rect> bar = visibleWindowOf(*desktop_, vandrel_.pid(), barWindow);
    ASSERT_TRUE(bar) << "no bar came up under the dialog\n" << showLog();

    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);  // connects to the accessibility bus
    std::optional<Rect> cancel;
    std::optional<Rect> ok;
    const bool buttonsShown = waitUntil(
        [&] {
            cancel = buttonFrame(bus, zenity->child.pid(), "Cancel");
            ok = buttonFrame(bus, zenity->child.pid(), "OK");
            return cancel && ok;
        },
        10s, 200ms);
    ASSERT_TRUE(buttonsShown) << "zenity's buttons are not on the accessibility bus";
    // Where the bar settled once the watcher read the dialog's controls.
    std::this_thread::sleep_for(1s);
    bar = visibleWindowOf(*desktop_, vandrel_.pid(), barWindow);
    ASSERT_TRUE(bar);
    desktop_->saveScreen(artifacts / "attached_bar_over_dialog_live.png");

    EXPECT_GT(bar->y, 0);
    EXPECT_LE(bar->y + bar->height, 1000);
    EXPECT_FALSE(cancel->intersects(*bar)) << "the bar at " << bar->y << " covers Cancel at " << cancel->y;
    EXPECT_FALSE(ok->intersects(*bar)) << "the bar at " << bar->y << " covers OK at " << ok->y;

    click(*desktop_, static_cast<int>(cancel->midX()), static_cast<int>(cancel->y + cancel->height / 2));
    const std::optional<int> status = zenity->child.wait(10s);
    ASSERT_TRUE(status) << "the click on Cancel did not reach the dialog\n" << showLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "zenity ends as cancelled";

    vandrel_.kill(SIGTERM);
    EXPECT_TRUE(vandrel_.wait(10s)) << showLog();
}

// A part of another program's dialog the person can use, as its accessibility tree shows it.
struct ShownControl {
    std::string role;
    std::string name;
    Rect frame;
};

// Every shown part of `pid`'s windows that takes the focus or a click, each table as one.
std::vector<ShownControl> shownControls(LiveAccessibility& bus, pid_t pid) {
    const std::optional<AXElement> app = bus.application(pid);
    if (!app) return {};
    static const std::vector<std::string> acting = {"push button", "toggle button", "combo box", "check box",
                                                    "radio button"};
    static const std::vector<std::string> holders = {"split pane", "scroll pane", "viewport", "file chooser",
                                                     "dialog",     "frame",       "panel",    "filler"};
    std::vector<ShownControl> controls;
    std::vector<Rect> tables;
    for (const AXElement& element : app->descendants(16, 4000)) {
        const std::string role = element.role().value_or("");
        const std::optional<ElementStates> states = element.states();
        if (!states || !states->has(ElementState::showing)) continue;
        if (std::find(holders.begin(), holders.end(), role) != holders.end()) continue;
        const bool isTable = role == "table" || role == "tree table";
        const bool acts = std::find(acting.begin(), acting.end(), role) != acting.end() ||
                          states->has(ElementState::focusable) || states->has(ElementState::editable);
        if (!isTable && !acts) continue;
        const std::optional<Rect> frame = element.readFrame();
        if (!frame || frame->width <= 1 || frame->height <= 1) continue;
        // A table's headers and cells are the table.
        if (std::any_of(tables.begin(), tables.end(), [&](const Rect& table) { return table.contains(*frame); }))
            continue;
        if (isTable) tables.push_back(*frame);
        controls.push_back({role, element.name().value_or(""), *frame});
    }
    return controls;
}

// Zenity's Open dialog with a file-type filter on a 1600x1000 screen leaves no room above or below
// it. The bar covers the file list alone: the filter between the list and the buttons, the buttons,
// the path bar and the places stay clear, from the moment the bar first shows.
TEST_F(OtherAppsOnAShortScreen, OverZenitysDialogTheBarHidesOnlyItsFileListFromTheStart) {
    auto zenity = desktop_->run({"/usr/bin/zenity", "--file-selection", "--filename=" + picture_.string(),
                                 "--file-filter=Pictures | *.png *.jpg", "--file-filter=All files | *"});
    std::string barWindow;
    const std::optional<Rect> first = visibleWindowOf(*desktop_, vandrel_.pid(), barWindow);
    ASSERT_TRUE(first) << "no bar came up under the dialog\n" << showLog();

    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);  // connects to the accessibility bus
    std::vector<ShownControl> controls;
    const auto has = [&](const std::string& role) {
        return std::any_of(controls.begin(), controls.end(), [&](const ShownControl& c) { return c.role == role; });
    };
    const bool dialogShown = waitUntil(
        [&] {
            controls = shownControls(bus, zenity->child.pid());
            return has("push button") && has("combo box") && has("table");
        },
        10s, 200ms);
    ASSERT_TRUE(dialogShown) << "zenity's dialog is not on the bus";

    // The bar stays where it first showed: it read the dialog before it showed.
    for (int i = 0; i < 6; ++i) {
        std::this_thread::sleep_for(250ms);
        const std::optional<Rect> now = visibleWindowOf(*desktop_, vandrel_.pid(), barWindow);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->y, first->y) << "the bar moved after it showed\n" << showLog();
    }
    desktop_->saveScreen(artifacts / "attached_bar_beside_controls_live.png");

    std::vector<std::string> hidden;
    for (const ShownControl& control : controls) {
        if (control.frame.intersects(*first)) hidden.push_back(control.role + " " + control.name);
    }
    EXPECT_EQ(hidden, std::vector<std::string>{"table Files"}) << "the bar at " << first->y << "-" << first->maxY();

    zenity->child.kill(SIGTERM);
    vandrel_.kill(SIGTERM);
    EXPECT_TRUE(vandrel_.wait(10s)) << showLog();
}

// What of `controls` lies under `bar`, by role and name.
std::vector<std::string> hiddenBy(const Rect& bar, const std::vector<ShownControl>& controls) {
    std::vector<std::string> hidden;
    for (const ShownControl& control : controls) {
        if (control.frame.intersects(bar)) hidden.push_back(control.role + " " + control.name);
    }
    return hidden;
}

// GTK 3's Open dialog with more options in an expander below its file list, as an editor shows it,
// at a size that leaves the bar no room above or below it on a 1600x1000 screen. Opening the
// options in the dialog, which keeps its size, shows a check box and two drop-downs where the file
// list was: the bar moves off them, as it stood off the other controls before.
TEST_F(OtherAppsOnAShortScreen, TheBarMovesOffWhatAnExpanderShowsInTheDialog) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (::access(python.c_str(), X_OK) != 0) GTEST_SKIP() << python << " is missing (scripts/install-deps)";
    const std::filesystem::path script = std::filesystem::path(VANDREL_SOURCE_DIR) /
                                         "tests/other_dialogs/live/expanding_open_dialog.py";
    auto dialog = desktop_->run({python.string(), script.string(), desktop_->home().string(), "1100", "860"});
    std::string barWindow;
    std::optional<Rect> bar = visibleWindowOf(*desktop_, vandrel_.pid(), barWindow);
    ASSERT_TRUE(bar) << "no bar came up over the dialog\n" << showLog();

    LiveAccessibility bus;
    ASSERT_EQ(bus.availability(), AccessibilityReason::available);  // connects to the accessibility bus
    std::vector<ShownControl> controls;
    std::vector<std::string> hidden;
    const auto hidesOnlyTheFileList = [&] {
        controls = shownControls(bus, dialog->child.pid());
        bar = visibleWindowOf(*desktop_, vandrel_.pid(), barWindow);
        hidden = bar ? hiddenBy(*bar, controls) : std::vector<std::string>{};
        return bar && hidden == std::vector<std::string>{"table Files"};
    };
    const auto shows = [&](const std::string& role, const std::string& name) {
        return std::any_of(controls.begin(), controls.end(),
                           [&](const ShownControl& c) { return c.role == role && c.name == name; });
    };
    ASSERT_TRUE(waitUntil(hidesOnlyTheFileList, 15s, 200ms))
        << "before the options open, the bar at " << (bar ? bar->y : -1) << " hides "
        << ::testing::PrintToString(hidden);
    ASSERT_FALSE(shows("check box", "Show hidden files"));
    const Rect closed = *bar;
    std::string dialogWindow;
    const std::optional<Rect> frame = visibleWindowOf(*desktop_, dialog->child.pid(), dialogWindow);
    ASSERT_TRUE(frame);

    std::optional<AXElement> expander;
    if (const std::optional<AXElement> app = bus.application(dialog->child.pid())) {
        for (const AXElement& element : app->descendants(16, 4000)) {
            if (element.name() == "More Options" && element.role() == "toggle button") expander = element;
        }
    }
    ASSERT_TRUE(expander) << "the dialog shows no More Options";
    ASSERT_TRUE(expander->doAction("activate"));
    ASSERT_TRUE(waitUntil(
        [&] {
            controls = shownControls(bus, dialog->child.pid());
            return shows("check box", "Show hidden files");
        },
        10s, 200ms))
        << "the options did not open";
    EXPECT_EQ(visibleWindowOf(*desktop_, dialog->child.pid(), dialogWindow), frame) << "the dialog kept its size";

    const bool clear = waitUntil(hidesOnlyTheFileList, 15s, 200ms);
    desktop_->saveScreen(artifacts / "attached_bar_after_expander_live.png");
    EXPECT_TRUE(clear) << "with the options open the bar at " << (bar ? bar->y : -1) << " (at " << closed.y
                       << " before) hides " << ::testing::PrintToString(hidden) << "\n"
                       << showLog();
    EXPECT_EQ(std::count_if(controls.begin(), controls.end(),
                            [](const ShownControl& c) { return c.role == "combo box"; }),
              2)
        << "the encoding and the file type show";

    dialog->child.kill(SIGTERM);
    vandrel_.kill(SIGTERM);
    EXPECT_TRUE(vandrel_.wait(10s)) << showLog();
}

// A person at the keyboard in zenity's Open dialog, with the bar below it: F12 moves the keyboard
// into the bar, Escape gives it back, and the bar's chips and confirm answer keys.
class AttachedBarByKeyboard : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
            GTEST_SKIP() << *missing << " is missing (scripts/install-deps installs it)";
        }
        for (const std::filesystem::path& tool : {xdotool, exiftool}) {
            if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << tool << " is missing (scripts/install-deps)";
        }
        ASSERT_TRUE(desktop_.ready()) << desktop_.error();
        ASSERT_TRUE(testing::setAccessibilityEnabled(true));
        original_ = locatedPhoto(desktop_);
        vandrel_ = startInTheBackground(desktop_, log_);
        std::this_thread::sleep_for(1500ms);
        ASSERT_TRUE(vandrel_.running()) << showLog();
        zenity_ = desktop_.run({"/usr/bin/zenity", "--file-selection", "--filename=" + original_.string()});
        std::string barWindow;
        ASSERT_TRUE(visibleWindowOf(desktop_, vandrel_.pid(), barWindow)) << "no bar came up\n" << showLog();
        ASSERT_TRUE(waitForFixedCopy(desktop_, "shot.png")) << "the bar made no fixed picture\n" << showLog();
        ASSERT_EQ(bus_.availability(), AccessibilityReason::available);
        // The bar has its result once it says so: it offers Apply & Use already while it prepares,
        // and its file is in the Ready folder before it is checked.
        ASSERT_TRUE(waitForVerdict(bus_, vandrel_.pid(), "Ready to use")) << "the bar is not ready\n" << showLog();
        ASSERT_TRUE(buttonFrame(bus_, vandrel_.pid(), "Apply & Use", true)) << "the bar offers no Apply & Use";
        ASSERT_TRUE(waitForKeyboardIn(zenity_->child.pid())) << "the dialog starts with the keyboard";
    }
    void TearDown() override {
        vandrel_.kill(SIGTERM);
        EXPECT_TRUE(vandrel_.wait(10s)) << showLog();
    }

    std::string showLog() { return "vandrel's log:\n" + readAll(log_); }
    void press(const std::string& key) { output(desktop_, {xdotool.string(), "key", key}); }

    // Whether the window manager's active window is one of `pid`'s, and the accessibility bus
    // shows that program's window as active, within a while.
    bool waitForKeyboardIn(pid_t pid) {
        return waitUntil(
            [&] {
                return output(desktop_, {xdotool.string(), "getactivewindow", "getwindowpid"}) == std::to_string(pid) &&
                       activeWindowOf(pid);
            },
            15s, 100ms);
    }
    std::optional<AXElement> activeWindowOf(pid_t pid) {
        const std::optional<AXElement> app = bus_.application(pid);
        if (!app) return std::nullopt;
        for (const AXElement& window : app->children()) {
            if (window.hasState(ElementState::active)) return window;
        }
        return std::nullopt;
    }
    // The control of `pid` that the accessibility bus shows focused.
    std::optional<AXElement> focusedOf(pid_t pid) {
        const std::optional<AXElement> window = activeWindowOf(pid);
        if (!window) return std::nullopt;
        for (const AXElement& element : window->descendants(14, 3000)) {
            if (element.hasState(ElementState::focused) && element.hasState(ElementState::showing)) return element;
        }
        return std::nullopt;
    }
    static bool isOfferedApplyAndUse(const AXElement& element) {
        return element.role() == "push button" && element.name() == "Apply & Use" &&
               element.hasState(ElementState::sensitive);
    }
    static std::string describe(const std::optional<AXElement>& element) {
        if (!element) return "nothing";
        return element->role().value_or("?") + " \"" + element->name().value_or("") + "\"";
    }
    // Watches where the bar's focus is until `done` holds for it (or a minute has passed): every
    // control it was on, in order, then " | done" when `done` held.
    std::string focusUntil(const std::function<bool(const std::optional<AXElement>&)>& done) {
        std::vector<std::string> focused;
        const bool held = waitUntil(
            [&] {
                const std::optional<AXElement> focus = focusedOf(vandrel_.pid());
                if (focused.empty() || focused.back() != describe(focus)) focused.push_back(describe(focus));
                return done(focus);
            },
            60s, 20ms);
        std::string seen;
        for (const std::string& one : focused) seen += " | " + one;
        std::cout << "[" << ::testing::UnitTest::GetInstance()->current_test_info()->name() << "] the focus was on"
                  << seen << "\n";
        return held ? seen + " | done" : seen;
    }
    // Presses Tab until the bar's focus is on a control that `wanted` accepts.
    std::optional<AXElement> tabTo(const std::function<bool(const AXElement&)>& wanted, std::string& passed) {
        for (int stop = 0; stop < 20; ++stop) {
            std::optional<AXElement> focus;
            waitUntil([&] { return (focus = focusedOf(vandrel_.pid())).has_value(); }, 3s, 100ms);
            if (focus && wanted(*focus)) return focus;
            passed += " | " + describe(focus);
            press("Tab");
            std::this_thread::sleep_for(150ms);
        }
        return std::nullopt;
    }

    LiveDesktop desktop_;
    LiveAccessibility bus_;
    std::filesystem::path original_;
    std::filesystem::path log_ = desktop_.home() / "vandrel.log";
    Child vandrel_;
    std::unique_ptr<LiveDesktop::Program> zenity_;
};

TEST_F(AttachedBarByKeyboard, F12ReachesTheBarWhoseChipAndConfirmAnswerKeysAndTheDialogGetsTheFixedFile) {
    press("F12");
    ASSERT_TRUE(waitForKeyboardIn(vandrel_.pid())) << "F12 did not bring the keyboard into the bar\n" << showLog();
    const std::optional<AXElement> bar = activeWindowOf(vandrel_.pid());
    ASSERT_TRUE(bar);
    // What a screen reader reads as the bar becomes active: the verdict, then the keys.
    EXPECT_EQ(bar->description().value_or(""),
              "Ready to use. Press F12 in the dialog to move into this bar, and Escape to go back to the dialog.")
        << showLog();
    std::optional<AXElement> focus;
    waitUntil([&] { return (focus = focusedOf(vandrel_.pid())).has_value(); }, 5s, 100ms);
    ASSERT_TRUE(focus) << "nothing in the bar has the focus";
    std::cout << "[F12] the focus is on " << describe(focus) << "\n";

    // The chip answers Space: off, and on again.
    std::string passed;
    std::optional<AXElement> chip = tabTo(
        [](const AXElement& element) {
            return element.role() == "check box" && element.name().value_or("").starts_with("Remove location");
        },
        passed);
    ASSERT_TRUE(chip) << "Tab never reached the chip Remove location; it passed" << passed;
    ASSERT_TRUE(chip->hasState(ElementState::checked));
    const auto waitForChecked = [&](bool wanted) {
        return waitUntil([&] { return chip->hasState(ElementState::checked) == wanted; }, 5s, 100ms);
    };
    press("space");
    EXPECT_TRUE(waitForChecked(false)) << "Space did not turn the chip off";
    press("space");
    EXPECT_TRUE(waitForChecked(true)) << "Space did not turn the chip on again";

    std::optional<AXElement> confirm = tabTo(
        [](const AXElement& element) {
            return element.role() == "push button" && element.name() == "Apply & Use" &&
                   element.hasState(ElementState::sensitive);
        },
        passed);
    ASSERT_TRUE(confirm) << "Tab never reached Apply & Use; it passed" << passed;
    // Return presses the focused button, as in the dialog beside it.
    press("Return");

    // The keyboard goes back to the dialog, which takes the fixed copy and opens it.
    const std::string chosen = zenity_->readOutput(20s);
    ASSERT_FALSE(chosen.empty()) << "zenity printed nothing\n" << showLog();
    const std::filesystem::path fixed = chosen;
    EXPECT_EQ(fixed.filename(), "shot.png") << chosen;
    EXPECT_EQ(fixed.parent_path().parent_path(), desktop_.home() / ".cache/Vandrel/Ready") << chosen;
    EXPECT_EQ(readAll(fixed).find("GPSLatitude"), std::string::npos) << "the location is out";
    EXPECT_NE(readAll(log_).find("dialog not focused: raising it"), std::string::npos)
        << "the hand-off gave the keyboard back to the dialog\n"
        << showLog();
    EXPECT_NE(readAll(log_).find("handoff opened"), std::string::npos) << showLog();
}

// The keyboard on Apply & Use while another program writes over the photo: the bar checks it again
// and Apply & Use is out of reach for the while. The keyboard is never on Close Vandrel meanwhile,
// where a Space or Return meant for Apply & Use would hide the bar, and it is on Apply & Use again
// once the new version is checked: Return there hands the dialog a copy of the photo as it is now.
TEST_F(AttachedBarByKeyboard, TheKeyboardOnApplyAndUseIsThereAgainAfterThePhotoIsCheckedAgain) {
    const std::filesystem::path replacement = desktop_.home() / "staging" / "shot.png";
    writePicture(desktop_, replacement, 800, 600, true);
    press("F12");
    ASSERT_TRUE(waitForKeyboardIn(vandrel_.pid())) << "F12 did not bring the keyboard into the bar\n" << showLog();
    std::string passed;
    ASSERT_TRUE(tabTo(isOfferedApplyAndUse, passed)) << "Tab never reached Apply & Use; it passed" << passed;

    output(desktop_, {"/bin/cp", replacement.string(), original_.string()});
    const std::string seen = focusUntil([&](const std::optional<AXElement>& focus) {
        return focus && isOfferedApplyAndUse(*focus) && isShown(bus_, vandrel_.pid(), naming("800\u00D7600")) == true &&
               isShown(bus_, vandrel_.pid(), verdictStarting("Ready to use")) == true;
    });
    desktop_.saveScreen(artifacts / "bar_keyboard_after_check_again_live.png");
    EXPECT_EQ(seen.find("Close Vandrel"), std::string::npos) << "the keyboard went to Close Vandrel:" << seen;
    ASSERT_TRUE(seen.ends_with(" | done"))
        << "the keyboard is not on Apply & Use after the check; it was on" << seen << "\n"
        << showLog();

    press("Return");
    const std::string chosen = zenity_->readOutput(30s);
    ASSERT_FALSE(chosen.empty()) << "Return on Apply & Use handed nothing over\n" << showLog();
    EXPECT_EQ(QImage(QString::fromStdString(chosen)).size(), QSize(800, 600)) << chosen;
    EXPECT_EQ(readAll(chosen).find("GPSLatitude"), std::string::npos) << "the location is out";
}

// The keyboard on Apply & Use while the mouse switches the only fix off and on again: a click on a
// chip moves no keyboard, and while Apply & Use is out of reach the keyboard is never on Close
// Vandrel; it is on Apply & Use again once the fix is on and its copy made.
TEST_F(AttachedBarByKeyboard, AClickOnAChipNeverPutsTheKeyboardOnClose) {
    press("F12");
    ASSERT_TRUE(waitForKeyboardIn(vandrel_.pid())) << "F12 did not bring the keyboard into the bar\n" << showLog();
    std::string passed;
    ASSERT_TRUE(tabTo(isOfferedApplyAndUse, passed)) << "Tab never reached Apply & Use; it passed" << passed;
    std::optional<Rect> chip;
    ASSERT_TRUE(isShown(bus_, vandrel_.pid(), [&](const AXElement& element) {
        if (element.role() == "check box" && element.name().value_or("").starts_with("Remove location")) {
            chip = element.readFrame();
        }
        return chip.has_value();
    }));
    // Each click somewhere else on the chip: xdotool's synchronous move waits for a move that never
    // comes when the pointer is already there.
    int clicks = 0;
    const auto clickTheChip = [&] {
        const double across = chip->x + chip->width * (++clicks % 2 == 0 ? 0.6 : 0.4);
        click(desktop_, static_cast<int>(across), static_cast<int>(chip->y + chip->height / 2));
    };

    clickTheChip();
    // With no fix on, the button reads Use, and is not offered: the dialog's Open sends the photo as
    // it is.
    const std::string off = focusUntil([&](const std::optional<AXElement>&) {
        return isShown(bus_, vandrel_.pid(), verdictStarting("Fine as is")) == true &&
               isShown(bus_, vandrel_.pid(), [](const AXElement& element) {
                   return element.role() == "push button" && element.name() == "Use" &&
                          !element.hasState(ElementState::sensitive);
               }) == true;
    });
    EXPECT_TRUE(off.ends_with(" | done")) << "switching the only fix off left Apply & Use offered\n" << showLog();
    clickTheChip();
    const std::string on = focusUntil([&](const std::optional<AXElement>& focus) {
        return focus && isOfferedApplyAndUse(*focus) &&
               isShown(bus_, vandrel_.pid(), verdictStarting("Ready to use")) == true;
    });
    desktop_.saveScreen(artifacts / "bar_keyboard_after_chip_clicks_live.png");
    EXPECT_EQ((off + on).find("Close Vandrel"), std::string::npos)
        << "the keyboard went to Close Vandrel:" << off << on;
    ASSERT_TRUE(on.ends_with(" | done")) << "the keyboard is not on Apply & Use again; it was on" << on << "\n"
                                         << showLog();

    press("Return");
    const std::string chosen = zenity_->readOutput(30s);
    ASSERT_FALSE(chosen.empty()) << "Return on Apply & Use handed nothing over\n" << showLog();
    EXPECT_EQ(readAll(chosen).find("GPSLatitude"), std::string::npos) << "the location is out";
}

TEST_F(AttachedBarByKeyboard, EscapeGivesTheKeyboardBackToTheDialog) {
    press("F12");
    ASSERT_TRUE(waitForKeyboardIn(vandrel_.pid())) << "F12 did not bring the keyboard into the bar\n" << showLog();
    press("Escape");
    ASSERT_TRUE(waitForKeyboardIn(zenity_->child.pid())) << "Escape left the keyboard in the bar\n" << showLog();
    // The dialog has the keys again: its own Escape cancels it.
    press("Escape");
    const std::optional<int> status = zenity_->child.wait(10s);
    ASSERT_TRUE(status) << "the dialog did not take Escape\n" << showLog();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "zenity ends as cancelled";
}

// Another program on the desktop took F12 for itself before the bar came: the bar cannot have the
// key, promises it to no one, and its log says which key it could not take.
class AttachedBarWithF12HeldElsewhere : public AttachedBarByKeyboard {
protected:
    void SetUp() override {
        if (!LiveDesktop::missingProgram() && desktop_.ready()) {
            holder_ = XOpenDisplay(desktop_.display().c_str());
            ASSERT_NE(holder_, nullptr);
            XGrabKey(holder_, XKeysymToKeycode(holder_, XK_F12), 0, DefaultRootWindow(holder_), False, GrabModeAsync,
                     GrabModeAsync);
            XSync(holder_, False);
        }
        AttachedBarByKeyboard::SetUp();
    }
    void TearDown() override {
        AttachedBarByKeyboard::TearDown();
        if (holder_) XCloseDisplay(holder_);
    }

    Display* holder_ = nullptr;
};

TEST_F(AttachedBarWithF12HeldElsewhere, TheBarPromisesNoKeyAndTheLogSaysWhichItCouldNotTake) {
    std::optional<AXElement> bar;
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<AXElement> app = bus_.application(vandrel_.pid());
            if (!app) return false;
            for (const AXElement& window : app->children()) {
                if (window.name() == "Vandrel" && window.hasState(ElementState::showing)) bar = window;
            }
            return bar.has_value();
        },
        15s, 100ms))
        << "the bar's window is not on the accessibility bus\n"
        << showLog();
    EXPECT_EQ(bar->description().value_or(""), "Ready to use") << showLog();
    EXPECT_NE(readAll(log_).find("could not take the key F12"), std::string::npos) << showLog();
}

// Escape closes the innermost thing only: in the bar's More actions it closes the panel and the
// keyboard stays in the bar, on More actions; the next Escape gives it back to the dialog.
TEST_F(AttachedBarByKeyboard, EscapeInMoreActionsClosesThePanelAndKeepsTheKeyboardInTheBar) {
    press("F12");
    ASSERT_TRUE(waitForKeyboardIn(vandrel_.pid())) << "F12 did not bring the keyboard into the bar\n" << showLog();
    std::string passed;
    const auto isMoreActions = [](const AXElement& element) {
        return element.role() == "push button" && element.name().value_or("").starts_with("More actions");
    };
    ASSERT_TRUE(tabTo(isMoreActions, passed)) << "Tab never reached More actions; it passed" << passed;
    press("space");
    std::optional<AXElement> inside;
    ASSERT_TRUE(waitUntil(
        [&] {
            inside = focusedOf(vandrel_.pid());
            return inside && !isMoreActions(*inside);
        },
        5s, 100ms))
        << "the focus never went into the panel\n"
        << showLog();

    press("Escape");
    std::optional<AXElement> back;
    EXPECT_TRUE(waitUntil(
        [&] {
            back = focusedOf(vandrel_.pid());
            return back && isMoreActions(*back);
        },
        5s, 100ms))
        << "the focus is on " << describe(back) << ", not back on More actions\n"
        << showLog();
    EXPECT_EQ(output(desktop_, {xdotool.string(), "getactivewindow", "getwindowpid"}), std::to_string(vandrel_.pid()))
        << "the keyboard left the bar";

    press("Escape");
    EXPECT_TRUE(waitForKeyboardIn(zenity_->child.pid())) << "the next Escape gives the keyboard back\n" << showLog();
}

}  // namespace
}  // namespace vandrel
