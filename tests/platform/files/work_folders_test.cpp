#include "platform/files/work_folders.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vandrel::work_folders {
namespace {

namespace fs = std::filesystem;

using testing::TempFolder;

// The pid of a process that has ended (and been reaped).
pid_t endedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void writeFile(const fs::path& file) { std::ofstream(file) << "pixels"; }

// A child process that made its own folder under `root` and runs until killed.
struct LiveOwner {
    pid_t pid = -1;
    fs::path folder;

    explicit LiveOwner(const fs::path& root) {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(pipe[0]);
            const std::string made = makeOwn(root).value_or(fs::path()).string() + "\n";
            [[maybe_unused]] ssize_t wrote = ::write(pipe[1], made.data(), made.size());
            for (;;) ::pause();
        }
        ::close(pipe[1]);
        std::string line;
        char c = 0;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(pipe[0]);
        folder = line;
    }
    void end() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ~LiveOwner() {
        if (::kill(pid, 0) == 0) end();
    }
};

TEST(WorkFolders, OwnFolderIsPrivateAndNamedForThisProcess) {
    TempFolder home;
    const fs::path root = home / "cache" / "Vandrel" / "Work";
    const auto folder = makeOwn(root);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->parent_path(), root);
    EXPECT_TRUE(folder->filename().string().starts_with("work-" + std::to_string(::getpid()) + "-"));
    struct stat status {};
    ASSERT_EQ(::lstat(folder->c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // This process's own folder is never swept, even by itself.
    EXPECT_EQ(sweepStale(root), 0);
    EXPECT_TRUE(fs::exists(*folder));
}

TEST(WorkFolders, SweepRemovesOnlyFoldersOfEndedProcesses) {
    TempFolder home;
    const fs::path root = home / "Work";
    fs::create_directories(root);
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::replace);
    const std::string dead = std::to_string(endedPid());

    // Left by a killed process: two spilled images.
    const fs::path stale = root / ("work-" + dead + "-a1B2c3");
    fs::create_directory(stale);
    writeFile(stale / "vips-0-1.v");
    writeFile(stale / "vips-1-2.v");

    // What we never made or cannot prove stale: all stay.
    const fs::path otherName = root / "photos";
    fs::create_directory(otherName);
    writeFile(otherName / "a.jpg");
    const fs::path holdsFolder = root / ("work-" + dead + "-zzzzzz");
    fs::create_directories(holdsFolder / "inner");
    const fs::path outside = home / "Documents";
    fs::create_directory(outside);
    writeFile(outside / "letter.txt");
    const fs::path link = root / ("work-" + dead + "-linked");
    fs::create_directory_symlink(outside, link);
    const fs::path livePidUnlocked = root / ("work-1-qwerty");  // pid 1 runs
    fs::create_directory(livePidUnlocked);
    LiveOwner live(root);
    ASSERT_FALSE(live.folder.empty());
    writeFile(live.folder / "vips-2-3.v");

    EXPECT_EQ(sweepStale(root), 1);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(otherName / "a.jpg"));
    EXPECT_TRUE(fs::exists(holdsFolder / "inner"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(outside / "letter.txt"));
    EXPECT_TRUE(fs::exists(livePidUnlocked));
    EXPECT_TRUE(fs::exists(live.folder / "vips-2-3.v"));

    // Once its process is gone, the live one's folder is stale too.
    live.end();
    EXPECT_EQ(sweepStale(root), 1);
    EXPECT_FALSE(fs::exists(live.folder));
}

TEST(WorkFolders, RootThroughALinkIsLeftAlone) {
    TempFolder home;
    const fs::path real = home / "elsewhere";
    const fs::path stale = real / ("work-" + std::to_string(endedPid()) + "-a1B2c3");
    fs::create_directories(stale);
    writeFile(stale / "kept.jpg");
    const fs::path root = home / "Work";
    fs::create_directory_symlink(real, root);

    EXPECT_EQ(sweepStale(root), 0);
    EXPECT_TRUE(fs::exists(stale / "kept.jpg"));
    // Another user's link is refused; the person's own is set aside, never followed, and a folder of
    // our own made in its place.
    if (::geteuid() == 0) {
        ASSERT_EQ(::lchown(root.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(makeOwn(root));
        ASSERT_EQ(::lchown(root.c_str(), ::geteuid(), ::getegid()), 0);
    }
    const auto made = makeOwn(root);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->parent_path(), root);
    EXPECT_FALSE(fs::is_symlink(root));
    EXPECT_TRUE(fs::is_symlink(home / "Work.link"));
    EXPECT_EQ(std::distance(fs::directory_iterator(real), fs::directory_iterator()), 1) << "only the stale folder";
}

}  // namespace
}  // namespace vandrel::work_folders
