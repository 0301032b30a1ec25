// The real program on a private X server (no window manager, no tray, no D-Bus)
// with a private home: what a start shows, the background start, links, later
// starts that only hand over, and a clean, bounded stop on SIGTERM.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <QBuffer>
#include <QImage>
#include <random>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/wait_until.h"
#include "tests/support/x_display.h"
#include "tests/helper/helper_test_support.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using testing::Process;
using testing::TempFolder;

const std::filesystem::path xdotool = "/usr/bin/xdotool";
const std::filesystem::path app = std::filesystem::path(VANDREL_BINARY_DIR) / "bin" / "vandrel";

std::string run(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    return output;
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds within) {
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

int connectTo(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A program run to its end: its status, how long it took and its resident peak.
struct Ended {
    std::optional<int> status;  // absent: still running at the limit (then killed)
    std::chrono::milliseconds took{0};
    long peakKiB = 0;
};

Ended runToEnd(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               std::chrono::milliseconds limit = 10s) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    Ended run;
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
    for (;;) {
        int status = 0;
        rusage usage{};
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            run.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             started);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            run.peakKiB = usage.ru_maxrss;
            return run;
        }
        if (std::chrono::steady_clock::now() - started > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return run;
        }
        std::this_thread::sleep_for(1ms);
    }
}

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class AppProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(xdotool.c_str(), X_OK) != 0) GTEST_SKIP() << "xdotool is missing (scripts/install-deps)";
        ASSERT_TRUE(display_.ok()) << "Xvfb did not start";
    }

    void finishOnboarding() {
        std::filesystem::create_directories(home() / "config" / "Vandrel");
        std::ofstream(home() / "config" / "Vandrel" / "settings.json") << R"({"didFinishOnboarding": true})";
    }

    std::vector<std::string> environment() const { return environmentOn(display_.name()); }
    // The environment of a session of the same user on `display`, with `runtime` for its
    // runtime folder where one is given.
    std::vector<std::string> environmentOn(const std::string& display, const std::string& runtime = {}) const {
        std::vector<std::string> settings = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                             "VANDREL_LOG_FILE=" + log().string(),
                                             "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"};
        if (!runtime.empty()) settings.push_back("XDG_RUNTIME_DIR=" + runtime);
        return testing::environmentFor(home(), settings);
    }

    std::unique_ptr<Process> start(std::vector<std::string> arguments = {}) {
        return startOn(display_.name(), std::move(arguments));
    }
    std::unique_ptr<Process> startOn(const std::string& display, std::vector<std::string> arguments = {},
                                     const std::string& runtime = {}) {
        arguments.insert(arguments.begin(), app.string());
        return std::make_unique<Process>(arguments, Process::Options{environmentOn(display, runtime), false, {}});
    }

    // The real browser helper in the given environment, started as a browser starts it.
    static std::unique_ptr<Process> startHelper(const std::vector<std::string>& environment) {
        return std::make_unique<Process>(
            std::vector<std::string>{
                (std::filesystem::path(VANDREL_BINARY_DIR) / "bin" / "vandrel-browser-helper").string()},
            Process::Options{environment, true, {}});
    }
    // What the helper answers a page's pick, up to the first answer that settles it.
    static std::vector<std::string> answersToAPick(Process& helper, const std::string& id) {
        helper.send(R"({"type":"pick","v":1,"id":")" + id +
                    R"(","origin":"https://example.com","accept":"image/jpeg","multiple":false,"nearbyText":[]})");
        std::vector<std::string> answers;
        for (std::optional<std::string> frame; (frame = helper.next(60s));) {
            answers.push_back(*frame);
            if (frame->find(R"("id":")" + id + R"(")") != std::string::npos) break;
        }
        return answers;
    }

    // The titles of the visible windows of an X server, ours by default.
    std::vector<std::string> windowTitles(std::string display = {}) {
        if (display.empty()) display = display_.name();
        std::vector<std::string> titles;
        for (const std::string& id : windowsNamed(display, ".")) {
            std::string name = run("DISPLAY=" + display + " " + xdotool.string() + " getwindowname " + id +
                                   " 2>/dev/null");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            if (!name.empty()) titles.push_back(name);
        }
        return titles;
    }
    // The visible windows of an X server whose title matches the pattern.
    std::vector<std::string> windowsNamed(const std::string& display, const std::string& pattern) {
        std::istringstream lines(run("DISPLAY=" + display + " " + xdotool.string() + " search --onlyvisible --name '" +
                                     pattern + "' 2>/dev/null"));
        std::vector<std::string> ids;
        for (std::string id; std::getline(lines, id);) ids.push_back(id);
        return ids;
    }
    // Ends the programs whose message box ("Vandrel") shows on the display.
    void closeBoxes(const std::string& display) {
        for (const std::string& box : windowsNamed(display, "^Vandrel$")) {
            const int pid = std::atoi(
                run("DISPLAY=" + display + " " + xdotool.string() + " getwindowpid " + box + " 2>/dev/null").c_str());
            if (pid > 0) ::kill(pid, SIGTERM);
        }
    }
    bool showsWindow(const std::string& title, std::string display = {}) {
        const auto titles = windowTitles(std::move(display));
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }
    bool listening() {
        const int fd = connectTo(socket());
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }

    void screenshot(const std::string& name, std::string display = {}) {
        if (display.empty()) display = display_.name();
        const std::filesystem::path folder = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";
        std::filesystem::create_directories(folder);
        std::this_thread::sleep_for(300ms);  // let it paint
        run("import -display " + display + " -window root '" + (folder / name).string() + "' 2>/dev/null");
    }

    std::filesystem::path home() const { return root_.path(); }
    std::filesystem::path socket() const { return home() / "data" / "Vandrel" / "bridge.sock"; }
    std::filesystem::path log() const { return home() / "vandrel.log"; }
    std::string logText() const {
        std::ifstream in(log());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testing::XDisplay display_;
    TempFolder root_;
};

TEST_F(AppProgramTest, BeforeOnboardingAStartShowsTheWelcomeWindow) {
    auto vandrel = start();
    EXPECT_TRUE(waitFor([&] { return showsWindow("Welcome to Vandrel"); }, 60s)) << logText();
    screenshot("app_welcome_window.png");
    EXPECT_FALSE(showsWindow("Fix files — Vandrel"));
}

TEST_F(AppProgramTest, AfterOnboardingAStartWithoutATrayShowsTheMainWindow) {
    finishOnboarding();
    auto vandrel = start();
    EXPECT_TRUE(waitFor([&] { return showsWindow("Fix files — Vandrel"); }, 60s)) << logText();
    screenshot("app_main_window.png");
    EXPECT_FALSE(showsWindow("Welcome to Vandrel"));
}

TEST_F(AppProgramTest, ABackgroundStartShowsNothingAndListensOnAPrivateSocket) {
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    struct stat status {};
    ASSERT_EQ(::stat(socket().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(windowTitles().empty()) << windowTitles().front();
}

TEST_F(AppProgramTest, ALinkItDoesNotKnowOpensNoWindow) {
    finishOnboarding();
    auto vandrel = start({"vandrel://settings"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    EXPECT_TRUE(waitFor([&] { return logText().find("ignored a link it doesn't know") != std::string::npos; }, 60s))
        << logText();
    EXPECT_TRUE(windowTitles().empty());
}

TEST_F(AppProgramTest, ASecondStartHandsItsPictureOverAndEnds) {
    finishOnboarding();
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    struct stat before {};
    ASSERT_EQ(::stat(socket().c_str(), &before), 0);
    const std::filesystem::path picture = home() / "photo.png";
    std::ofstream(picture) << "picture";

    auto second = start({picture.string()});
    EXPECT_EQ(second->waitExit(15s), 0) << logText();
    EXPECT_TRUE(waitFor([&] { return showsWindow("Fix files — Vandrel"); }, 60s)) << logText();
    struct stat after {};
    ASSERT_EQ(::stat(socket().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the running copy keeps its bridge";
}

// A later start says in its terminal what became of it, and the running copy logs it: a person who
// starts Vandrel again while it runs learns that it runs already.
TEST_F(AppProgramTest, ALaterStartSaysTheRunningVandrelWasBroughtForward) {
    finishOnboarding();
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    const std::filesystem::path picture = home() / "photo.png";
    std::ofstream(picture) << "picture";

    struct Case {
        std::vector<std::string> arguments;
        const char* said;
        const char* logged;
    };
    const Case cases[] = {
        {{},
         "vandrel: Vandrel is running already and was brought forward\n",
         "a later start brought the running Vandrel forward"},
        {{picture.string()},
         "vandrel: Vandrel is running already: what this start opens was handed to it\n",
         "a later start handed over what it opens"},
        {{"--background"}, "vandrel: Vandrel is running already\n", nullptr},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.said);
        const std::filesystem::path output = home() / "later-start.out";
        std::filesystem::remove(output);
        std::vector<std::string> arguments = one.arguments;
        arguments.insert(arguments.begin(), app.string());
        Process later(arguments, Process::Options{environment(), false, output});
        EXPECT_EQ(later.waitExit(testing::guarded(15s)), 0) << logText();
        EXPECT_EQ(textOf(output), one.said);
        if (one.logged) {
            EXPECT_TRUE(waitFor([&] { return logText().find(one.logged) != std::string::npos; }, testing::guarded(60s)))
                << logText();
        }
    }
    EXPECT_EQ(first->waitExit(0ms), std::nullopt) << "the running copy goes on";
}

TEST_F(AppProgramTest, SigtermStopsCleanly) {
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    const int client = connectTo(socket());
    ASSERT_GE(client, 0);
    char accepted = 0;
    ASSERT_EQ(::read(client, &accepted, 1), 1);  // refused or not, the server answered

    ASSERT_EQ(::kill(vandrel->pid(), SIGTERM), 0);
    EXPECT_EQ(vandrel->waitExit(15s), 0) << logText();
    EXPECT_FALSE(std::filesystem::exists(socket()));
    EXPECT_FALSE(std::filesystem::exists(home() / "data" / "Vandrel" / "instance.sock"));
    char byte;
    EXPECT_EQ(::read(client, &byte, 1), 0) << "the connection ends with the program";
    ::close(client);
}

// The welcome window starts making the practice's sample photo, an encode of seconds that cannot be
// interrupted. A stop meanwhile ends the program at once and cleanly: it leaves the encode behind
// rather than waiting for it.
TEST_F(AppProgramTest, SigtermWhileTheWelcomesSamplePhotoIsMadeDoesNotWaitForIt) {
    std::vector<std::string> settings = environment();
    settings.push_back("VANDREL_LOG_DEBUG=1");
    Process vandrel({app.string()}, Process::Options{settings, false, {}});
    ASSERT_TRUE(waitFor([&] { return showsWindow("Welcome to Vandrel"); }, 60s)) << logText();

    const std::size_t before = logText().size();
    ASSERT_EQ(::kill(vandrel.pid(), SIGTERM), 0);
    EXPECT_EQ(vandrel.waitExit(60s), 0) << logText();
    const std::string stop = logText().substr(before);
    ASSERT_NE(stop.find("stopping"), std::string::npos) << stop;
    EXPECT_EQ(stop.find("sample photo made", stop.find("stopping")), std::string::npos)
        << "the stop waited for the sample photo\n"
        << stop;
    EXPECT_FALSE(std::filesystem::exists(socket()));
}

// The running program goes by its own name, as system monitors, pgrep and
// killall look it up: it starts once, not again through /proc/self/exe.
TEST_F(AppProgramTest, TheRunningProgramIsFoundByItsName) {
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();

    EXPECT_EQ(run("cat /proc/" + std::to_string(vandrel->pid()) + "/comm"), "vandrel\n");
    // Other copies may run for other users or tests: ours is among those found.
    const std::string found = "\n" + run("pgrep -x vandrel");
    EXPECT_NE(found.find("\n" + std::to_string(vandrel->pid()) + "\n"), std::string::npos) << "pgrep found:" << found;

    ASSERT_EQ(::kill(vandrel->pid(), SIGTERM), 0);
    EXPECT_EQ(vandrel->waitExit(15s), 0) << logText();
}

// The heaps of malloc's arenas besides the main one in a process's memory map: each is a
// mapping of 64 MiB at a 64 MiB boundary, read-write as far as it is used and inaccessible past it.
int arenaHeapsOf(pid_t process) {
    constexpr unsigned long heapBytes = 64ul << 20;
    std::ifstream maps("/proc/" + std::to_string(process) + "/maps");
    int heaps = 0;
    unsigned long heapStart = 0;
    for (std::string line; std::getline(maps, line);) {
        unsigned long low = 0, high = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &low, &high, permissions) != 3) continue;
        const bool anonymous = line.find('/') == std::string::npos && line.find('[') == std::string::npos;
        if (anonymous && std::string_view(permissions) == "rw-p" && low % heapBytes == 0) {
            if (high - low == heapBytes) ++heaps;
            heapStart = high - low < heapBytes ? low : 0;
        } else {
            if (heapStart != 0 && low != 0 && anonymous && std::string_view(permissions) == "---p" &&
                high == heapStart + heapBytes)
                ++heaps;
            heapStart = 0;
        }
    }
    return heaps;
}

// Every thread allocates from the main arena, whose free memory the program gives back once its
// work ends: the toolkit's threads start before any picture work, and an arena of theirs would be
// handed on to the picture workers, keeping their freed buffers resident after the work.
TEST_F(AppProgramTest, ItsThreadsAllocateFromTheMainArenaAlone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has no arenas";
#endif
    finishOnboarding();
    const std::filesystem::path picture = home() / "photo.png";
    ASSERT_TRUE(QImage(1600, 1200, QImage::Format_RGB32).save(QString::fromStdString(picture.string())));
    auto vandrel = start({picture.string()});
    ASSERT_TRUE(waitFor([&] { return showsWindow("Fix files — Vandrel"); }, 60s)) << logText();
    std::this_thread::sleep_for(2s);  // the picture's work under way or done
    EXPECT_EQ(arenaHeapsOf(vandrel->pid()), 0) << run("cat /proc/" + std::to_string(vandrel->pid()) + "/maps");
    ASSERT_EQ(::kill(vandrel->pid(), SIGTERM), 0);
    EXPECT_EQ(vandrel->waitExit(15s), 0) << logText();
}

// The environment with `name` taken out of it.
std::vector<std::string> without(std::vector<std::string> environment, std::string_view name) {
    std::erase_if(environment, [&](const std::string& setting) {
        return std::string_view(setting).substr(0, setting.find('=')) == name;
    });
    return environment;
}

// Started where no display can be reached, the program says so in one plain line and ends with
// status 1, never aborting in the toolkit (status 134, a core); a background start too. Nothing
// stays of it but its lock.
TEST_F(AppProgramTest, AStartWithNoDisplayToReachSaysSoInOneLineAndEnds) {
    struct Case {
        std::vector<std::string> settings;  // over the usual ones; "NAME" alone takes NAME out
        std::string said;
    };
    const std::string noServer = "no X server answers there, or it refused the connection";
    const std::vector<Case> cases = {
        {{"DISPLAY=:99999"}, "vandrel: can't reach the display \u201C:99999\u201D: " + noServer},
        {{"DISPLAY=" + display_.name() + ".7"},
         "vandrel: can't reach the display \u201C" + display_.name() + ".7\u201D: its X server has no such screen"},
        {{"DISPLAY="}, "vandrel: can't reach a display: DISPLAY is empty or not set"},
        {{"DISPLAY"}, "vandrel: can't reach a display: DISPLAY is empty or not set"},
        {{"DISPLAY=garbled::x"},
         "vandrel: can't reach the display \u201Cgarbled::x\u201D: that isn't the name of a display"},
        {{"DISPLAY", "QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-none", "XDG_RUNTIME_DIR=" + home().string()},
         "vandrel: can't reach the Wayland display \u201Cwayland-none\u201D: no compositor answers there"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{app.string()}, std::vector<std::string>{app.string(), "--background"}}) {
            SCOPED_TRACE(c.settings.front() + " " + arguments.back());
            std::filesystem::remove(log());
            std::vector<std::string> settings = environment();
            for (const std::string& setting : c.settings) {
                settings = without(settings, setting.substr(0, setting.find('=')));
                if (setting.find('=') != std::string::npos) settings.push_back(setting);
            }
            const Ended run = runToEnd(arguments, settings, 60s);
            EXPECT_EQ(run.status, 1) << logText();
            EXPECT_EQ(logText(), c.said + "\n");
            EXPECT_EQ(namesIn(home() / "data" / "Vandrel"), std::vector<std::string>{"instance.lock"});
        }
    }
}

// A later start needs no display of its own to hand over: the running copy shows what it asks
// for. One refused (its display names another session) says why, and that its own display
// can't be reached to show the box on, and ends with status 1.
TEST_F(AppProgramTest, ALaterStartWithNoDisplayToReachHandsOverOrSaysWhyItCant) {
    finishOnboarding();
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    const std::filesystem::path picture = home() / "photo.png";
    std::ofstream(picture) << "picture";

    const Ended handedOver = runToEnd({app.string(), picture.string()}, without(environment(), "DISPLAY"), 60s);
    EXPECT_EQ(handedOver.status, 0) << logText();
    EXPECT_TRUE(waitFor([&] { return showsWindow("Fix files \u2014 Vandrel"); }, 60s)) << logText();

    for (const std::string display : {":99999", "garbled::x"}) {
        SCOPED_TRACE(display);
        const std::size_t logged = logText().size();
        std::vector<std::string> settings = without(environment(), "DISPLAY");
        settings.push_back("DISPLAY=" + display);
        const Ended refused = runToEnd({app.string()}, settings, 60s);
        EXPECT_EQ(refused.status, 1) << logText().substr(logged);
        const std::string said = logText().substr(logged);
        EXPECT_NE(said.find("Vandrel already runs in another session of yours, on display " + display_.name()),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("\nvandrel: can't reach the display \u201C" + display + "\u201D: "), std::string::npos)
            << said;
        EXPECT_EQ(said.find("Reinstalling"), std::string::npos) << said;
    }
    EXPECT_EQ(first->waitExit(0ms), std::nullopt) << "the running copy goes on";
}

// Started where no session bus is, neither named nor at the user's standard place, the program
// starts none: the D-Bus library would start one for the display (dbus-launch's autolaunch, which
// notes it in the home folder), and it would outlive the program.
TEST_F(AppProgramTest, StartedWithoutASessionBusItLeavesNoBusBehind) {
    const std::filesystem::path runtime = home() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::vector<std::string> settings = without(environmentOn(display_.name(), runtime.string()),
                                                      "DBUS_SESSION_BUS_ADDRESS");
    Process vandrel({app.string(), "--background"}, Process::Options{settings, false, {}});
    ASSERT_TRUE(waitFor([&] { return listening(); }, testing::guarded(60s))) << logText();
    ASSERT_EQ(::kill(vandrel.pid(), SIGTERM), 0);
    EXPECT_EQ(vandrel.waitExit(testing::guarded(15s)), 0) << logText();

    const std::filesystem::path started = home() / ".dbus" / "session-bus";
    for (const std::string& name : namesIn(started)) {
        const std::string noted = textOf(started / name);
        ADD_FAILURE() << "a session bus was started for the display, and outlives the program:\n" << noted;
        // Ended here, with SIGKILL: it inherited the program's blocked SIGTERM. Its launcher ends with the display.
        const std::size_t pid = noted.find("DBUS_SESSION_BUS_PID=");
        if (pid != std::string::npos) ::kill(std::atoi(noted.c_str() + pid + 21), SIGKILL);
    }
}

// A later start learns it is one before anything else: it hands over and ends at
// once, small, having made none of the program's folders and touched none of the
// user's files (a damaged presets file stays where it is, for the running copy).
TEST_F(AppProgramTest, ALaterStartHandsOverFirstAndTouchesNothingOfTheUsers) {
    finishOnboarding();
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    const std::filesystem::path presets = home() / "data" / "Vandrel" / "presets.json";
    std::ofstream(presets) << "{ damaged";
    const std::filesystem::path work = home() / "cache" / "Vandrel" / "Work";
    const std::vector<std::string> workBefore = namesIn(work);
    const std::vector<std::string> dataBefore = namesIn(home() / "data" / "Vandrel");
    const std::filesystem::path picture = home() / "photo.png";
    std::ofstream(picture) << "picture";

    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{app.string(), picture.string()}, std::vector<std::string>{app.string()},
          std::vector<std::string>{app.string(), "--background"}}) {
        const Ended second = runToEnd(arguments, environment());
        SCOPED_TRACE(arguments.back());
        EXPECT_EQ(second.status, 0) << logText();
        std::printf("[ figures  ] later start %s: %lld ms, resident peak %ld KiB\n", arguments.back().c_str(),
                    static_cast<long long>(second.took.count()), second.peakKiB);
        EXPECT_EQ(textOf(presets), "{ damaged");
        EXPECT_EQ(namesIn(work), workBefore) << "a later start set up the picture libraries";
        EXPECT_EQ(namesIn(home() / "data" / "Vandrel"), dataBefore);
    }
    EXPECT_TRUE(waitFor([&] { return showsWindow("Fix files — Vandrel"); }, 60s))
        << "the picture went to the running copy";
}

// Helpers turned away by a full bridge start the program in the background, many
// at once: each such start ends at once, and none stays.
TEST_F(AppProgramTest, AStormOfLaterStartsLeavesNoExtraProcess) {
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    // Each start must end by itself; how soon depends on the cores free for the programs at once.
    // The sanitizer build's starts take seconds each just to load, so fewer of them go.
#if defined(__SANITIZE_ADDRESS__)
    constexpr auto limit = 120s;
    constexpr int starts = 16;
#else
    constexpr auto limit = 30s;
    constexpr int starts = 40;
#endif
    std::vector<std::thread> threads;
    std::vector<Ended> runs(starts);
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < starts; ++i) {
        threads.emplace_back([&, i] {
            runs[static_cast<std::size_t>(i)] = runToEnd({app.string(),
                                                          i % 2 == 0 ? "--background" : "vandrel://settings"},
                                                         environment(), limit);
        });
    }
    for (std::thread& thread : threads) thread.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    long peakSum = 0;
    for (const Ended& run : runs) {
        EXPECT_EQ(run.status, 0) << "a later start did not end by itself";
        peakSum += run.peakKiB;
    }
    std::printf("[ figures  ] %d later starts at once: all ended after %lld ms, resident peaks summed %ld KiB\n",
                starts, static_cast<long long>(took.count()), peakSum);
    EXPECT_TRUE(listening()) << "the running copy goes on";
    EXPECT_EQ(first->waitExit(0ms), std::nullopt);
}

// A home as people have them: the data folder a link of the person's own to a
// synced folder, a file left where the socket goes and a folder where the lock
// goes. The program starts, setting both aside, and a later start reaches it.
TEST_F(AppProgramTest, AStartFollowsThePersonsOwnLinkAndSetsAsideWhatStandsInTheWay) {
    const std::filesystem::path synced = home() / "Sync" / "Vandrel";
    std::filesystem::create_directories(synced / "instance.lock");
    std::ofstream(synced / "instance.sock") << "left over";
    std::filesystem::create_directories(home() / "data");
    std::filesystem::create_directory_symlink(synced, home() / "data" / "Vandrel");

    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    EXPECT_TRUE(std::filesystem::is_socket(synced / "instance.sock"));
    EXPECT_TRUE(std::filesystem::is_regular_file(synced / "instance.lock"));
    EXPECT_EQ(textOf(synced / "instance.sock.set-aside"), "left over");
    EXPECT_TRUE(std::filesystem::is_directory(synced / "instance.lock.set-aside"));
    EXPECT_NE(logText().find("set aside what stood at instance.sock"), std::string::npos) << logText();
    EXPECT_EQ(runToEnd({app.string(), "--background"}, environment()).status, 0) << logText();
    EXPECT_EQ(logText().find("could not be reached"), std::string::npos) << logText();
}

// After a sudo run that kept HOME, the data folder is root's: the start says so,
// naming the folder and the command that gives it back, and ends.
TEST_F(AppProgramTest, ADataFolderOfAnotherUserIsNamedWithItsFix) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    const std::filesystem::path folder = home() / "data" / "Vandrel";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);

    auto vandrel = start();
    ASSERT_TRUE(waitFor([&] { return showsWindow("Vandrel"); }, 60s)) << logText();
    screenshot("app_start_failure.png");
    const std::string said = logText();
    EXPECT_NE(said.find("belongs to another user"), std::string::npos) << said;
    EXPECT_NE(said.find("sudo chown -R root: '" + folder.string() + "'"), std::string::npos) << said;
    EXPECT_EQ(said.find("another copy runs"), std::string::npos) << said;
    const std::string id = run("DISPLAY=" + display_.name() + " " + xdotool.string() +
                               " search --onlyvisible --name '^Vandrel$' 2>/dev/null");
    run("DISPLAY=" + display_.name() + " " + xdotool.string() + " windowfocus --sync " + id.substr(0, id.find('\n')) +
        " key Return 2>/dev/null");
    EXPECT_EQ(vandrel->waitExit(15s), 1) << logText();
}

// Under a file-size limit (ulimit -f) a write past it fails like a full disk's:
// the program goes on rather than ending on SIGXFSZ. With no size allowed, its
// first write (the lock's pid) is already past it.
TEST_F(AppProgramTest, AFileSizeLimitFailsWritesAndLeavesTheProgramRunning) {
    Process vandrel({"/bin/sh", "-c", "ulimit -f 0; exec '" + app.string() + "' --background"},
                    Process::Options{environment(), false, {}});
    ASSERT_TRUE(waitFor([&] { return listening() || vandrel.waitExit(0ms).has_value(); }, 60s));
    ASSERT_TRUE(listening()) << "ended with " << vandrel.waitExit(0ms).value_or(0);
    EXPECT_EQ(runToEnd({app.string(), "--background"}, environment()).status, 0);
    ASSERT_EQ(::kill(vandrel.pid(), SIGTERM), 0);
    EXPECT_EQ(vandrel.waitExit(15s), 0);
}

// A page whose browser stops taking a delivery, then a stop: SIGTERM ends the
// program within its bound (5 s) whatever is in flight.
TEST_F(AppProgramTest, SigtermDuringADeliveryEndsWithinTheBound) {
    finishOnboarding();
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    // Noise does not compress: some 12 MB of JPEG the field takes as it is.
    const std::filesystem::path picture = home() / "noise.jpg";
    {
        QImage noise(2400, 2400, QImage::Format_RGB32);
        std::mt19937 random(7);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<std::uint32_t*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) line[x] = random();
        }
        ASSERT_TRUE(noise.save(QString::fromStdString(picture.string()), "JPEG", 100));
    }
    Process helper({(std::filesystem::path(VANDREL_BINARY_DIR) / "bin" / "vandrel-browser-helper").string()},
                   Process::Options{environment(), true, {}});
    helper.send(R"({"type":"pick","v":1,"id":"p1","origin":"https://example.com","accept":"image/jpeg",)"
                R"("multiple":false,"nearbyText":[]})");
    std::optional<std::string> opened;
    while ((opened = helper.next(15s)) && opened->find(R"("type":"opened")") == std::string::npos) {
    }
    ASSERT_TRUE(opened) << logText();
    const std::string display = "DISPLAY=" + display_.name() + " " + xdotool.string() + " ";
    std::string window;
    ASSERT_TRUE(waitFor(
        [&] {
            window = run(display + "search --onlyvisible --name 'Choose a file to upload to example.com' 2>/dev/null");
            return !window.empty();
        },
        10s));
    window = window.substr(0, window.find('\n'));
    run(display + "windowfocus --sync " + window + " 2>/dev/null");
    run(display + "type --delay 10 '" + picture.string() + "' 2>/dev/null");
    run(display + "key Return 2>/dev/null");
    // The test reads nothing more: the helper's output fills, it stops reading the
    // program's socket, and the delivery waits on a page that takes nothing.
    std::optional<std::string> result;
    while ((result = helper.next(10s)) && result->find(R"("type":"result")") == std::string::npos) {
    }
    ASSERT_TRUE(result) << "the delivery never began\n" << logText();
    std::this_thread::sleep_for(500ms);

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(vandrel->pid(), SIGTERM), 0);
    const std::optional<int> status = vandrel->waitExit(8s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            signalled);
    EXPECT_TRUE(status.has_value()) << "still running 8 s after SIGTERM\n" << logText();
    std::printf("[ figures  ] stop during a delivery: %lld ms, status %d\n", static_cast<long long>(took.count()),
                status.value_or(-2));
    EXPECT_FALSE(std::filesystem::exists(socket()));
}

// A Save All of 10,000 photos, started under the soft limit of 1,024 open files a desktop session
// commonly gives, and a stop (SIGTERM, as a logout sends) while its files are written: the save
// ends between two files, the program ends as every stop does, with status 0 and within its bound,
// every file saved is whole under its name and no temporary is left in the person's folder.
TEST_F(AppProgramTest, SigtermDuringASaveAllOfThousandsEndsItBetweenTwoFiles) {
    finishOnboarding();
    QByteArray photo;
    {
        QImage tiny(16, 12, QImage::Format_RGB32);
        tiny.fill(0xff2080a0);
        QBuffer buffer(&photo);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(tiny.save(&buffer, "JPEG", 90));
    }
    const std::filesystem::path pictures = home() / "Pictures";
    std::filesystem::create_directories(pictures);
    std::vector<std::string> arguments = {"/bin/sh", "-c", "ulimit -Sn 1024 && exec \"$@\"", "sh", app.string()};
    constexpr int count = 10000;
    for (int index = 0; index < count; ++index) {
        const std::filesystem::path file = pictures / ("m" + std::to_string(10000 + index) + ".jpg");
        std::ofstream(file, std::ios::binary).write(photo.constData(), photo.size());
        arguments.push_back(file.string());
    }
    const std::filesystem::path saved = home() / "Saved";
    std::filesystem::create_directories(saved);
    Process vandrel(arguments, Process::Options{environment(), false, {}});

    // Ctrl+S, the Save All of the page, does something once every photo is checked.
    const std::string display = "DISPLAY=" + display_.name() + " " + xdotool.string() + " ";
    std::vector<std::string> panel;
    ASSERT_TRUE(testing::waitUntil(
        [&] {
            panel = windowsNamed(display_.name(), "^Choose where to save the files$");
            if (!panel.empty() || vandrel.waitExit(0ms)) return true;
            for (const std::string& window : windowsNamed(display_.name(), "^Fix files")) {
                run(display + "windowfocus --sync " + window + " key ctrl+s 2>/dev/null");
            }
            return false;
        },
        300s, 500ms))
        << logText();
    ASSERT_FALSE(panel.empty()) << "ended with " << vandrel.waitExit(0ms).value_or(-1) << "\n" << logText();
    run(display + "windowfocus --sync " + panel.front() + " key ctrl+a 2>/dev/null");
    run(display + "type --delay 5 '" + saved.string() + "' 2>/dev/null");
    run(display + "key Return 2>/dev/null");
    ASSERT_TRUE(testing::waitUntil([&] { return std::filesystem::exists(saved / "m10000.jpg"); }, 120s)) << logText();

    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(vandrel.pid(), SIGTERM), 0);
    const std::optional<int> status = vandrel.waitExit(testing::guarded(15s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                            signalled);
    std::printf("[ figures  ] stop during a Save All of %d: %lld ms, status %d\n", count,
                static_cast<long long>(took.count()), status.value_or(-2));
    EXPECT_EQ(status, 0) << logText();
    const std::vector<std::string> names = namesIn(saved);
    ASSERT_LT(names.size(), static_cast<std::size_t>(count)) << "the save ended before the stop";
    for (const std::string& name : names) {
        ASSERT_FALSE(name.starts_with(".vandrel-")) << name << " left";
        ASSERT_EQ(textOf(saved / name), textOf(pictures / name)) << name;
    }
    const std::string stopped = "save stopped: " + std::to_string(names.size()) + " of " + std::to_string(count) +
                                " files saved, " + std::to_string(count - names.size()) + " left unsaved";
    EXPECT_NE(logText().find(stopped), std::string::npos) << stopped << "\n" << logText();
}

// A Save killed a minute ago left its hidden temporary in the folder it saved to: the
// next start removes it at once, while a temporary a save still holds (its lock taken)
// stays, and so does a file of another name. A Save killed just before the start left
// one that is still settling at the first look: it goes once it has settled.
TEST_F(AppProgramTest, AStartClearsAKilledSavesTemporaryAndLeavesAHeldOne) {
    const std::filesystem::path saves = home() / "Pictures";
    std::filesystem::create_directories(saves);
    const std::filesystem::path killed = saves / ".vandrel-0D1E2F30-1111-4222-8333-944455566677.tmp";
    const std::filesystem::path held = saves / ".vandrel-1D1E2F30-1111-4222-8333-944455566677.tmp";
    const std::filesystem::path mine = saves / ".vandrel-mine.tmp";
    const std::filesystem::path justKilled = saves / ".vandrel-2D1E2F30-1111-4222-8333-944455566677.tmp";
    for (const auto& file : {killed, held, mine}) {
        std::ofstream(file) << "half";
        const timespec then{::time(nullptr) - 60, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    const int holding = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holding, 0);
    ASSERT_EQ(::flock(holding, LOCK_EX | LOCK_NB), 0);
    std::filesystem::create_directories(home() / "config" / "Vandrel");
    const QByteArray folder = QByteArray::fromStdString(saves.string()).toBase64();
    std::ofstream(home() / "config" / "Vandrel" / "settings.json")
        << R"({"didFinishOnboarding": true, "lastSaveFolder": {"$data": ")" << folder.toStdString() << R"("}})";

    std::ofstream(justKilled) << "half";
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(killed); }, 60s)) << logText();
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(justKilled); }, 60s)) << logText();
    EXPECT_TRUE(std::filesystem::exists(held));
    EXPECT_TRUE(std::filesystem::exists(mine));
    ::close(holding);
}

// A start while the running copy hangs (stopped here) tells the person so, on
// standard error and in a message box; the box ends on SIGTERM and on SIGINT.
TEST_F(AppProgramTest, AStartWhileTheRunningCopyHangsSaysSoAndItsBoxEndsOnAStopSignal) {
    auto running = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    ASSERT_EQ(::kill(running->pid(), SIGSTOP), 0);
    for (const int signal : {SIGTERM, SIGINT}) {
        auto later = start();
        EXPECT_TRUE(waitFor([&] { return showsWindow("Vandrel"); }, 60s)) << logText();
        if (signal == SIGTERM) screenshot("app_start_running_copy_hangs.png");
        EXPECT_NE(logText().find("Vandrel is already running but doesn't answer"), std::string::npos) << logText();
        EXPECT_NE(logText().find("(process " + std::to_string(running->pid()) + ")"), std::string::npos);
        ASSERT_EQ(::kill(later->pid(), signal), 0);
        EXPECT_EQ(later->waitExit(5s), 1) << "signal " << signal << "\n" << logText();
        EXPECT_TRUE(waitFor([&] { return !showsWindow("Vandrel"); }, 60s));
    }
    ::kill(running->pid(), SIGCONT);
}

// One session written another way: the copy runs on display :N with its own runtime
// folder; a terminal or a browser of that session may name the display ":N.0" or
// "unix:N", and a sandboxed browser gives the programs it starts a runtime folder
// inside the session's. A start written so hands over and ends, and the real helper
// written so reaches the copy, whose panel opens for the page's pick. A second
// display, however written, is still another session.
TEST_F(AppProgramTest, OneSessionWrittenAnotherWayHandsOverAndItsPicksReachTheRunningCopy) {
    finishOnboarding();
    const std::filesystem::path runtime = home() / "runtime";
    const std::filesystem::path sandboxed = runtime / "app" / "org.example.Browser";
    std::filesystem::create_directories(sandboxed);
    for (const std::filesystem::path& folder : {runtime, runtime / "app", sandboxed}) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    auto first = startOn(display_.name(), {"--background"}, runtime.string());
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    const std::string number = display_.name().substr(1);
    const std::pair<std::string, std::string> spellings[] = {
        {"unix:" + number, runtime.string()},       {"unix/:" + number, runtime.string()},
        {display_.name() + ".0", runtime.string()}, {display_.name(), runtime.string() + "/"},
        {display_.name(), sandboxed.string()},      {"unix:" + number + ".0", sandboxed.string() + "/"},
    };
    int picks = 0;
    for (const auto& [display, folder] : spellings) {
        SCOPED_TRACE("DISPLAY=" + display + " XDG_RUNTIME_DIR=" + folder);
        const std::size_t logged = logText().size();
        const auto refused = [&] { return logText().find("another session", logged) != std::string::npos; };
        auto later = startOn(display, {}, folder);
        std::optional<int> ended;
        waitFor([&] { return (ended = later->waitExit(0ms)).has_value() || refused(); }, 60s);
        EXPECT_EQ(ended, 0) << logText().substr(logged);
        if (!ended) {
            ::kill(later->pid(), SIGTERM);
            later->waitExit(15s);
        }

        auto helper = startHelper(environmentOn(display, folder));
        const std::string id = "p" + std::to_string(++picks);
        const std::vector<std::string> answers = answersToAPick(*helper, id);
        ASSERT_FALSE(answers.empty()) << "the pick was never answered\n" << logText();
        EXPECT_NE(answers.back().find(R"("type":"opened")"), std::string::npos) << answers.back();
        helper->send(R"({"type":"abort","v":1,"id":")" + id + R"("})");
        helper->closeInput();
        EXPECT_EQ(helper->waitExit(60s), 0);
        EXPECT_TRUE(waitFor([&] { return windowsNamed(display_.name(), "^Choose a file to upload").empty(); }, 60s))
            << "the aborted pick's panel stayed";
        EXPECT_FALSE(refused()) << logText().substr(logged);
        closeBoxes(display_.name());
    }

    testing::XDisplay other;
    ASSERT_TRUE(other.ok()) << "the second Xvfb did not start";
    auto there = startOn("unix:" + other.name().substr(1), {}, runtime.string());
    EXPECT_TRUE(waitFor([&] { return showsWindow("Vandrel", other.name()); }, 60s)) << logText();
    EXPECT_NE(logText().find("Vandrel already runs in another session of yours, on display " + display_.name()),
              std::string::npos)
        << logText();
    ASSERT_EQ(::kill(there->pid(), SIGTERM), 0);
    EXPECT_EQ(there->waitExit(15s), 1);
}

// The same user's second desktop session, on a display of its own: the copy
// running in the first session shows nothing there. A start there is refused on
// that session's screen, naming the display the running copy is on, and a page's
// pick from there is refused, never answered "opened" for a panel on the first
// session's screen.
TEST_F(AppProgramTest, ASecondSessionIsRefusedOnItsOwnScreenAndItsPicksAreNeverOpened) {
    finishOnboarding();
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 60s)) << logText();
    testing::XDisplay other;
    ASSERT_TRUE(other.ok()) << "the second Xvfb did not start";
    const std::string refusal = "Vandrel already runs in another session of yours, on display " + display_.name();

    auto there = startOn(other.name());
    EXPECT_TRUE(waitFor([&] { return showsWindow("Vandrel", other.name()); }, 60s)) << logText();
    screenshot("app_start_in_another_session.png", other.name());
    EXPECT_NE(logText().find(refusal), std::string::npos) << logText();
    EXPECT_FALSE(there->waitExit(0ms).has_value()) << "ended without telling the person";
    EXPECT_TRUE(windowTitles().empty()) << "shown on the first session's screen: " << windowTitles().front();
    ASSERT_EQ(::kill(there->pid(), SIGTERM), 0);
    EXPECT_EQ(there->waitExit(5s), 1);

    Process helper({(std::filesystem::path(VANDREL_BINARY_DIR) / "bin" / "vandrel-browser-helper").string()},
                   Process::Options{environmentOn(other.name()), true, {}});
    helper.send(R"({"type":"pick","v":1,"id":"p1","origin":"https://example.com","accept":"image/jpeg",)"
                R"("multiple":false,"nearbyText":[]})");
    std::vector<std::string> answers;
    for (std::optional<std::string> frame; (frame = helper.next(15s));) {
        answers.push_back(*frame);
        if (frame->find(R"("id":"p1")") != std::string::npos) break;
    }
    ASSERT_FALSE(answers.empty()) << "the pick was never answered\n" << logText();
    EXPECT_NE(answers.back().find(R"("type":"error")"), std::string::npos) << answers.back();
    for (const std::string& answer : answers) EXPECT_EQ(answer.find(R"("type":"opened")"), std::string::npos);
    EXPECT_TRUE(windowTitles().empty()) << "shown on the first session's screen: " << windowTitles().front();
    // However often the helper tried again while the pick waited, the refusal is written once.
    const std::string said = logText();
    const std::string peerRefused = "bridge peer refused: it belongs to another desktop session";
    std::size_t refusals = 0;
    for (std::size_t at = said.find(peerRefused); at != std::string::npos; at = said.find(peerRefused, at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 1u) << said;
    // The helper's start of the program in that session says why, there.
    EXPECT_TRUE(waitFor([&] { return !windowsNamed(other.name(), "^Vandrel$").empty(); }, 60s));
    closeBoxes(other.name());
    EXPECT_TRUE(waitFor([&] { return windowsNamed(other.name(), "^Vandrel$").empty(); }, 60s));
}

}  // namespace
}  // namespace vandrel
