// The real program on a private X server (no window manager, no tray, no D-Bus)
// with a private home: what a start shows, the background start, links, later
// starts that only hand over, and a clean, bounded stop on SIGTERM.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <QImage>
#include <random>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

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

    std::vector<std::string> environment() const {
        return testing::environmentFor(home(), {"DISPLAY=" + display_.name(), "QT_QPA_PLATFORM=xcb",
                                                "VANDREL_LOG_FILE=" + log().string(),
                                                "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"});
    }

    std::unique_ptr<Process> start(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), app.string());
        return std::make_unique<Process>(arguments, Process::Options{environment(), false, {}});
    }

    // The titles of the visible windows of our X server.
    std::vector<std::string> windowTitles() {
        std::vector<std::string> titles;
        const std::string ids = run("DISPLAY=" + display_.name() + " " + xdotool.string() +
                                    " search --onlyvisible --name '.' 2>/dev/null");
        std::istringstream lines(ids);
        for (std::string id; std::getline(lines, id);) {
            std::string name = run("DISPLAY=" + display_.name() + " " + xdotool.string() + " getwindowname " + id +
                                   " 2>/dev/null");
            if (!name.empty() && name.back() == '\n') name.pop_back();
            if (!name.empty()) titles.push_back(name);
        }
        return titles;
    }
    bool showsWindow(const std::string& title) {
        const auto titles = windowTitles();
        return std::find(titles.begin(), titles.end(), title) != titles.end();
    }
    bool listening() {
        const int fd = connectTo(socket());
        if (fd >= 0) ::close(fd);
        return fd >= 0;
    }

    void screenshot(const std::string& name) {
        const std::filesystem::path folder = std::filesystem::path(VANDREL_BINARY_DIR) / "test-artifacts";
        std::filesystem::create_directories(folder);
        std::this_thread::sleep_for(300ms);  // let it paint
        run("import -display " + display_.name() + " -window root '" + (folder / name).string() + "' 2>/dev/null");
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
    EXPECT_TRUE(waitFor([&] { return showsWindow("Welcome to Vandrel"); }, 15s)) << logText();
    screenshot("app_welcome_window.png");
    EXPECT_FALSE(showsWindow("Fix files"));
}

TEST_F(AppProgramTest, AfterOnboardingAStartWithoutATrayShowsTheMainWindow) {
    finishOnboarding();
    auto vandrel = start();
    EXPECT_TRUE(waitFor([&] { return showsWindow("Fix files"); }, 15s)) << logText();
    screenshot("app_main_window.png");
    EXPECT_FALSE(showsWindow("Welcome to Vandrel"));
}

TEST_F(AppProgramTest, ABackgroundStartShowsNothingAndListensOnAPrivateSocket) {
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();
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
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();
    EXPECT_TRUE(waitFor([&] { return logText().find("ignored a link it doesn't know") != std::string::npos; }, 5s))
        << logText();
    EXPECT_TRUE(windowTitles().empty());
}

TEST_F(AppProgramTest, ASecondStartHandsItsPictureOverAndEnds) {
    finishOnboarding();
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();
    struct stat before {};
    ASSERT_EQ(::stat(socket().c_str(), &before), 0);
    const std::filesystem::path picture = home() / "photo.png";
    std::ofstream(picture) << "picture";

    auto second = start({picture.string()});
    EXPECT_EQ(second->waitExit(15s), 0) << logText();
    EXPECT_TRUE(waitFor([&] { return showsWindow("Fix files"); }, 10s)) << logText();
    struct stat after {};
    ASSERT_EQ(::stat(socket().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the running copy keeps its bridge";
}

TEST_F(AppProgramTest, SigtermStopsCleanly) {
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();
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

// The large buffers of picture work come in huge pages where the kernel gives
// them on request: the program starts itself again with glibc asked for them,
// in the same process, which then serves and stops as any.
TEST_F(AppProgramTest, AStartAsksForHugePagesInTheSameProcess) {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    const std::string modes((std::istreambuf_iterator<char>(setting)), std::istreambuf_iterator<char>());
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();

    // The environment the process was last started with.
    std::ifstream started("/proc/" + std::to_string(vandrel->pid()) + "/environ", std::ios::binary);
    bool asked = false;
    for (std::string variable; std::getline(started, variable, '\0');) {
        asked = asked || (variable.starts_with("GLIBC_TUNABLES=") &&
                          variable.find("glibc.malloc.hugetlb=1") != std::string::npos);
    }
    EXPECT_EQ(asked, modes.find("[madvise]") != std::string::npos) << "modes: " << modes;

    ASSERT_EQ(::kill(vandrel->pid(), SIGTERM), 0);
    EXPECT_EQ(vandrel->waitExit(15s), 0) << logText();
}

// A later start learns it is one before anything else: it hands over and ends at
// once, small, having made none of the program's folders and touched none of the
// user's files (a damaged presets file stays where it is, for the running copy).
TEST_F(AppProgramTest, ALaterStartHandsOverFirstAndTouchesNothingOfTheUsers) {
    finishOnboarding();
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();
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
    EXPECT_TRUE(waitFor([&] { return showsWindow("Fix files"); }, 10s)) << "the picture went to the running copy";
}

// Helpers turned away by a full bridge start the program in the background, many
// at once: each such start ends at once, and none stays.
TEST_F(AppProgramTest, AStormOfLaterStartsLeavesNoExtraProcess) {
    auto first = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();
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

// A page whose browser stops taking a delivery, then a stop: SIGTERM ends the
// program within its bound (5 s) whatever is in flight.
TEST_F(AppProgramTest, SigtermDuringADeliveryEndsWithinTheBound) {
    finishOnboarding();
    auto vandrel = start({"--background"});
    ASSERT_TRUE(waitFor([&] { return listening(); }, 15s)) << logText();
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

}  // namespace
}  // namespace vandrel
