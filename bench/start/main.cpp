// start_bench [--runs N]
//
// Starts the real vandrel in the background (offscreen, a fresh home of its
// own) and times it from the spawn to its instance socket accepting a
// connection, which a later start of the program or a helper waits for. Two
// sides, alternating, N starts each (9 unless told): the program as it starts
// now, and the same program with glibc's huge-page setting already in its
// environment (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), the start the program
// took when it no longer needed to start itself again for that setting.
// Prints the medians side by side, with the fastest beside them, as the
// machine may be shared.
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

// Milliseconds from the spawn to a connection, or none when it never listened within 30 s.
std::optional<double> timeOneStart(const fs::path& home, bool tunableGiven) {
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
    std::string background = "--background";
    char* argv[] = {program.data(), background.data(), nullptr};

    const fs::path socket = home / "data" / "Vandrel" / "instance.sock";
    const auto started = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) return std::nullopt;
    std::optional<double> took;
    while (Clock::now() - started < std::chrono::seconds(30)) {
        if (accepts(socket)) {
            took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return took;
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
    std::printf("load average after: %s\n", vandrel::bench::loadAverage().c_str());
    fs::remove_all(work);
    return 0;
}
