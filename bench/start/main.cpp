// start_bench [--runs N]
//
// Starts the real vandrel in the background (offscreen, a fresh home of its
// own) and times it from the spawn to its instance socket accepting a
// connection, which a later start of the program or a helper waits for. Two
// sides, alternating, N starts each (9 unless told): the program as it starts
// now, and the same program with glibc's huge-page setting already in its
// environment (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), the start the program
// took when it no longer needed to start itself again for that setting.
// Then times the stop, from SIGTERM to the program's end, once it listens: a
// start in the background, with nothing under way, beside a first start,
// whose welcome window has the practice's sample photo (seconds of encoding)
// made meanwhile. Prints the medians side by side, with the fastest beside
// them, as the machine may be shared.
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/common/run_facts.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool accepts(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

struct Started {
    pid_t pid = 0;
    std::optional<double> listenedAfter;  // milliseconds from the spawn; none: not within 30 s
};

// Starts vandrel on a fresh home, in the background or as a first start showing its welcome window,
// and waits until it listens.
Started startOnce(const fs::path& home, bool tunableGiven, bool background) {
    fs::remove_all(home);
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    std::vector<std::string> environment = {
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
        "PATH=/usr/bin:/bin",
        "QT_QPA_PLATFORM=offscreen",
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "NO_AT_BRIDGE=1",
        "VANDREL_LOG_FILE=" + (home / "vandrel.log").string(),
    };
    if (tunableGiven) environment.push_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    std::vector<char*> envp;
    for (std::string& setting : environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
    std::string program = VANDREL_PATH;
    std::string inBackground = "--background";
    char* argv[] = {program.data(), background ? inBackground.data() : nullptr, nullptr};

    const fs::path socket = home / "data" / "Vandrel" / "instance.sock";
    const auto started = Clock::now();
    Started run;
    if (::posix_spawn(&run.pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return {};
    while (Clock::now() - started < std::chrono::seconds(30)) {
        if (accepts(socket)) {
            run.listenedAfter = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return run;
}

// Milliseconds from the spawn to a connection, or none when it never listened within 30 s.
std::optional<double> timeOneStart(const fs::path& home, bool tunableGiven) {
    const Started run = startOnce(home, tunableGiven, true);
    if (run.pid <= 0) return std::nullopt;
    ::kill(run.pid, SIGTERM);
    ::waitpid(run.pid, nullptr, 0);
    return run.listenedAfter;
}

// Milliseconds from SIGTERM to the program's end, once it listens; none when it never listened.
std::optional<double> timeOneStop(const fs::path& home, bool background) {
    const Started run = startOnce(home, false, background);
    if (run.pid <= 0) return std::nullopt;
    if (run.listenedAfter) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto signalled = Clock::now();
    ::kill(run.pid, SIGTERM);
    ::waitpid(run.pid, nullptr, 0);
    if (!run.listenedAfter) return std::nullopt;
    return std::chrono::duration<double, std::milli>(Clock::now() - signalled).count();
}

struct Side {
    std::vector<double> milliseconds;
    double median() const { return vandrel::bench::median(milliseconds); }
    double fastest() const { return *std::min_element(milliseconds.begin(), milliseconds.end()); }
};

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--runs" && index + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++index]));
        } else {
            std::fputs("usage: start_bench [--runs N]\n", stderr);
            return 2;
        }
    }
    const fs::path work = vandrel::bench::newWorkFolder("vandrel-start-bench");
    if (work.empty()) return 2;
    std::printf("load average before: %s; %d starts each, alternating\n", vandrel::bench::loadAverage().c_str(), runs);
    std::fflush(stdout);
    Side now, tunableGiven;
    for (int round = 0; round < runs; ++round) {
        for (const bool given : {false, true}) {
            const std::optional<double> took = timeOneStart(work / "home", given);
            if (!took) {
                std::fprintf(stderr, "vandrel did not listen within 30 s; its log is in %s\n", work.c_str());
                return 1;
            }
            (given ? tunableGiven : now).milliseconds.push_back(*took);
        }
    }
    std::printf(
        "start to listening socket: vandrel %.0f ms (fastest %.0f), with the huge-page setting given %.0f ms "
        "(fastest %.0f), ratio %.2f (goal <= 1.00 within the noise)\n",
        now.median(), now.fastest(), tunableGiven.median(), tunableGiven.fastest(),
        now.median() / tunableGiven.median());
    Side backgroundStops, welcomeStops;
    for (int round = 0; round < runs; ++round) {
        for (const bool background : {true, false}) {
            const std::optional<double> took = timeOneStop(work / "home", background);
            if (!took) {
                std::fprintf(stderr, "vandrel did not listen within 30 s; its log is in %s\n", work.c_str());
                return 1;
            }
            (background ? backgroundStops : welcomeStops).milliseconds.push_back(*took);
        }
    }
    std::printf(
        "SIGTERM to the end: in the background %.0f ms (fastest %.0f), with the welcome window making its sample "
        "photo %.0f ms (fastest %.0f), ratio %.2f (goal <= 1.00 within the noise: the stop waits for no encode)\n",
        backgroundStops.median(), backgroundStops.fastest(), welcomeStops.median(), welcomeStops.fastest(),
        welcomeStops.median() / backgroundStops.median());
    std::printf("load average after: %s\n", vandrel::bench::loadAverage().c_str());
    fs::remove_all(work);
    return 0;
}
