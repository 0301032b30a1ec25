/*
 * Runs the sweeper on real folders and checks what it removes from the ready folder and, above
 * all, what it must leave alone. Most tests do not age the files but pass a later time to sweep(),
 * or replace the function that reads an entry's times. Refusals are checked through a capturing
 * log sink. The dangerous cases, such as links, mounts and a folder of another owner, place a
 * person's documents where a careless removal would reach them and then confirm that these are
 * still there. The last two tests cover the periodic run and discardUndelivered.
 */
#include "app/state/ready_folder_sweeper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>

#include "platform/async/manual_executor.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"
#include "tests/support/file_io.h"
#include "tests/support/mounts.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ReadyFolderSweeperTest : public ::testing::Test {
protected:
    // A result folder as the engines make it: a UUID-named folder in the private ready folder.
    fs::path result() {
        // Returns an error, so false means success. Tests call this several times, and an existing
        // private folder is no failure.
        EXPECT_FALSE(paths::ensurePrivateFolder(ready_));
        const fs::path folder = ready_ / makeUUID();
        testing::writeFile(folder / "photo.jpg", "jpeg");
        return folder;
    }
    // Whatever is at `path`, a link itself included.
    static bool present(const fs::path& path) { return fs::symlink_status(path).type() != fs::file_type::not_found; }
    // Falls back to the last change where the file system gives no birth time. Tests count from
    // this instant because a birth time cannot be set from outside.
    static WallTime madeAt(const fs::path& entry) {
        const auto times = ReadyFolderSweeper::readEntryTimes(entry);
        EXPECT_TRUE(times);
        return times->birth.value_or(times->modified);
    }

    testing::TempFolder folder_;
    fs::path ready_ = folder_ / "Vandrel" / "Ready";
};

TEST_F(ReadyFolderSweeperTest, AnEntryGoesOnlyWhenMoreThanAnHourOld) {
    const fs::path entry = result();
    const WallTime made = madeAt(entry);
    const ReadyFolderSweeper sweeper(ready_);
    // The limit is strict: at exactly 3600 seconds the entry stays, one second later it goes.
    for (auto age : {3599s, 3600s}) {
        sweeper.sweep(made + age);
        EXPECT_TRUE(fs::exists(entry)) << age.count();
    }
    sweeper.sweep(made + 3601s);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(ready_));
}

TEST_F(ReadyFolderSweeperTest, WithoutABirthTimeTheLastChangeDecides) {
    const fs::path entry = result();
    const WallTime made = madeAt(entry);
    const WallTime changed = made + 2h;
    // The reader passed in replaces the real one and reports no birth time. At made + 2h30 the
    // entry is then only 30 minutes old by its last change, although it would be overdue by its
    // real birth time.
    const ReadyFolderSweeper sweeper(ready_, [&](int, const std::string&) {
        return std::optional(ReadyFolderSweeper::EntryTimes{.birth = std::nullopt, .modified = changed});
    });
    sweeper.sweep(made + 2h + 30min);
    EXPECT_TRUE(fs::exists(entry));
    sweeper.sweep(changed + 3601s);
    EXPECT_FALSE(fs::exists(entry));

    const fs::path unreadable = result();
    const ReadyFolderSweeper blind(ready_, [](int, const std::string&) { return std::nullopt; });
    // Swept at the very time it was made, so its age alone could not remove it.
    blind.sweep(made);
    EXPECT_FALSE(fs::exists(unreadable)) << "an entry whose times cannot be read counts as made long ago";
}

// A program that runs until the test ends it.
struct RunningProgram {
    RunningProgram() {
        // posix_spawn does not search the path, hence the full path. The 600 seconds bound how
        // long the program lingers if the test process dies before ending it.
        const char* argv[] = {"/bin/sleep", "600", nullptr};
        EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    }
    ~RunningProgram() { end(); }
    // Called by a test and again by the destructor, so pid is reset to 0 and checked first: kill
    // with 0 would signal the test's own process group. waitpid also reaps the program, as a
    // killed but unreaped process still holds its pid.
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
    }
    pid_t pid = 0;
};

// A copy handed to another program stays past the hour while that very run of the program goes on,
// up to the keep limit; then it goes as any other.
TEST_F(ReadyFolderSweeperTest, ACopyHandedToAProgramStaysWhileThatProgramRuns) {
    RunningProgram program;
    // A run is a pid together with its start time, which tells it from a later program that was
    // given the same pid.
    const std::optional<ProcessFacts::Run> run = ProcessFacts::runOf(program.pid);
    ASSERT_TRUE(run);
    const fs::path handed = result();
    const fs::path plain = result();
    const fs::path reused = result();
    // The mark is made for the file that was handed over, but it is the whole result folder that
    // stays.
    ASSERT_TRUE(keepWhileRunning(handed / "photo.jpg", *run));
    // Same pid, start time one higher: the program running now does not match this run, so the
    // mark must not hold the folder.
    ASSERT_TRUE(keepWhileRunning(reused / "photo.jpg", {.pid = run->pid, .startTime = run->startTime + 1}))
        << "another program given the same pid";
    const WallTime made = madeAt(handed);
    const ReadyFolderSweeper sweeper(ready_);

    sweeper.sweep(made + 2h);
    EXPECT_TRUE(fs::exists(handed / "photo.jpg"));
    EXPECT_FALSE(fs::exists(plain));
    EXPECT_FALSE(fs::exists(reused));
    // As with the hour, the limit itself still keeps the copy. The program is running throughout,
    // so only the extra second in the next sweep can be what removes it.
    sweeper.sweep(made + ReadyFolderSweeper::keepLimit);
    EXPECT_TRUE(fs::exists(handed / "photo.jpg"));
    sweeper.sweep(made + ReadyFolderSweeper::keepLimit + 1s);
    EXPECT_FALSE(fs::exists(handed)) << "kept no longer than the limit";

    const fs::path again = result();
    ASSERT_TRUE(keepWhileRunning(again / "photo.jpg", *run));
    // The program is killed and reaped before the sweep, so the mark refers to a run that no
    // longer exists.
    program.end();
    sweeper.sweep(madeAt(again) + 2h);
    EXPECT_FALSE(fs::exists(again)) << "the program has ended";
}

TEST_F(ReadyFolderSweeperTest, AMissingFolderIsNotMade) {
    // The sweep may tighten the mode of a ready folder that exists, but it must not create one,
    // nor its parent.
    ReadyFolderSweeper(ready_).sweep(WallTime::clock::now());
    EXPECT_FALSE(fs::exists(ready_));
    EXPECT_FALSE(fs::exists(ready_.parent_path()));
}

// The user's own files, which no sweep may reach.
struct UserDocuments {
    explicit UserDocuments(const fs::path& folder) : folder(folder) {
        testing::writeFile(folder / "letter.txt", "letter");
        // Named by a UUID just like a result, so the name would not protect it if a sweep ever got
        // into this folder.
        testing::writeFile(folder / makeUUID() / "named-like-a-result.jpg", "mine");
        testing::writeFile(folder / "Trip" / "day-1.jpg", "mine");
    }
    std::size_t count() const { return testing::entryCount(folder); }
    fs::path folder;
};

TEST_F(ReadyFolderSweeperTest, AReadyFolderThatIsALinkIsNeverSweptThrough) {
    const UserDocuments documents(folder_ / "Documents");
    const std::size_t before = documents.count();
    fs::create_directories(ready_.parent_path());
    fs::create_directory_symlink(documents.folder, ready_);
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);
    // 48 hours ahead everything counts as old, so the files survive only because the link itself
    // is refused.
    ReadyFolderSweeper(ready_).sweep(WallTime::clock::now() + 48h);
    // The previous sink is put back before the checks, so an ASSERT that leaves the test early
    // cannot leave the capturing one in place.
    log::setSink(previous);
    EXPECT_EQ(documents.count(), before);
    EXPECT_TRUE(fs::is_symlink(ready_));
    ASSERT_EQ(sink->records().size(), 1u);
    EXPECT_NE(sink->records().front().message.find("symbolic link"), std::string::npos);
}

TEST_F(ReadyFolderSweeperTest, AnOpenedUpReadyFolderIsMadePrivateAgainAndSwept) {
    const fs::path entry = result();
    ASSERT_EQ(::chmod(ready_.c_str(), 0755), 0) << "as a chmod -R or a restored backup leaves it";
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);
    // One sweep does both: it restores the mode and then goes on to remove the old entry, rather
    // than waiting for the next time.
    ReadyFolderSweeper(ready_).sweep(WallTime::clock::now() + 48h);
    log::setSink(previous);
    EXPECT_FALSE(fs::exists(entry));
    struct stat info {};
    ASSERT_EQ(::stat(ready_.c_str(), &info), 0);
    // The mask leaves only the permission bits, since st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(sink->records().size(), 1u);
    EXPECT_NE(sink->records().front().message.find("made private again (its mode was 755)"), std::string::npos);
}

TEST_F(ReadyFolderSweeperTest, AReadyFolderOfAnotherUserOrAFileIsLeftAlone) {
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);
    std::size_t refusals = 0;
    // Giving a folder to another user takes root, so this half runs only there. The counter keeps
    // the expected number of log records right either way: two as root, one otherwise.
    if (::geteuid() == 0) {
        const fs::path entry = result();
        ASSERT_EQ(::chown(ready_.c_str(), 65534, 65534), 0);
        ReadyFolderSweeper(ready_).sweep(WallTime::clock::now() + 48h);
        EXPECT_TRUE(fs::exists(entry / "photo.jpg"));
        ++refusals;
    }

    // Clears the path for the file below, as the root half leaves a folder there.
    fs::remove_all(ready_);
    testing::writeFile(ready_, "a file where the folder belongs");
    ReadyFolderSweeper(ready_).sweep(WallTime::clock::now() + 48h);
    ++refusals;
    log::setSink(previous);
    EXPECT_EQ(testing::readFile(ready_), "a file where the folder belongs");
    EXPECT_EQ(sink->records().size(), refusals);
}

TEST_F(ReadyFolderSweeperTest, OneLevelDownOnlyResultFoldersGoAndNoLinkIsFollowed) {
    const UserDocuments documents(folder_ / "Documents");
    const std::size_t before = documents.count();
    const fs::path kept = result();
    const fs::path holdingALink = result();
    // Links stand both directly in the result folder and one level deeper, so the recursive
    // removal meets one at each depth. Following either would change the count of the documents.
    fs::create_directory_symlink(documents.folder, holdingALink / "inner");
    testing::writeFile(holdingALink / "deeper" / "page.pdf", "pdf");
    fs::create_directory_symlink(documents.folder, holdingALink / "deeper" / "inner");
    const fs::path linkNamedLikeAResult = ready_ / makeUUID();
    fs::create_directory_symlink(documents.folder, linkNamedLikeAResult);
    const fs::path strayLink = ready_ / "Documents";
    fs::create_directory_symlink(documents.folder, strayLink);
    testing::writeFile(ready_ / "notes.txt", "not ours");
    testing::writeFile(ready_ / "Trip" / "day-2.jpg", "not ours");

    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);
    // Sets the ages by name: the kept result is born 48 hours ahead and every other entry now, so
    // at the sweep two hours later only the kept one is too young.
    const ReadyFolderSweeper sweeper(ready_, [&](int, const std::string& name) {
        const WallTime now = WallTime::clock::now();
        return std::optional(
            ReadyFolderSweeper::EntryTimes{.birth = name == kept.filename() ? now + 48h : now, .modified = now});
    });
    sweeper.sweep(WallTime::clock::now() + 2h);
    log::setSink(previous);

    EXPECT_EQ(documents.count(), before);
    EXPECT_FALSE(present(holdingALink)) << "a result folder goes, its links removed and not followed";
    EXPECT_TRUE(present(kept)) << "a young result stays";
    // The first has the name of a result but is a link; the others have names that are no UUID.
    // Either is enough to be left alone.
    for (const fs::path& left : {linkNamedLikeAResult, strayLink, ready_ / "notes.txt", ready_ / "Trip"}) {
        EXPECT_TRUE(present(left)) << left;
    }
    EXPECT_TRUE(fs::is_symlink(linkNamedLikeAResult));
    ASSERT_EQ(sink->records().size(), 1u);
    // The four are the two links, notes.txt and Trip. The young result is not counted, since it is
    // one of ours and merely waits for its time.
    EXPECT_NE(sink->records().front().message.find("left 4 entries"), std::string::npos)
        << sink->records().front().message;
}

// Another file system mounted inside an aged result folder (a bind mount of the person's documents,
// a share) is never entered: what is ours around it goes, the mount and the folders leading to it
// stay, and each such result folder is said once in the log, not at every sweep. Once unmounted,
// the folder goes as any other.
TEST_F(ReadyFolderSweeperTest, AMountInsideAResultFolderIsNeverEnteredAndSaidOnce) {
    struct Case {
        const char* what;
        fs::path inResult;  // where the mount stands inside its result folder; empty: the folder itself
        bool tmpfs;         // a file system of its own rather than a bind mount of the same disk
        bool file;          // a single file bound over one of the result's
    };
    // Each case gets a result folder of its own, and all of them are swept together, so a mount in
    // one must not keep the sweep from the others.
    const std::vector<Case> cases = {
        {"a folder bound one level down", "inner", false, false},
        {"a folder bound over the result folder itself", "", false, false},
        {"a tmpfs two levels down", "deeper/share", true, false},
        {"a file bound over the result's own", "photo.jpg", false, true},
    };
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);
    struct Mounted {
        fs::path result;
        fs::path mountedSide;  // where the mounted files are seen from outside the ready folder
        fs::path mountPoint;
    };
    std::vector<Mounted> mounted;
    std::vector<testing::TestMount> mounts;
    for (const Case& c : cases) {
        const fs::path result = this->result();
        testing::writeFile(result / "deeper" / "page.pdf", "pdf");
        // With an empty inResult the mount covers the result folder itself, so the page.pdf
        // written just before is hidden beneath it and cannot be checked until the unmount.
        const fs::path point = c.inResult.empty() ? result : result / c.inResult;
        // Named after the result folder, so the cases do not share files.
        const fs::path side = folder_ / "Documents" / result.filename();
        if (c.file) {
            testing::writeFile(side / "letter.txt", "the person's letter");
            mounts.push_back(testing::TestMount::bind(side / "letter.txt", point));
        } else {
            fs::create_directories(point);
            testing::writeFile(side / "letter.txt", "the person's letter");
            mounts.push_back(c.tmpfs ? testing::TestMount::tmpfs(point) : testing::TestMount::bind(side, point));
            // A new tmpfs is empty, so its letter can be written only after mounting. A bind mount
            // already shows the one from the other side.
            if (c.tmpfs && mounts.back().mounted()) testing::writeFile(point / "letter.txt", "the person's letter");
        }
        // Mounting takes rights the test run may not have, and the test is then skipped.
        // GTEST_SKIP returns at once, so the sink has to be put back first.
        if (!mounts.back().mounted()) {
            log::setSink(previous);
            GTEST_SKIP() << mounts.back().failure();
        }
        // The content of a tmpfs exists nowhere else, so for that case the mount point itself is
        // where to look for it.
        mounted.push_back({result, c.tmpfs ? point : side, point});
    }

    // One sweeper serves all three sweeps, so what it has already logged can carry over to the
    // later ones.
    const ReadyFolderSweeper sweeper(ready_);
    sweeper.sweep(WallTime::clock::now() + 48h);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Mounted& m = mounted[index];
        // For a bound file the mount point is the letter itself; for a folder the letter lies
        // inside.
        const fs::path letter = cases[index].file ? m.mountPoint : m.mountedSide / "letter.txt";
        EXPECT_EQ(testing::readFile(letter), "the person's letter") << cases[index].what;
        EXPECT_TRUE(present(m.mountPoint)) << cases[index].what;
        // Left out where the mount covers the whole result: the page is then under the mount, out
        // of the sweep's reach.
        if (!cases[index].inResult.empty()) {
            EXPECT_FALSE(present(m.result / "deeper" / "page.pdf")) << cases[index].what << ": ours around it goes";
        }
    }
    const std::vector<log::Record> records = sink->records();
    // One record for each result folder, and nothing else logged; the names are matched separately
    // below.
    ASSERT_EQ(records.size(), cases.size());
    for (const Mounted& m : mounted) {
        const std::string name = m.result.filename().string();
        const bool said = std::any_of(records.begin(), records.end(), [&](const log::Record& record) {
            return record.message == "result folder left in place, another file system is mounted in it: " + name;
        });
        EXPECT_TRUE(said) << name;
    }

    sweeper.sweep(WallTime::clock::now() + 49h);
    EXPECT_EQ(sink->records().size(), cases.size()) << "said once, not at every sweep";
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_TRUE(present(mounted[index].mountPoint)) << cases[index].what;
    }

    // With the mounts gone the same folders are plain results again, so the next sweep has to
    // remove them whole.
    for (testing::TestMount& mount : mounts) mount.unmount();
    sweeper.sweep(WallTime::clock::now() + 50h);
    log::setSink(previous);
    for (std::size_t index = 0; index < cases.size(); ++index) {
        EXPECT_FALSE(present(mounted[index].result)) << cases[index].what << ": goes once unmounted";
        // Read from the documents and not through the mount. For the tmpfs case this is the copy
        // written before mounting, as its own letter vanished with the unmount.
        EXPECT_EQ(testing::readFile(folder_ / "Documents" / mounted[index].result.filename() / "letter.txt"),
                  "the person's letter")
            << cases[index].what;
    }
    EXPECT_EQ(sink->records().size(), cases.size());
}

TEST_F(ReadyFolderSweeperTest, RunSweepsAtOnceAndThenEvery900Seconds) {
    ManualExecutor executor;
    // Two clocks are at work: this one stands two hours ahead and is not moved, so a new result is
    // old at once, while the executor's own time below drives the wait between sweeps.
    FakeWallClock clock(WallTime::clock::now() + 2h);
    const ReadyFolderSweeper sweeper(ready_);
    const fs::path first = result();
    auto running = spawn(executor, sweeper.run(clock));
    // The sweep runs on the pool: wait until its resumption is queued or the sleep is set, so
    // the period below counts from the first sweep and not from a late resumption.
    ASSERT_TRUE(executor.runUntil([&] { return !fs::exists(first) && executor.pendingCount() == 1; }));

    const fs::path second = result();
    executor.advance(899s);
    // The condition is never true, so this simply gives the pool 100 ms of real time in which a
    // sweep that came too early would show.
    executor.runUntil([] { return false; }, 100ms);
    EXPECT_TRUE(fs::exists(second));
    executor.advance(1s);
    EXPECT_TRUE(executor.runUntil([&] { return !fs::exists(second); }));
    // The run repeats until cancelled, and the cancellation also needs the executor to run before
    // the task is done.
    running.cancel();
    EXPECT_TRUE(executor.runUntil([&] { return running.isDone(); }));
    EXPECT_TRUE(running.isCancelled());
}

TEST_F(ReadyFolderSweeperTest, DiscardRemovesEachRenderedFolderOnceAndNeverAnOriginals) {
    const fs::path shared = result();
    testing::writeFile(shared / "page.pdf", "pdf");
    testing::writeFile(folder_ / "Pictures" / "original.jpg", "mine");
    const fs::path kept = result();
    testing::writeFile(folder_ / "elsewhere" / "x" / "file", "x");
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);

    // The flag marks an original. The first two files share one folder, which goes as a whole; the
    // next two are originals and stay, although one lies in the ready folder. The last is no
    // original but lies outside, so it is refused.
    discardUndelivered({{"photo.jpg", shared / "photo.jpg", false},
                        {"page.pdf", shared / "page.pdf", false},
                        {"original.jpg", folder_ / "Pictures" / "original.jpg", true},
                        {"photo.jpg", kept / "photo.jpg", true},
                        {"file", folder_ / "elsewhere" / "x" / "file", false}},
                       ready_);
    log::setSink(previous);
    // A single record also shows that the second file of the shared folder caused no complaint
    // about a folder already gone.
    EXPECT_EQ(sink->records().size(), 1u) << "the refusal is logged";
    EXPECT_FALSE(fs::exists(shared));
    EXPECT_TRUE(fs::exists(kept)) << "an original's folder stays";
    EXPECT_TRUE(fs::exists(folder_ / "Pictures" / "original.jpg"));
    EXPECT_TRUE(fs::exists(folder_ / "elsewhere" / "x" / "file")) << "outside the ready folder nothing goes";
}

}  // namespace
}  // namespace vandrel
