// dialog_idle_bench [--seconds N] [--vandrel PATH]
//
// The real vandrel in the background on a private desktop (Xvfb, its session and accessibility
// buses, openbox), with nothing to do: its processor time over N idle seconds (30 unless told)
// with no dialog open, then with zenity's Open dialog in front and the bar attached under it, with
// one photo selected, 300 and 3,000 (Ctrl+A in a folder of that many). Each dialog is measured
// once the bar has shown and the program has settled (its main thread quiet and two windows of a
// few seconds alike), so that the bar's check of the selected photos is over: for 3,000 photos
// that takes minutes. Prints each as a share of one
// core and each dialog against no dialog (goal: an open dialog under 2 % of a core). PATH runs
// another build of vandrel (an earlier one, to compare) in place of this build's.
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/run_facts.h"
#include "tests/other_dialogs/live/live_desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vandrel::testing::Child;
using vandrel::testing::LiveDesktop;
using Clock = std::chrono::steady_clock;

// The processor time of a process and all its threads so far, in seconds; none once it is gone.
std::optional<double> processorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // The command name may hold spaces: the fields after it start past its closing parenthesis.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
    if (values.size() < 13) return std::nullopt;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (std::stod(values[11]) + std::stod(values[12])) / ticks;
}

// The processor time of each thread of a process so far, in seconds, by thread id with its name.
std::map<std::string, std::pair<std::string, double>> threadSeconds(pid_t pid) {
    std::map<std::string, std::pair<std::string, double>> threads;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        const std::string id = entry.path().filename().string();
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
        if (values.size() < 13) continue;
        const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
        threads[id] = {line.substr(open + 1, close - open - 1),
                       (std::stod(values[11]) + std::stod(values[12])) / ticks};
    }
    return threads;
}

// The share of one core the process used over `span`, as a percentage, and its busiest threads
// ("name 1.2 %"); none once it is gone.
struct Share {
    double percent = 0;
    double mainThread = 0;  // the thread that runs the bar and the windows
    std::string busiest;
};
std::optional<Share> coreShare(pid_t pid, std::chrono::milliseconds span) {
    const std::optional<double> before = processorSeconds(pid);
    const auto threadsBefore = threadSeconds(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(span);
    const std::optional<double> after = processorSeconds(pid);
    const auto threadsAfter = threadSeconds(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (!before || !after) return std::nullopt;
    std::vector<std::pair<double, std::string>> used;
    Share share{100 * (*after - *before) / wall, 0, {}};
    for (const auto& [id, thread] : threadsAfter) {
        const auto found = threadsBefore.find(id);
        const double was = found != threadsBefore.end() ? found->second.second : 0;
        used.emplace_back(100 * (thread.second - was) / wall, thread.first);
        if (id == std::to_string(pid)) share.mainThread = used.back().first;
    }
    std::sort(used.rbegin(), used.rend());
    for (std::size_t i = 0; i < used.size() && i < 3 && used[i].first >= 0.05; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%s%s %.2f %%", i ? ", " : "", used[i].second.c_str(), used[i].first);
        share.busiest += text;
    }
    return share;
}

// Waits until the program's own work is over (its main thread, which runs the bar, quiet: under 2 %
// of a core over a few seconds; the bar checks thousands of photos for minutes) and two such
// windows in a row use the processor alike (within a point of a core, or a tenth of the figure).
// False after ten minutes.
bool settle(pid_t pid) {
    std::optional<Share> last;
    for (int window = 0; window < 200; ++window) {
        std::optional<Share> next = coreShare(pid, 3s);
        if (!next) return false;
        if (last && last->mainThread < 2 && next->mainThread < 2 &&
            std::abs(next->percent - last->percent) <= std::max(1.0, 0.1 * last->percent)) {
            return true;
        }
        last = std::move(next);
    }
    return false;
}

std::string output(LiveDesktop& desktop, const std::vector<std::string>& argv) {
    auto program = desktop.run(argv);
    std::string text = program->readOutput(5s);
    program->child.wait(5s);
    return text;
}

bool barShows(LiveDesktop& desktop, pid_t pid) {
    return !output(desktop, {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}).empty();
}

template <class Condition>
bool waitUntil(Condition condition, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(200ms);
    }
    return condition();
}

// A folder of `count` small photos, m0000.jpg on (ImageMagick makes the first); empty when it could
// not be made.
fs::path photoFolder(const fs::path& home, int count) {
    const fs::path folder = home / ("photos-" + std::to_string(count));
    fs::create_directories(folder);
    const fs::path first = folder / "m0000.jpg";
    const std::string command = "/usr/bin/convert-im6.q16 -size 64x48 gradient:navy-orange '" + first.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    for (int i = 1; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "m%04d.jpg", i);
        fs::copy_file(first, folder / name);
    }
    return folder;
}

// The watcher's last note of a selection read ("selection: 300 files").
std::string lastSelection(const fs::path& log) {
    std::ifstream in(log);
    std::string line;
    std::string last = "nothing";
    while (std::getline(in, line)) {
        if (const std::size_t at = line.find("selection: "); at != std::string::npos) last = line.substr(at);
    }
    return last;
}

struct Case {
    std::string label;
    int files = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int seconds = 30;
    std::string program = VANDREL_PATH;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--seconds" && index + 1 < argc) {
            seconds = std::max(1, std::atoi(argv[++index]));
        } else if (argument == "--vandrel" && index + 1 < argc) {
            program = argv[++index];
        } else {
            std::fputs("usage: dialog_idle_bench [--seconds N] [--vandrel PATH]\n", stderr);
            return 2;
        }
    }
    if (std::optional<std::string> missing = LiveDesktop::missingProgram()) {
        std::fprintf(stderr, "dialog_idle_bench: %s is missing (scripts/install-deps installs it)\n", missing->c_str());
        return 2;
    }
    LiveDesktop desktop;
    if (!desktop.ready()) {
        std::fprintf(stderr, "dialog_idle_bench: %s\n", desktop.error().c_str());
        return 2;
    }
    if (!vandrel::testing::setAccessibilityEnabled(true)) {
        std::fputs("dialog_idle_bench: the desktop's accessibility did not turn on\n", stderr);
        return 2;
    }
    const std::vector<Case> cases = {{"one photo selected", 1}, {"300 selected", 300}, {"3,000 selected", 3000}};
    std::vector<fs::path> folders;
    for (const Case& dialogCase : cases) {
        folders.push_back(photoFolder(desktop.home(), dialogCase.files));
        if (folders.back().empty()) {
            std::fputs("dialog_idle_bench: ImageMagick made no photo (scripts/install-deps installs it)\n", stderr);
            return 2;
        }
    }

    std::map<std::string, std::string> environment = desktop.environment();
    environment["QT_QPA_PLATFORM"] = "xcb";
    const fs::path log = desktop.home() / "vandrel.log";
    environment["VANDREL_LOG_FILE"] = log.string();
    // The watcher notes each selection it reads at debug level: what the bar was given.
    environment["VANDREL_LOG_DEBUG"] = "1";
    Child vandrel({program, "--background"}, environment);
    std::this_thread::sleep_for(3s);
    if (!settle(vandrel.pid())) {
        std::fputs("dialog_idle_bench: vandrel did not settle after its start\n", stderr);
        return 1;
    }
    const std::chrono::milliseconds span = std::chrono::seconds(seconds);
    const std::optional<Share> alone = coreShare(vandrel.pid(), span);
    if (!alone) {
        std::fputs("dialog_idle_bench: vandrel ended\n", stderr);
        return 1;
    }
    std::printf("%s\nload average %s\n", program.c_str(), vandrel::bench::loadAverage().c_str());
    std::printf("vandrel idle over %d s, no dialog: %.2f %% of a core\n  busiest threads: %s\n", seconds,
                alone->percent, alone->busiest.c_str());
    std::fflush(stdout);

    int result = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& dialogCase = cases[i];
        std::vector<std::string> argv = {"/usr/bin/zenity", "--file-selection", "--multiple",
                                         "--filename=" + (folders[i] / "m0000.jpg").string()};
        auto zenity = desktop.run(argv);
        if (!waitUntil([&] { return barShows(desktop, vandrel.pid()); }, 60s)) {
            std::fprintf(stderr, "dialog_idle_bench: no bar came up under the dialog (%s)\n", dialogCase.label.c_str());
            return 1;
        }
        if (dialogCase.files > 1) {
            // GTK lists a big folder a while after the dialog shows: all of it is selected once
            // it has listed its last file.
            std::this_thread::sleep_for(3s);
            output(desktop, {"/usr/bin/xdotool", "key", "ctrl+a"});
        }
        if (!settle(vandrel.pid())) {
            std::printf("vandrel with a dialog open, %s: did not settle in ten minutes\n", dialogCase.label.c_str());
            result = 1;
        }
        const std::optional<Share> open = coreShare(vandrel.pid(), span);
        if (!open || !barShows(desktop, vandrel.pid())) {
            std::fprintf(stderr, "dialog_idle_bench: the bar went or vandrel ended (%s)\n", dialogCase.label.c_str());
            return 1;
        }
        std::printf(
            "vandrel idle over %d s, a dialog open, %s: %.2f %% of a core; against no dialog %.1f x (goal "
            "< 2 %%)\n",
            seconds, dialogCase.label.c_str(), open->percent, open->percent / std::max(alone->percent, 0.01));
        std::printf("  busiest threads: %s\n  the bar was given: %s\n", open->busiest.c_str(),
                    lastSelection(log).c_str());
        std::fflush(stdout);
        if (open->percent >= 2) result = 1;
        zenity->child.kill(SIGTERM);
        zenity->child.wait(10s);
        waitUntil([&] { return !barShows(desktop, vandrel.pid()); }, 30s);
        std::this_thread::sleep_for(2s);
    }
    vandrel.kill(SIGTERM);
    vandrel.wait(10s);
    return result;
}
