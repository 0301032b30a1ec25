/*
 * Starts real child processes and checks the names read back from them: the program name from the
 * executable, and the desktop file id from the environment. A SleepingChild waits in its
 * constructor until /proc shows the new program, so its pid can be queried as soon as it is built.
 * The last test needs no process and turns desktop file paths into ids directly.
 */
#include "platform/process/process_identity.h"

#include "platform/process/process_facts.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace vandrel {
namespace {

// A child running a copy of /bin/sleep under the given path and environment.
class SleepingChild {
public:
    SleepingChild(const std::filesystem::path& program, std::vector<std::string> environment) {
        // The child ends by itself after 30 seconds if nothing kills it sooner.
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("30"), nullptr};
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // posix_spawn returns an error number instead of setting errno. The -1 makes the tests'
        // pid checks fail and keeps the wait loop and the destructor from acting.
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        // posix_spawn returns while exec still sets up the new program's environment.
        const bool hasEnvironment = envp.size() > 1;
        // Waits at most 200 × 5 ms = 1 s, then goes on even if the program has not shown up.
        for (int i = 0; i < 200 && pid_ > 0; ++i) {
            std::optional<std::string> exe = ProcessFacts::executable(pid_);
            std::ifstream environ(std::filesystem::path("/proc") / std::to_string(pid_) / "environ");
            // An empty environment reads as end of file for good, so it is only waited for when
            // entries were given.
            const bool environmentShown = !hasEnvironment || environ.peek() != std::ifstream::traits_type::eof();
            if (exe && exe->find(program.filename().string()) != std::string::npos && environmentShown) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~SleepingChild() {
        // kill with pid -1 would signal every process this user may signal. The waitpid reaps the
        // child, which would otherwise stay as a zombie.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

TEST(ProcessIdentity, ProgramNameOfARealChildAndARenamedCopy) {
    testing::TempFolder folder;
    const std::filesystem::path copy = folder / "keepassxc";
    std::filesystem::copy_file("/bin/sleep", copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);

    SleepingChild plain("/bin/sleep", {});
    ASSERT_GT(plain.pid(), 0);
    EXPECT_EQ(ProcessIdentity::programName(plain.pid()), "sleep");
    EXPECT_EQ(ProcessIdentity::of(plain.pid()), std::vector<std::string>{"sleep"});

    SleepingChild renamed(copy, {"FLATPAK_ID=org.keepassxc.KeePassXC"});
    ASSERT_GT(renamed.pid(), 0);
    EXPECT_EQ(ProcessIdentity::programName(renamed.pid()), "keepassxc");
    EXPECT_EQ(ProcessIdentity::desktopFileId(renamed.pid()), "org.keepassxc.KeePassXC");

    // A program replaced on disk while it runs keeps its name.
    std::filesystem::remove(copy);
    // Linux adds " (deleted)" to the link in /proc once the file is gone, and programName has to
    // drop it again.
    EXPECT_EQ(ProcessFacts::executable(renamed.pid()), copy.string() + " (deleted)");
    EXPECT_EQ(ProcessIdentity::programName(renamed.pid()), "keepassxc");
}

TEST(ProcessIdentity, DesktopFileIdFromTheLaunchedDesktopFile) {
    SleepingChild launched("/bin/sleep", {"GIO_LAUNCHED_DESKTOP_FILE=/usr/share/applications/kde4/org.x.Y.desktop",
                                          "GIO_LAUNCHED_DESKTOP_FILE_PID=1"});
    ASSERT_GT(launched.pid(), 0);
    // The folder below applications becomes a prefix: kde4/org.x.Y.desktop gives kde4-org.x.Y. The
    // PID variable names process 1, not this child, and the id is still taken.
    EXPECT_EQ(ProcessIdentity::desktopFileId(launched.pid()), "kde4-org.x.Y");
    EXPECT_EQ(ProcessIdentity::of(launched.pid()), (std::vector<std::string>{"sleep", "kde4-org.x.Y"}));
    EXPECT_EQ(ProcessIdentity::of(0), std::vector<std::string>{});
    EXPECT_EQ(ProcessIdentity::programName(-5), std::nullopt);
}

TEST(ProcessIdentity, DesktopFileIdFromAPath) {
    // The id is the path below the last "applications" folder, with slashes turned into hyphens
    // and .desktop removed, so vendor/sub/app.desktop gives vendor-sub-app. Without such a folder
    // only the file name counts.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/share/applications/org.keepassxc.KeePassXC.desktop", "org.keepassxc.KeePassXC"},
        {"/home/u/.local/share/applications/vendor/sub/app.desktop", "vendor-sub-app"},
        {"/opt/thing/launcher.desktop", "launcher"},
        {"relative.desktop", "relative"},
        {"/usr/share/applications/noext", "noext"},
        {"/a/applications/b/applications/c.desktop", "c"},
    };
    for (const auto& [path, id] : cases) EXPECT_EQ(ProcessIdentity::desktopFileIdFromPath(path), id) << path;
}

}  // namespace
}  // namespace vandrel
