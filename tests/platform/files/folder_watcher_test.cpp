#include "platform/files/folder_watcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/manual_executor.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// What a watch told, and waiting for it on the test's executor.
struct Told {
    ManualExecutor executor;
    std::set<fs::path> files;
    int calls = 0;

    FolderWatcher::OnChange receiver() {
        return [this](const FolderWatcher::Files& changed) {
            calls += 1;
            files.insert(changed.begin(), changed.end());
        };
    }
    bool waitFor(const fs::path& file) {
        return executor.runUntil([&] { return files.contains(file); }, 60s);
    }
};

// Every way another program changes a file on show is told, by the path the file was asked for;
// a file beside it that nobody asked for is not.
TEST(FolderWatcherTest, EachWayAFileOnShowChangesIsToldByItsPath) {
    struct Case {
        std::string change;
        std::function<void(const fs::path& file, const fs::path& folder)> make;
    };
    const std::vector<Case> cases = {
        {"written in place", [](const fs::path& file, const fs::path&) { write(file, "another version"); }},
        {"cut", [](const fs::path& file, const fs::path&) { fs::resize_file(file, 1); }},
        {"replaced by a rename",
         [](const fs::path& file, const fs::path& folder) {
             write(folder / ".new", "replaced");
             fs::rename(folder / ".new", file);
         }},
        {"deleted", [](const fs::path& file, const fs::path&) { fs::remove(file); }},
        {"its folder deleted", [](const fs::path&, const fs::path& folder) { fs::remove_all(folder); }},
        {"its folder moved",
         [](const fs::path&, const fs::path& folder) { fs::rename(folder, folder.parent_path() / "moved"); }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.change);
        testing::TempFolder root;
        const fs::path folder = root / "photos";
        fs::create_directories(folder);
        const fs::path file = folder / "photo.jpg";
        const fs::path beside = folder / "other.jpg";
        write(file, "first version");
        write(beside, "not on show");
        FolderWatcher watcher;
        Told told;
        const auto watch = watcher.watch({file}, told.executor, told.receiver());

        write(beside, "changed, but nobody asked");
        one.make(file, folder);
        ASSERT_TRUE(told.waitFor(file));
        EXPECT_EQ(told.files, std::set<fs::path>{file});
    }
}

// A file missing when it was chosen is told once something stands at its name.
TEST(FolderWatcherTest, AMissingFileIsToldWhenItComes) {
    testing::TempFolder root;
    const fs::path file = root / "later.png";
    FolderWatcher watcher;
    Told told;
    const auto watch = watcher.watch({file}, told.executor, told.receiver());
    write(file, "here now");
    EXPECT_TRUE(told.waitFor(file));
}

// A file chosen through a link is told when the file the link leads to is written, in its own folder.
TEST(FolderWatcherTest, AFileChosenThroughALinkIsToldWhenItsTargetIsWritten) {
    testing::TempFolder root;
    fs::create_directories(root / "elsewhere");
    fs::create_directories(root / "links");
    const fs::path target = root / "elsewhere" / "photo.jpg";
    const fs::path link = root / "links" / "photo.jpg";
    write(target, "first");
    fs::create_symlink(target, link);
    FolderWatcher watcher;
    Told told;
    const auto watch = watcher.watch({link}, told.executor, told.receiver());
    EXPECT_EQ(watcher.folderCount(), 2u);
    write(target, "second version");
    EXPECT_TRUE(told.waitFor(link));
    EXPECT_EQ(told.files, std::set<fs::path>{link});
}

// Thousands of files cost one watch per folder, shared between requests; the watches go with the
// last request that needed them, and a request gone is never told again.
TEST(FolderWatcherTest, ThousandsOfFilesCostAWatchPerFolderAndAGoneWatchIsNeverTold) {
    testing::TempFolder root;
    std::vector<fs::path> files;
    for (const char* name : {"a", "b", "c"}) {
        fs::create_directories(root / name);
        for (int i = 0; i < 1000; ++i) files.push_back(root / name / ("f" + std::to_string(i) + ".jpg"));
    }
    for (const fs::path& file : files) write(file, "x");
    FolderWatcher watcher;
    Told first;
    Told second;
    auto firstWatch = watcher.watch(files, first.executor, first.receiver());
    auto secondWatch = watcher.watch({files.front()}, second.executor, second.receiver());
    EXPECT_EQ(watcher.folderCount(), 3u);

    write(files.front(), "changed");
    ASSERT_TRUE(first.waitFor(files.front()));
    ASSERT_TRUE(second.waitFor(files.front()));

    firstWatch.reset();
    EXPECT_EQ(watcher.folderCount(), 1u);
    write(files.back(), "changed once nobody watches");
    write(files.front(), "changed again");
    second.files.clear();
    ASSERT_TRUE(second.waitFor(files.front()));
    first.executor.runPending();
    EXPECT_FALSE(first.files.contains(files.back()));

    // Told and then gone before the call ran: the call does nothing.
    write(files.front(), "and again");
    ASSERT_TRUE(testing::waitUntil([&] { return second.executor.pendingCount() > 0; }, 60s, 5ms));
    const int calls = second.calls;
    secondWatch.reset();
    second.executor.runPending();
    EXPECT_EQ(second.calls, calls);
    EXPECT_EQ(watcher.folderCount(), 0u);
}

}  // namespace
}  // namespace vandrel
