#include "platform/files/folder_watcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/manual_executor.h"
#include "platform/log/log.h"
#include "tests/support/mounts.h"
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
    std::set<fs::path> writing;
    int calls = 0;
    // Whether something still wrote a file when a change was told.
    std::function<bool()> stillWriting = [] { return false; };
    bool toldWhileWritten = false;

    FolderWatcher::OnChange receiver() {
        return [this](const FolderWatcher::Files& changed) {
            calls += 1;
            if (stillWriting()) toldWhileWritten = true;
            files.insert(changed.begin(), changed.end());
        };
    }
    FolderWatcher::OnWriting writingReceiver() {
        return [this](const FolderWatcher::Files& written) { writing.insert(written.begin(), written.end()); };
    }
    bool waitFor(const fs::path& file) {
        return executor.runUntil([&] { return files.contains(file); }, 60s);
    }
    void clear() {
        files.clear();
        writing.clear();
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

// ---- A folder's way back

// A folder on show goes and comes back, or its path comes to lead elsewhere, as sync and unpacking
// programs and people with links make it: its files are told, and watched where the path leads now,
// so that a later change there (a location written into the photo) is told too.
TEST(FolderWatcherTest, AFolderMadeAgainOrLeadingElsewhereIsWatchedWhereItsPathLeadsNow) {
    const auto photoIn = [](const fs::path& folder) {
        fs::create_directories(folder);
        write(folder / "photo.jpg", "the photo as it comes");
        return folder / "photo.jpg";
    };
    // A link at `link` to `target`, put in place by a rename as `ln -sfn` does.
    const auto linkOver = [](const fs::path& link, const fs::path& target) {
        const fs::path made = link.parent_path() / ".link.new";
        fs::create_directory_symlink(target, made);
        fs::rename(made, link);
    };
    struct Case {
        std::string change;
        // The folder on show as it is first; plain when none.
        std::function<void(const fs::path& root, const fs::path& folder)> before;
        // Changes the folder; gives the file its path leads to now.
        std::function<fs::path(const fs::path& root, const fs::path& folder)> make;
    };
    const std::vector<Case> cases = {
        {"deleted and made again", nullptr,
         [&](const fs::path&, const fs::path& folder) {
             fs::remove_all(folder);
             return photoIn(folder);
         }},
        {"moved away and made again", nullptr,
         [&](const fs::path& root, const fs::path& folder) {
             fs::rename(folder, root / "photos.old");
             return photoIn(folder);
         }},
        {"the folder above it moved away and made again", nullptr,
         [&](const fs::path& root, const fs::path& folder) {
             fs::rename(folder.parent_path(), root / "album.old");
             return photoIn(folder);
         }},
        {"replaced by a link to another folder", nullptr,
         [&](const fs::path& root, const fs::path& folder) {
             const fs::path other = photoIn(root / "other").parent_path();
             fs::rename(folder, root / "photos.old");
             fs::create_directory_symlink(other, folder);
             return other / "photo.jpg";
         }},
        {"a link changed to lead to another folder",
         [&](const fs::path& root, const fs::path& folder) {
             fs::remove_all(folder);
             linkOver(folder, photoIn(root / "first").parent_path());
         },
         [&](const fs::path& root, const fs::path& folder) {
             const fs::path second = photoIn(root / "second").parent_path();
             linkOver(folder, second);
             return second / "photo.jpg";
         }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.change);
        testing::TempFolder root;
        const fs::path folder = root / "album" / "photos";
        const fs::path file = photoIn(folder);
        if (one.before) one.before(root.path(), folder);
        FolderWatcher watcher;
        Told told;
        const auto watch = watcher.watch({file}, told.executor, told.receiver());

        const fs::path led = one.make(root.path(), folder);
        if (!told.waitFor(file)) {
            ADD_FAILURE() << "the folder's change was never told";
            continue;
        }
        told.clear();
        write(led, "a location written in");
        EXPECT_TRUE(told.waitFor(file)) << "a change where the path leads now was never told";
        EXPECT_EQ(watcher.folderCount(), 1u);
    }
}

// A folder further up than its way back is watched moves away and is made again with the photo
// (the folder above the one above it): the next request for the photo, a dialog choosing it again,
// finds it where its path leads now, not where the folder went, and tells its changes.
TEST(FolderWatcherTest, AFolderAskedForAgainIsWatchedWhereItsPathLeadsNow) {
    testing::TempFolder root;
    const fs::path file = root / "top" / "album" / "photos" / "photo.jpg";
    fs::create_directories(file.parent_path());
    write(file, "a clean photo");
    FolderWatcher watcher;
    Told first;
    const auto firstWatch = watcher.watch({file}, first.executor, first.receiver());

    fs::rename(root / "top", root / "top.old");
    fs::create_directories(file.parent_path());
    write(file, "the photo as it comes again");
    Told second;
    const auto secondWatch = watcher.watch({file}, second.executor, second.receiver());
    ASSERT_TRUE(first.waitFor(file)) << "the request before is told its photo may have changed";
    write(file, "a location written in");
    EXPECT_TRUE(second.waitFor(file)) << "a change where the path leads now was never told";
    EXPECT_EQ(watcher.folderCount(), 1u);
}

// A file chosen through a link that is then changed to lead to another file, in another folder: the
// file it leads to now is watched, and the one it led to no longer.
TEST(FolderWatcherTest, AFileChosenThroughALinkIsWatchedWhereTheLinkLeadsNow) {
    testing::TempFolder root;
    for (const char* name : {"links", "first", "second"}) fs::create_directories(root / name);
    const fs::path link = root / "links" / "photo.jpg";
    write(root / "first" / "photo.jpg", "first");
    write(root / "second" / "photo.jpg", "second");
    fs::create_symlink(root / "first" / "photo.jpg", link);
    FolderWatcher watcher;
    Told told;
    const auto watch = watcher.watch({link}, told.executor, told.receiver());
    ASSERT_EQ(watcher.folderCount(), 2u);

    fs::create_symlink(root / "second" / "photo.jpg", root / "links" / ".new");
    fs::rename(root / "links" / ".new", link);
    ASSERT_TRUE(told.waitFor(link));
    told.clear();
    write(root / "second" / "photo.jpg", "a location written in");
    EXPECT_TRUE(told.waitFor(link)) << "the file the link leads to now is not watched";
    EXPECT_EQ(watcher.folderCount(), 2u) << "the folder it led to before is still watched";
}

// ---- A file being written

// A file written slowly in chunks, as a download or a slow copy writes it: told as being written
// while it is, and as changed once it is whole, when it is closed after writing, or when no write
// came for a while though it is still open; never while it is half-written.
TEST(FolderWatcherTest, AFileWrittenSlowlyIsToldAsChangedOnlyOnceItHasSettled) {
    for (const bool closes : {true, false}) {
        SCOPED_TRACE(closes ? "closed after writing" : "left open");
        testing::TempFolder root;
        const fs::path file = root / "download.jpg";
        write(file, "the version before");
        FolderWatcher watcher;
        Told told;
        const auto watch = watcher.watch({file}, told.executor, told.receiver(), told.writingReceiver());
        std::atomic<bool> writing = true;
        told.stillWriting = [&] { return writing.load(); };

        const int descriptor = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        std::thread writer([&] {
            const std::string chunk(64 * 1024, 'x');
            for (int i = 0; i < 16; ++i) {
                [[maybe_unused]] const ssize_t written = ::write(descriptor, chunk.data(), chunk.size());
                std::this_thread::sleep_for(150ms);
            }
            writing = false;
            if (closes) ::close(descriptor);
        });
        const bool toldAtAll = told.waitFor(file);
        writer.join();
        ASSERT_TRUE(toldAtAll) << "the file written was never told";
        EXPECT_FALSE(told.toldWhileWritten) << "told while it was still being written";
        EXPECT_EQ(told.calls, 1);
        EXPECT_TRUE(told.writing.contains(file)) << "never told as being written";
        if (!closes) ::close(descriptor);
    }
}

// A file rewritten whole over and over, closed each time, every 50 to 150 ms, as a program saving
// on every change does: told as being written while the rounds go on, never as changed between
// them, and as changed once they stop. The same for a writer that opens the file, writes a chunk
// and closes it, every tenth of a second.
TEST(FolderWatcherTest, AFileRewrittenInRoundsIsBeingWrittenUntilTheRoundsStop) {
    struct Case {
        std::string writer;
        std::function<void(const fs::path& file, int round)> round;
    };
    const std::vector<Case> cases = {
        {"rewritten whole",
         [](const fs::path& file, int round) { write(file, std::string(200 * 1024, round % 2 ? 'a' : 'b')); }},
        {"a chunk at a time",
         [](const fs::path& file, int) {
             std::ofstream(file, std::ios::binary | std::ios::app) << std::string(64 * 1024, 'c');
         }},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.writer);
        testing::TempFolder root;
        const fs::path file = root / "photo.jpg";
        write(file, "the version before");
        FolderWatcher watcher;
        Told told;
        const auto watch = watcher.watch({file}, told.executor, told.receiver(), told.writingReceiver());
        std::atomic<bool> writing = true;
        told.stillWriting = [&] { return writing.load(); };
        std::thread writer([&] {
            unsigned seed = 3;
            for (int round = 0; round < 30; ++round) {
                one.round(file, round);
                seed = seed * 1664525u + 1013904223u;
                std::this_thread::sleep_for(std::chrono::milliseconds(50 + (seed >> 16) % 101));
            }
            writing = false;
        });
        const bool toldAtAll = told.waitFor(file);
        writer.join();
        ASSERT_TRUE(toldAtAll) << "the file rewritten was never told";
        EXPECT_FALSE(told.toldWhileWritten) << "told as changed between two rounds";
        EXPECT_EQ(told.calls, 1);
        EXPECT_TRUE(told.writing.contains(file)) << "never told as being written";
    }
}

// ---- Where nothing tells of a change

// The log's lines that start with `start`.
long linesStarting(const log::CapturingSink& sink, std::string_view start) {
    const std::vector<log::Record> records = sink.records();
    return std::count_if(records.begin(), records.end(),
                         [&](const log::Record& record) { return record.message.starts_with(start); });
}

// The process's log captured for a test.
struct CapturedLog {
    std::shared_ptr<log::CapturingSink> sink = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> before = log::setSink(sink);
    ~CapturedLog() { log::setSink(before); }
};

// A folder beneath a FUSE mount (bindfs) whose files change beneath it, in the folder it shows:
// the kernel hears nothing, so its files are looked at every few seconds. A file written slowly
// there is told once it is whole. The log says so once for the kind of file system.
TEST(FolderWatcherTest, AChangeBeneathAFuseMountIsFoundByLookingAtTheFiles) {
    testing::TempFolder root;
    const fs::path source = root / "source";
    const fs::path mounted = root / "mounted";
    fs::create_directories(source);
    fs::create_directories(mounted);
    write(source / "photo.jpg", "a clean photo");
    testing::TestMount mount = testing::TestMount::fuse(source, mounted);
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    CapturedLog captured;
    {
        FolderWatcher watcher;
        Told told;
        Told other;
        const fs::path file = mounted / "photo.jpg";
        const auto watch = watcher.watch({file}, told.executor, told.receiver(), told.writingReceiver());
        const auto otherWatch = watcher.watch({file}, other.executor, other.receiver());

        write(source / "photo.jpg", "a location written in beneath");
        EXPECT_TRUE(told.waitFor(file)) << "a change beneath the mount was never told";

        told.clear();
        std::atomic<bool> writing = true;
        told.stillWriting = [&] { return writing.load(); };
        std::thread writer([&] {
            std::ofstream out(source / "photo.jpg", std::ios::binary);
            const std::string chunk(64 * 1024, 'y');
            for (int i = 0; i < 20; ++i) {
                out << chunk << std::flush;
                std::this_thread::sleep_for(250ms);
            }
            writing = false;
        });
        const bool toldWritten = told.waitFor(file);
        writer.join();
        EXPECT_TRUE(toldWritten) << "a file written slowly beneath the mount was never told";
        EXPECT_FALSE(told.toldWhileWritten) << "told while it was still being written";
        EXPECT_TRUE(told.writing.contains(file)) << "never told as being written";
    }
    EXPECT_EQ(linesStarting(*captured.sink, "files on show in a fuse file system are looked at every 2 seconds"), 1);
    mount.unmount();
}

// Runs `body` in a child process in a user namespace of its own, where the system's inotify limits
// are the test's to set: the kernel holds a namespace's programs to its own limits as to the
// system's. `body` gives what went wrong, or nothing.
struct InNamespace {
    std::string skipped{};  // why it could not run here
    std::string failure{};
};

bool writeSetting(const fs::path& file, const std::string& value) {
    std::ofstream out(file);
    out << value;
    out.flush();
    return static_cast<bool>(out);
}

InNamespace inUserNamespace(int maxWatches, int maxInstances, const std::function<std::string()>& body) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return {.skipped = "no pipe"};
    const uid_t user = ::geteuid();
    const pid_t child = ::fork();
    if (child < 0) return {.skipped = "no fork"};
    if (child == 0) {
        ::close(pipe[0]);
        const auto answer = [&](char kind, const std::string& text) {
            const std::string message = kind + text;
            [[maybe_unused]] const ssize_t written = ::write(pipe[1], message.data(), message.size());
            ::_exit(0);
        };
        if (::unshare(CLONE_NEWUSER) != 0) answer('s', std::string("no user namespace here: ") + std::strerror(errno));
        if (!writeSetting("/proc/self/uid_map", "0 " + std::to_string(user) + " 1")) answer('s', "no uid map");
        if (!writeSetting("/proc/sys/user/max_inotify_watches", std::to_string(maxWatches)) ||
            !writeSetting("/proc/sys/user/max_inotify_instances", std::to_string(maxInstances))) {
            answer('s', "a user namespace's inotify limits can't be set here");
        }
        answer('f', body());
    }
    ::close(pipe[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t length; (length = ::read(pipe[0], buffer, sizeof buffer)) > 0;) message.append(buffer, length);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (message.empty()) return {.failure = "the child ended without an answer"};
    if (message[0] == 's') return {.skipped = message.substr(1)};
    return {.failure = message.substr(1)};
}

// At the system's limit on watches (fs.inotify.max_user_watches) a folder is refused: its files are
// looked at instead, and it is watched as soon as watches free, whether this program freed them or
// others did (the limit raised). The log says so once.
TEST(FolderWatcherTest, AFolderRefusedAtTheLimitIsLookedAtAndWatchedOnceWatchesFree) {
    // A's folder and the folder above them, which watches their way back, then B's: C's is refused.
    const InNamespace freedHere = inUserNamespace(3, 16, []() -> std::string {
        CapturedLog captured;
        testing::TempFolder root;
        std::vector<fs::path> files;
        for (const char* name : {"a", "b", "c", "d"}) {
            fs::create_directories(root / name);
            files.push_back(root / name / "photo.jpg");
            write(files.back(), "a clean photo");
        }
        FolderWatcher watcher;
        Told first;
        Told second;
        auto firstWatch = watcher.watch({files[0], files[1]}, first.executor, first.receiver());
        const auto secondWatch = watcher.watch({files[2]}, second.executor, second.receiver());
        if (watcher.folderCount() != 2) return "with room for three watches, not two folders watched";
        write(files[2], "a location written in");
        if (!second.waitFor(files[2])) return "a change in the folder refused was never told";
        const auto thirdWatch = watcher.watch({files[3]}, second.executor, second.receiver());

        firstWatch.reset();
        if (watcher.folderCount() != 2) return "the folders refused were not watched once watches freed";
        second.clear();
        write(files[2], "written again");
        if (!second.waitFor(files[2])) return "a change in the folder watched at last was never told";
        if (linesStarting(*captured.sink, "no more folders can be watched (fs.inotify.max_user_watches") != 1) {
            return "the limit was not said once";
        }
        return {};
    });
    if (!freedHere.skipped.empty()) GTEST_SKIP() << freedHere.skipped;
    EXPECT_EQ(freedHere.failure, "") << "freed by this program";

    const InNamespace raised = inUserNamespace(2, 16, []() -> std::string {
        testing::TempFolder root;
        const fs::path first = root / "a" / "photo.jpg";
        const fs::path second = root / "b" / "photo.jpg";
        for (const fs::path& file : {first, second}) {
            fs::create_directories(file.parent_path());
            write(file, "a clean photo");
        }
        FolderWatcher watcher;
        Told told;
        const auto watch = watcher.watch({first, second}, told.executor, told.receiver());
        if (watcher.folderCount() != 1) return "with room for two watches, not one folder watched";
        write(second, "a location written in");
        if (!told.waitFor(second)) return "a change in the folder refused was never told";
        if (!writeSetting("/proc/sys/user/max_inotify_watches", "100")) return "the limit could not be raised";
        if (!testing::waitUntil([&] { return watcher.folderCount() == 2; }, 60s)) {
            return "the folder refused was not watched once the limit was raised";
        }
        return {};
    });
    EXPECT_EQ(raised.failure, "") << "freed by others";
}

// With this user's inotify instances used up (fs.inotify.max_user_instances) nothing can be
// watched: the files on show are looked at instead, for every dialog, and the log says so once,
// naming the limit. Once an instance frees, they are watched.
TEST(FolderWatcherTest, WithNoInotifyInstanceLeftTheFilesAreLookedAtAndTheLogSaysSoOnce) {
    const InNamespace outcome = inUserNamespace(100, 0, []() -> std::string {
        CapturedLog captured;
        testing::TempFolder root;
        const fs::path file = root / "photo.jpg";
        write(file, "a clean photo");
        FolderWatcher watcher;
        Told firstDialog;
        Told secondDialog;
        const auto first = watcher.watch({file}, firstDialog.executor, firstDialog.receiver());
        const auto second = watcher.watch({file}, secondDialog.executor, secondDialog.receiver());
        write(file, "a location written in");
        if (!firstDialog.waitFor(file) || !secondDialog.waitFor(file)) return "the change was never told";
        const std::vector<log::Record> records = captured.sink->records();
        const auto said = std::count_if(records.begin(), records.end(), [](const log::Record& record) {
            return record.message.starts_with("files on show can't be watched") &&
                   record.message.find("fs.inotify.max_user_instances") != std::string::npos;
        });
        if (said != 1) return "the limit was said " + std::to_string(said) + " times, not once";
        if (linesStarting(*captured.sink, "files on show can't be watched") != 1) return "said in other words too";

        if (!writeSetting("/proc/sys/user/max_inotify_instances", "16")) return "the limit could not be raised";
        if (!testing::waitUntil([&] { return watcher.folderCount() == 1; }, 60s)) {
            return "the folder was not watched once an instance could be had";
        }
        return {};
    });
    if (!outcome.skipped.empty()) GTEST_SKIP() << outcome.skipped;
    EXPECT_EQ(outcome.failure, "");
}

}  // namespace
}  // namespace vandrel
