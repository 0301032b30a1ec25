// The real program on a private X server (no window manager, no tray, no D-Bus)
// with a private home: what a start shows, the background start, links, and a
// clean stop on SIGTERM.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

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

    std::unique_ptr<Process> start(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), app.string());
        return std::make_unique<Process>(
            arguments,
            Process::Options{testing::environmentFor(home(), {"DISPLAY=" + display_.name(), "QT_QPA_PLATFORM=xcb",
                                                              "VANDREL_LOG_FILE=" + log().string(),
                                                              "DBUS_SESSION_BUS_ADDRESS=disabled:", "NO_AT_BRIDGE=1"}),
                             false,
                             {}});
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

}  // namespace
}  // namespace vandrel
