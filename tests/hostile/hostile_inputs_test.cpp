// Every hostile file through every route of the engines, each file in its own
// child process (hostile_runner) under bounds:
//   - time: hostileTimeBudget for all routes of one file, then SIGKILL;
//   - memory: an address-space limit (RLIMIT_AS) in the optimised build, and in
//     every build a watch of the child's resident memory, killed above the
//     bound; AddressSanitizer reserves terabytes of address space, so under it
//     only the resident bound applies;
// and checks that the child ended without a signal, every route gave an
// output or a named failure, the original is unchanged and nothing was
// written outside the output folder (the child's home, runtime, temporary and
// working folders are watched with inotify).
// The measured time and peak memory of each file are printed.

#include "tests/hostile/hostile_files.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HostileFile;
using testing::TempFolder;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
constexpr auto hostileTimeBudget = 60s;
#else
constexpr bool underAddressSanitizer = false;
constexpr auto hostileTimeBudget = 20s;
#endif
// Resident memory of one child; the address space it may reserve.
constexpr long residentBoundKiB = underAddressSanitizer ? 1'500'000 : 600'000;
constexpr rlim_t addressSpaceBound = 3ull << 30;

struct ChildRun {
    bool signalled = false;
    int status = -1;
    bool overTime = false;
    bool overMemory = false;
    long peakKiB = 0;
    std::chrono::milliseconds elapsed{0};
    std::string output;
    std::vector<std::string> strayFiles;  // created outside the output folder
};

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

std::string readAvailable(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// The libraries' private folder (0700, in the cache folder's "Vandrel") is the
// only thing the engines may make outside the output folder.
bool isPrivateWorkFolder(const fs::path& folder, const std::string& name) {
    if (name != "Vandrel") return false;
    struct stat status {};
    if (::stat((folder / name).c_str(), &status) != 0) return errno == ENOENT;  // removed at exit
    return S_ISDIR(status.st_mode) && (status.st_mode & 0777) == 0700;
}

std::vector<std::string> strayNames(int inotify) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(inotify, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + got;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            if (event->len > 0) names.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}

// Runs the runner on one file in a child process with its own home, runtime,
// temporary and working folders, under the bounds above.
ChildRun runBounded(const HostileFile& file, const fs::path& input, const fs::path& caseFolder) {
    const fs::path output = caseFolder / "Ready";
    const fs::path home = caseFolder / "home";
    const fs::path temporary = caseFolder / "tmp";
    const fs::path work = caseFolder / "work";
    const fs::path runtime = caseFolder / "runtime";
    const fs::path cache = caseFolder / "cache";
    for (const fs::path& folder : {output, home, temporary, work, runtime, cache}) fs::create_directories(folder);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

    ChildRun run;
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const fs::path& folder : {home, temporary, work, runtime, cache}) {
        ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return run;

    const std::string runner = std::string(VANDREL_BINARY_DIR) + "/bin/hostile_runner";
    std::vector<std::string> arguments = {runner, file.kind, output.string(), input.string()};
    std::vector<std::string> environment = {"HOME=" + home.string(), "TMPDIR=" + temporary.string(),
                                            "XDG_CACHE_HOME=" + cache.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                            "PATH=/usr/bin:/bin"};
    for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(keep)) environment.push_back(std::string(keep) + "=" + value);
    }
    std::vector<char*> argv;
    for (std::string& each : arguments) argv.push_back(each.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& each : environment) envp.push_back(each.data());
    envp.push_back(nullptr);

    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe[1], STDOUT_FILENO);
        if (::chdir(work.c_str()) != 0) ::_exit(120);
        if (!underAddressSanitizer) {
            const rlimit space{addressSpaceBound, addressSpaceBound};
            ::setrlimit(RLIMIT_AS, &space);
        }
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);

    rusage usage{};
    int status = 0;
    for (;;) {
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
        run.output += readAvailable(pipe[0]);
        if (ended == pid) break;
        const long resident = residentKiB(pid);
        run.peakKiB = std::max(run.peakKiB, resident);
        const bool late = std::chrono::steady_clock::now() - started > hostileTimeBudget;
        if (late || resident > residentBoundKiB) {
            (late ? run.overTime : run.overMemory) = true;
            ::kill(pid, SIGKILL);
        }
        std::this_thread::sleep_for(5ms);
    }
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    run.output += readAvailable(pipe[0]);
    ::close(pipe[0]);
    run.peakKiB = std::max(run.peakKiB, usage.ru_maxrss);
    run.overMemory = run.overMemory || run.peakKiB > residentBoundKiB;
    run.signalled = WIFSIGNALED(status);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (const std::string& name : strayNames(watch)) {
        if (!isPrivateWorkFolder(cache, name)) run.strayFiles.push_back(name);
    }
    ::close(watch);
    return run;
}

std::string contentOf(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return "not a regular file";
    if (status.st_size > (1 << 20)) {
        return "size " + std::to_string(status.st_size) + " modified " + std::to_string(status.st_mtim.tv_sec) + "." +
               std::to_string(status.st_mtim.tv_nsec);
    }
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(HostileInputs, EveryRouteEndsWithinItsBoundsWithAResultOrANamedFailure) {
    std::printf("bounds: %lld s per file for all its routes, resident memory %ld MiB, address space %s\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(hostileTimeBudget).count()),
                residentBoundKiB / 1024,
                underAddressSanitizer ? "not limited (AddressSanitizer)"
                                      : (std::to_string(addressSpaceBound >> 20) + " MiB").c_str());
    TempFolder folder;
    const fs::path inputs = folder / "inputs";
    fs::create_directories(inputs);
    const std::vector<HostileFile> files = testing::writeHostileFiles(inputs);

    std::map<std::string, std::string> before;
    for (const HostileFile& file : files) before[file.name] = contentOf(inputs / file.name);

    // Four children at a time keep the whole run within a few seconds.
    std::vector<ChildRun> runs(files.size());
    std::vector<std::thread> workers;
    std::atomic<std::size_t> next{0};
    for (int worker = 0; worker < 4; ++worker) {
        workers.emplace_back([&] {
            for (std::size_t i; (i = next++) < files.size();) {
                const fs::path caseFolder = folder / ("case-" + std::to_string(i));
                runs[i] = runBounded(files[i], inputs / files[i].name, caseFolder);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();

    for (std::size_t i = 0; i < files.size(); ++i) {
        const HostileFile& file = files[i];
        const ChildRun& run = runs[i];
        SCOPED_TRACE(file.name);
        std::string shown = (file.kind == "zip" ? "zip of " : "") + file.name.substr(0, 21);
        std::replace(shown.begin(), shown.end(), '\n', '?');
        std::printf("%-28s %6lld ms %7ld KiB peak\n", shown.c_str(), static_cast<long long>(run.elapsed.count()),
                    run.peakKiB);
        if (std::getenv("HOSTILE_ROUTES") != nullptr) std::printf("%s", run.output.c_str());
        EXPECT_FALSE(run.overTime) << "ran past the time budget";
        EXPECT_FALSE(run.overMemory) << "peak " << run.peakKiB << " KiB";
        EXPECT_FALSE(run.signalled);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.strayFiles.empty()) << "written outside the output folder: " << run.strayFiles.front();
        EXPECT_EQ(contentOf(inputs / file.name), before[file.name]) << "the original changed";

        std::istringstream lines(run.output);
        int routes = 0;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string route, result, reason;
            long long milliseconds = 0;
            words >> route >> result >> milliseconds >> reason;
            ++routes;
            if (file.mustRender) {
                EXPECT_EQ(result, "ok") << line;
            } else if (result != "ok") {
                EXPECT_EQ(result, "failed") << line;
                EXPECT_FALSE(reason.empty()) << line;
            }
        }
        EXPECT_GT(routes, 0) << "no route finished";
    }
}

}  // namespace
}  // namespace vandrel
