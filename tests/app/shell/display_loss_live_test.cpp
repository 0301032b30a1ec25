// The real program with its bar beside zenity's Open dialog and a selection of photos being
// prepared, when the desktop session ends under it: the X server ends, alone or with the session's
// buses as a logout ends them together, and with the session manager's SIGTERM, also one that came
// first, the display ending while the program stops. Each time the program stops once, as it does
// on SIGTERM, with status 0: never on a signal, never with a core, and the toolkit's words go to
// the program's log.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/accessibility/live_accessibility.h"
#include "tests/app/shell/background_program.h"
#include "tests/other_dialogs/live/live_desktop.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/wait_until.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::LiveDesktop;
using testing::startInTheBackground;
using testing::waitUntil;

const std::filesystem::path xdotool = "/usr/bin/xdotool";
const std::filesystem::path exiftool = "/usr/bin/exiftool";
constexpr int photoCount = 16;

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A photo of noise, slow to decode and encode, that tells where it was taken: the bar offers to take
// the location out and prepares a copy of it on the pool.
std::filesystem::path locatedNoisePhoto(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path photo = folder / "photo.jpg";
    QImage noise(1600, 1200, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) line[x] = random();
    }
    noise.save(QString::fromStdString(photo.string()), "JPEG", 92);
    const std::string tag = "'" + exiftool.string() + "' -q -overwrite_original -XMP-exif:GPSLatitude=48.8584 " +
                            "-XMP-exif:GPSLongitude=2.2945 -XMP-exif:GPSLatitudeRef=N " +
                            "-XMP-exif:GPSLongitudeRef=E '" + photo.string() + "' 2>/dev/null";
    return std::system(tag.c_str()) == 0 ? photo : std::filesystem::path();
}

// Whether a showing element of `pid` has this name, within a while.
bool waitForShownName(LiveAccessibility& bus, pid_t pid, const std::string& name) {
    return waitUntil(
        [&] {
            const std::optional<AXElement> app = bus.application(pid);
            if (!app) return false;
            const std::vector<AXElement> elements = app->descendants(14, 3000);
            return std::any_of(elements.begin(), elements.end(), [&](const AXElement& element) {
                return element.hasState(ElementState::showing) && element.name() == name;
            });
        },
        60s, 100ms);
}

// The lines of the program's log file that are not records of its log: what wrote to standard error
// past the log.
std::vector<std::string> linesOutsideTheLog(const std::string& written) {
    std::vector<std::string> outside;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("app.vandrel.mac[")) outside.push_back(line);
    }
    return outside;
}

bool anyFixedCopyIn(const std::filesystem::path& ready) {
    std::error_code error;
    for (const auto& folder : std::filesystem::directory_iterator(ready, error)) {
        for (const auto& file : std::filesystem::directory_iterator(folder.path(), error)) {
            if (file.path().extension() == ".jpg") return true;
        }
    }
    return false;
}

TEST(DisplayLossLive, TheProgramStopsCleanlyWhenTheDesktopSessionEndsUnderItsBarAndItsWork) {
    if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
        GTEST_SKIP() << *missing << " is missing (scripts/install-deps installs it)";
    }
    for (const std::filesystem::path& tool : {xdotool, exiftool}) {
        if (::access(tool.c_str(), X_OK) != 0) GTEST_SKIP() << tool << " is missing (scripts/install-deps)";
    }
    char pattern[] = "/tmp/vandrel-photos-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path made = pattern;
    const std::filesystem::path photo = locatedNoisePhoto(made);
    ASSERT_FALSE(photo.empty()) << "exiftool did not tag the photo";

    // The sanitizer build's leak check sums up the suppressions it used on standard error, past the log.
    const char* leakCheck = std::getenv("LSAN_OPTIONS");
    const testing::ScopedVariable quietLeakCheck("LSAN_OPTIONS",
                                                 std::string(leakCheck && *leakCheck ? std::string(leakCheck) + ":"
                                                                                     : "") +
                                                     "print_suppressions=0");

    // How a session ends: the X server alone, with the buses, and with a session manager's SIGTERM
    // too, after the display's end or before it, the display then ending while the stop runs.
    enum class Sigterm { none, after, first };
    struct Ending {
        const char* name;
        bool buses;
        Sigterm sigterm;
    };
    const Ending endings[] = {{"the display ends", false, Sigterm::none},
                              {"the display and the buses end", true, Sigterm::none},
                              {"the display and the buses end, and SIGTERM comes", true, Sigterm::after},
                              {"SIGTERM comes, and the display and the buses end while the program stops", true,
                               Sigterm::first}};
    constexpr int endingCount = static_cast<int>(std::size(endings));
    for (int round = 0; round < 2 * endingCount; ++round) {
        const Ending& ending = endings[round % endingCount];
        SCOPED_TRACE("round " + std::to_string(round) + ": " + ending.name);
        LiveDesktop desktop;
        ASSERT_TRUE(desktop.ready()) << desktop.error();
        ASSERT_TRUE(testing::setAccessibilityEnabled(true));
        const std::filesystem::path photos = desktop.home() / "photos";
        std::filesystem::create_directories(photos);
        for (int i = 0; i < photoCount; ++i) {
            std::filesystem::copy_file(photo, photos / ("p" + std::to_string(10 + i) + ".jpg"));
        }
        const std::filesystem::path log = desktop.home() / "vandrel.log";
        auto showLog = [&] { return "vandrel's log:\n" + readAll(log); };
        Child vandrel = startInTheBackground(desktop, log);
        ASSERT_TRUE(
            waitUntil([&] { return readAll(log).find("the desktop's accessibility is on") != std::string::npos; }, 60s,
                      100ms))
            << "the program does not watch other programs' dialogs\n"
            << showLog();
        LiveAccessibility bus;
        ASSERT_EQ(bus.availability(), AccessibilityReason::available);  // connects to the accessibility bus

        auto zenity = desktop.run(
            {"/usr/bin/zenity", "--file-selection", "--multiple", "--filename=" + (photos / "p10.jpg").string()});
        ASSERT_TRUE(waitForShownName(bus, vandrel.pid(), "Remove location"))
            << "no bar offering to take the photo's location out\n"
            << showLog();
        auto selectAll = desktop.run({xdotool.string(), "key", "ctrl+a"});
        selectAll->child.wait(10s);
        // Every photo read: the bar says zenity is handed one of them, and prepares their copies.
        ASSERT_TRUE(waitForShownName(
            bus, vandrel.pid(),
            "Vandrel can hand one file to zenity, Switch on Merge into PDF or Make one ZIP, or pick one file."))
            << "the bar does not say zenity is handed one of the selected photos\n"
            << showLog();
        // The copies are being prepared: the first is there, the others are on their way.
        EXPECT_TRUE(waitUntil([&] { return anyFixedCopyIn(desktop.home() / ".cache/Vandrel/Ready"); }, 60s, 20ms))
            << showLog();

        if (ending.sigterm == Sigterm::first) {
            vandrel.kill(SIGTERM);
            // The stop has begun; the copies still being prepared hold it a moment.
            ASSERT_TRUE(
                waitUntil([&] { return readAll(log).find("[app] info: stopping") != std::string::npos; }, 60s, 5ms))
                << showLog();
        }
        desktop.endDisplay(ending.buses);
        if (ending.sigterm == Sigterm::after) vandrel.kill(SIGTERM);
        const std::optional<int> status = vandrel.wait(60s);
        ASSERT_TRUE(status.has_value()) << "still running a minute after the display ended\n" << showLog();
        EXPECT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n" << showLog();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << "ended with status " << (WIFEXITED(*status) ? WEXITSTATUS(*status) : -1) << "\n"
            << showLog();
        if (ending.sigterm == Sigterm::none) {
            EXPECT_NE(readAll(log).find("the display has gone"), std::string::npos) << showLog();
        }
        // The toolkit's words on the broken connection, and any others during the stop, go through the log.
        EXPECT_EQ(linesOutsideTheLog(readAll(log)), std::vector<std::string>()) << showLog();
        if (::testing::Test::HasFailure()) break;
    }
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
}

}  // namespace
}  // namespace vandrel
