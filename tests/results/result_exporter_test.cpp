/*
 * Exercises ResultExporter and UniqueFileName against real files in temporary folders, mostly by
 * naming ready files, running a save and then reading the destination folder back. Two ways of
 * saving are covered: exportFiles copies a list into a folder under free names and reports saved
 * paths and failures, while replace writes one file to a chosen path and returns an error code
 * that is empty on success. Hidden temporaries starting with ".vandrel-" link many of the tests: a
 * save must neither leave one behind nor take one for a result, and old ones are swept away. The
 * harder cases race a save against a kill, a stop request or another writer, so they rely on large
 * inputs, inotify events and a strict order of setup, save and join.
 */
#include "results/result_exporter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <set>
#include <thread>

#include "platform/log/log.h"
#include "tests/support/file_io.h"

namespace vandrel {
namespace {

using testing::readFile;
using testing::TempFolder;
using testing::writeFile;

// Turns each failure into a non-fatal test failure and still returns what was saved, so a caller
// has to assert the size of the result before it indexes into it.
std::vector<std::filesystem::path> exported(const std::vector<ReadyFile>& files, const std::filesystem::path& folder) {
    auto outcome = ResultExporter::exportFiles(files, folder);
    for (const auto& failure : outcome.failures) ADD_FAILURE() << failure.name << ": " << failure.error.message();
    return outcome.saved;
}

// Lists one level only, and hidden entries are included because directory_iterator skips just "."
// and "..". That is why comparing this set with the expected names also catches a leftover
// temporary.
std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// Follows links and keeps the permission bits with setuid, setgid and sticky, dropping the file
// type. If stat fails, the zeroed struct gives mode 0 and the failure is recorded.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 07777;
}

TEST(ResultExporterTest, ExportTakesTheFirstFreeNumberedName) {
    struct Case {
        std::string name;
        std::vector<std::string> present;
        std::string expected;
    };
    // The number goes before the last extension, so "archive.tar.gz" becomes "archive.tar 2.gz",
    // and a leading dot does not start an extension, so ".profile" becomes ".profile 2". Counting
    // starts at 2 and stops at the first gap: with "a.jpg" and "a 2.jpg" present the result is "a
    // 3.jpg". A present "photo 2.jpg" does not matter while "photo.jpg" itself is free.
    const Case cases[] = {
        {"a.jpg", {}, "a.jpg"},
        {"a.jpg", {"a.jpg", "a 2.jpg"}, "a 3.jpg"},
        {"a", {"a"}, "a 2"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar 2.gz"},
        {".profile", {".profile"}, ".profile 2"},
        {"photo.jpg", {"photo 2.jpg"}, "photo.jpg"},
    };
    for (const Case& c : cases) {
        TempFolder source;
        TempFolder destination;
        writeFile(source / "result", "new bytes");
        // The files already present hold other bytes than the source, so an overwrite would show
        // up in the last check of the loop.
        for (const auto& name : c.present) writeFile(destination / name, "old");

        const auto written = exported({{c.name, source / "result", false}}, destination.path());
        ASSERT_EQ(written.size(), 1u) << c.name;
        EXPECT_EQ(written[0], destination / c.expected) << c.name;
        EXPECT_EQ(readFile(written[0]), "new bytes");
        for (const auto& name : c.present) EXPECT_EQ(readFile(destination / name), "old") << name;
    }
}

TEST(ResultExporterTest, AFolderOrADanglingLinkTakesANameToo) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "result", "bytes");
    std::filesystem::create_directory(destination / "scan.pdf");
    // The link's target does not exist, so a check that follows links would call "scan 2.pdf"
    // free. Writing through the link would then create "nowhere", which the last expectation rules
    // out.
    std::filesystem::create_symlink(destination / "nowhere", destination / "scan 2.pdf");

    const auto written = exported({{"scan.pdf", source / "result", false}}, destination.path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0], destination / "scan 3.pdf");
    EXPECT_FALSE(std::filesystem::exists(destination / "nowhere"));
}

TEST(ResultExporterTest, TwoFilesOfOneNameInOneCallBothLand) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "A" / "scan.pdf", "first");
    writeFile(source / "B" / "scan.pdf", "second");

    // Both entries ask for the same name, and the second can only find it taken because the first
    // has already landed. The flag that marks an untouched original differs between them and must
    // not affect the naming.
    const auto written = exported({{"scan.pdf", source / "A" / "scan.pdf", false},
                                   {"scan.pdf", source / "B" / "scan.pdf", true}},
                                  destination.path());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(readFile(destination / "scan.pdf"), "first");
    EXPECT_EQ(readFile(destination / "scan 2.pdf"), "second");
    EXPECT_EQ(readFile(source / "A" / "scan.pdf"), "first");  // ready files are only read
}

TEST(ResultExporterTest, AFailingCopyIsReportedAndTheOthersAreStillSaved) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "one.jpg", "1");
    writeFile(source / "three.jpg", "3");

    const auto outcome = ResultExporter::exportFiles({{"one.jpg", source / "one.jpg", false},
                                                      {"two.jpg", source / "gone.jpg", false},
                                                      {"three.jpg", source / "three.jpg", false}},
                                                     destination.path());
    // Saved paths keep the order of the request, with the failed entry simply left out.
    EXPECT_EQ(outcome.saved, (std::vector{destination / "one.jpg", destination / "three.jpg"}));
    // The file that could not be read is told apart from the folder saved into.
    EXPECT_EQ(outcome.failures, (std::vector<ResultExporter::ExportFailure>{
                                    {"two.jpg", std::error_code(ENOENT, ResultExporter::sourceErrors())}}));
    // The code carries the exporter's own source category, yet it still has to compare equal to
    // the portable condition, so callers can test for a missing file without knowing the category.
    EXPECT_EQ(outcome.failures.front().error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(namesIn(destination.path()), (std::set<std::string>{"one.jpg", "three.jpg"}));
}

TEST(ResultExporterTest, ANameThatIsNotOneComponentIsRefused) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "result", "bytes");
    for (const char* name : {"", ".", "..", "../escape.jpg", "sub/x.jpg"}) {
        // The test does not create "out", so the expected invalid_argument has to come from the
        // name and not from a missing folder. It also keeps "../escape.jpg" within the temporary
        // folder: the path would lead to destination / "escape.jpg", which is checked after the
        // loop.
        const auto outcome = ResultExporter::exportFiles({{name, source / "result", false}}, destination / "out");
        ASSERT_EQ(outcome.failures.size(), 1u) << name;
        EXPECT_EQ(outcome.failures[0].error, std::errc::invalid_argument) << name;
        EXPECT_TRUE(outcome.saved.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(destination / "escape.jpg"));
}

TEST(ResultExporterTest, ExportFromAPipeFailsWithoutBlocking) {
    TempFolder source;
    TempFolder destination;
    // Nothing opens the pipe for writing, so a plain blocking open for reading would wait forever
    // and hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
    const auto outcome = ResultExporter::exportFiles({{"pipe.jpg", source / "pipe", false}}, destination.path());
    EXPECT_EQ(outcome.failures.size(), 1u);
    EXPECT_TRUE(namesIn(destination.path()).empty());
}

// Names at the length limit: the numbered name is cut by whole characters to fit.
TEST(ResultExporterTest, ANumberedNameIsShortenedByWholeCharactersToFit) {
    const std::string accented = "\xC3\xA9";  // é, two bytes
    const std::string wide = "\xE6\x97\xA5";  // 日, three bytes
    auto repeated = [](const std::string& text, std::size_t times) {
        std::string out;
        for (std::size_t i = 0; i < times; ++i) out += text;
        return out;
    };
    struct Case {
        std::string name;
        std::uint64_t n;
        std::string expected;
    };
    // The limit is 255 bytes, not characters. 251 letters plus ".jpg" fill it, so " 2" costs two
    // letters: 249 + 2 + 4 = 255. "b" with 125 two-byte characters has a 251-byte stem and loses
    // one whole character, 1 + 248 = 249. 83 three-byte characters make 249 bytes and lose
    // nothing, while 84 make 252 and lose one. In the last case the part after the dot is too long
    // to be kept as an extension, so the end of the whole name is cut: 2 + 251 + 2 = 255.
    const Case cases[] = {
        {"photo.jpg", 2, "photo 2.jpg"},
        {std::string(251, 'a') + ".jpg", 2, std::string(249, 'a') + " 2.jpg"},
        {std::string(250, 'a') + ".jpg", 12, std::string(248, 'a') + " 12.jpg"},
        {"b" + repeated(accented, 125) + ".jpg", 2, "b" + repeated(accented, 124) + " 2.jpg"},
        {repeated(wide, 83) + ".jpg", 2, repeated(wide, 83) + " 2.jpg"},
        {repeated(wide, 84) + ".png", 2, repeated(wide, 83) + " 2.png"},
        {"a." + std::string(253, 'x'), 2, "a." + std::string(251, 'x') + " 2"},
    };
    for (const Case& c : cases) {
        const std::string numbered = UniqueFileName::numbered(c.name, c.n);
        EXPECT_EQ(numbered, c.expected) << c.name.size();
        EXPECT_LE(numbered.size(), 255u);
    }

    // Through the exporter: a 254- and a 255-byte name already in the folder.
    TempFolder source;
    TempFolder destination;
    writeFile(source / "result", "new");
    // The stems take 250 and 251 bytes, and " 2.jpg" leaves room for 249. The first name therefore
    // loses its "d" and the second its final two-byte character, and both numbered names come to
    // exactly 255 bytes. The extra "after.jpg" shows that the save carries on past such a name.
    for (const std::string& name : {"c" + repeated(accented, 124) + "d.jpg", repeated(wide, 83) + accented + ".jpg"}) {
        ASSERT_GE(name.size(), 254u);
        writeFile(destination / name, "old");
        const auto outcome = ResultExporter::exportFiles({{name, source / "result", false},
                                                          {"after.jpg", source / "result", false}},
                                                         destination.path());
        ASSERT_TRUE(outcome.failures.empty()) << outcome.failures.front().error.message();
        ASSERT_EQ(outcome.saved.size(), 2u);
        const std::string saved = outcome.saved[0].filename();
        EXPECT_LE(saved.size(), 255u);
        EXPECT_TRUE(saved.ends_with(" 2.jpg")) << saved;
        EXPECT_EQ(readFile(outcome.saved[0]), "new");
        EXPECT_EQ(readFile(destination / name), "old");
        // Frees the name again, so the second round starts from the same state as the first.
        std::filesystem::remove(destination / "after.jpg");
    }
}

// What a kill mid-save leaves: complete files under result names, and at most a
// hidden temporary that no later save mistakes for a result.
TEST(ResultExporterTest, AKilledSaveNeverLeavesAPartFileUnderAResultName) {
    TempFolder source;
    TempFolder destination;
    // 8 MiB makes one copy take long enough for the kill to have a chance of landing in the middle
    // of it.
    std::string big(8 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
    writeFile(source / "big.jpg", big);
    // The marker sits in the source folder, so it does not appear among the names listed from the
    // destination.
    const std::filesystem::path started = source / "started";

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves the same file over and over, which yields "big.jpg", "big 2.jpg" and so on.
    // It leaves through _exit so that the TempFolder destructors and the test framework do not run
    // a second time in the child, on folders the parent still uses.
    if (child == 0) {
        writeFile(started, "");
        for (int i = 0; i < 400; ++i) {
            ResultExporter::exportFiles({{"big.jpg", source / "big.jpg", false}}, destination.path());
        }
        ::_exit(0);
    }
    // Waits at most 1000 times 10 ms for the child to start, then lets it save for another 150 ms.
    // SIGKILL cannot be caught, so the child gets no chance to tidy up, and waitpid makes sure it
    // is gone before the folder is examined.
    for (int i = 0; i < 1000 && !std::filesystem::exists(started); ++i) ::usleep(10'000);
    ::usleep(150'000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    std::size_t results = 0;
    for (const std::string& name : namesIn(destination.path())) {
        // Temporaries may be left by the kill and may be partial, so they are neither counted nor
        // measured.
        if (name.starts_with(".vandrel-")) continue;
        ++results;
        EXPECT_EQ(std::filesystem::file_size(destination / name), big.size()) << name;
    }
    const auto next = exported({{"big.jpg", source / "big.jpg", false}}, destination.path());
    ASSERT_EQ(next.size(), 1u);
    // The results must be numbered without gaps. With three of them, "big.jpg" to "big 3.jpg", the
    // next is "big 4.jpg"; with none, the plain name is still free whatever temporary remains.
    EXPECT_EQ(next[0].filename(), results == 0 ? "big.jpg" : "big " + std::to_string(results + 1) + ".jpg");
}

// A stop (the program ending) during a save of many files ends it between two files: every file
// saved is whole under its name, no temporary is left, and the log says how many were saved and
// how many left.
TEST(ResultExporterTest, AStopEndsTheSaveBetweenTwoFiles) {
    TempFolder source;
    TempFolder destination;
    std::vector<ReadyFile> files;
    for (int index = 0; index < 2000; ++index) {
        // Starting at 10000 keeps the numbers five digits wide, from m10000 to m11999. The
        // contents include the name, so a mix-up between two files would be noticed.
        const std::string name = "m" + std::to_string(10000 + index) + ".jpg";
        writeFile(source / name, "photo " + name);
        files.push_back({name, source / name, false});
    }
    const auto sink = std::make_shared<log::CapturingSink>();
    // The sink is shared by the whole process, so the previous one is kept and put back. That
    // happens only after the join, so what the saving thread logs still reaches the capturing
    // sink.
    const auto before = log::setSink(sink);
    std::stop_source stop;
    ResultExporter::ExportOutcome outcome;
    // The thread writes outcome and this one reads it only after join, so it needs no lock.
    std::thread saving([&] { outcome = ResultExporter::exportFiles(files, destination.path(), stop.get_token()); });
    while (!std::filesystem::exists(destination / "m10000.jpg")) std::this_thread::yield();
    // The first file is in place by now, so the save is known to have begun and the request falls
    // somewhere among the remaining files.
    stop.request_stop();
    saving.join();
    log::setSink(before);

    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(outcome.failures.empty());
    // Guards the test itself: if all 2000 files were saved before the request took effect, the
    // checks below would say nothing about stopping.
    ASSERT_LT(outcome.saved.size(), files.size()) << "the save ended before the stop";
    std::set<std::string> saved;
    for (const auto& file : outcome.saved) saved.insert(file.filename());
    // Equality works both ways: each file in the folder was reported as saved, and each reported
    // file is there.
    EXPECT_EQ(namesIn(destination.path()), saved) << "no temporary left, nothing else";
    for (const auto& name : saved) EXPECT_EQ(readFile(destination / name), "photo " + name);
    // With 37 files saved, the line reads "save stopped: 37 of 2000 files saved, 1963 left
    // unsaved".
    const std::string logged = "save stopped: " + std::to_string(saved.size()) + " of 2000 files saved, " +
                               std::to_string(2000 - saved.size()) + " left unsaved";
    EXPECT_TRUE(sink->contains("export", log::Level::defaultLevel, logged)) << logged;
}

TEST(ResultExporterTest, AStaleTemporaryIsNeverTakenForAResult) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "photo.jpg", "fixed");
    const std::filesystem::path stale = destination / ".vandrel-0D1E2F30-1111-4222-8333-944455566677.tmp";
    // Written just now, so its age does not yet allow a sweep to remove it. It has to stay
    // untouched and must not influence the name chosen for the result.
    writeFile(stale, "half");
    const auto saved = exported({{"photo.jpg", source / "photo.jpg", false}}, destination.path());
    EXPECT_EQ(saved, std::vector{destination / "photo.jpg"});
    EXPECT_EQ(readFile(stale), "half");
    EXPECT_EQ(namesIn(destination.path()), (std::set<std::string>{"photo.jpg", stale.filename()}));
}

// A save killed mid-way leaves its hidden temporary; the next save into that
// folder removes it, once it is old, and nothing else of that look.
TEST(ResultExporterTest, ASaveRemovesOnlyOurOwnStaleTemporaries) {
    TempFolder source;
    TempFolder destination;
    writeFile(source / "photo.jpg", "fixed");
    // AT_SYMLINK_NOFOLLOW ages the link itself; without it the time would be set on the source
    // photo that the link points to.
    const auto hoursAgo = [](const std::filesystem::path& path, int hours) {
        const timespec then{::time(nullptr) - hours * 3600, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    // Of the five entries below, only the first meets all the conditions for removal. The others
    // each miss one: one is too young, one has no UUID in its name, one is a symbolic link and one
    // is a folder.
    const std::string uuid = "0D1E2F30-1111-4222-8333-944455566677";
    const std::filesystem::path stale = destination / (".vandrel-" + uuid + ".tmp");
    const std::filesystem::path fresh = destination / ".vandrel-1D1E2F30-1111-4222-8333-944455566677.tmp";
    const std::filesystem::path notOurName = destination / ".vandrel-notes.tmp";
    const std::filesystem::path link = destination / ".vandrel-2D1E2F30-1111-4222-8333-944455566677.tmp";
    const std::filesystem::path folder = destination / ".vandrel-3D1E2F30-1111-4222-8333-944455566677.tmp";
    writeFile(stale, "half");
    writeFile(fresh, "a save under way");
    writeFile(notOurName, "the person's");
    std::filesystem::create_symlink(source / "photo.jpg", link);
    std::filesystem::create_directory(folder);
    // Has to come after the entries are made, since creating or writing them sets their time to
    // now. The fresh one is left out on purpose.
    for (const auto& path : {stale, notOurName, link, folder}) hoursAgo(path, 2);

    const auto saved = exported({{"photo.jpg", source / "photo.jpg", false}}, destination.path());
    EXPECT_EQ(saved, std::vector{destination / "photo.jpg"});
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_EQ(namesIn(destination.path()), (std::set<std::string>{"photo.jpg", fresh.filename(), notOurName.filename(),
                                                                  link.filename(), folder.filename()}));

    // Writing the file again makes it young, so it has to be aged a second time before replace can
    // be expected to sweep it.
    writeFile(stale, "half again");
    hoursAgo(stale, 2);
    EXPECT_FALSE(ResultExporter::replace({"photo.jpg", source / "photo.jpg", false}, destination / "photo.jpg"));
    EXPECT_FALSE(std::filesystem::exists(stale)) << "a save over a file clears its folder too";
    EXPECT_EQ(readFile(source / "photo.jpg"), "fixed");
}

// The temporary a killed save left is gone at the next sweep of its folder, a
// minute later; one a save still holds (its lock taken) stays, however old.
TEST(ResultExporterTest, ASweepRemovesAKilledSavesTemporaryAndLeavesAHeldOne) {
    TempFolder folder;
    const auto minutesAgo = [](const std::filesystem::path& path, int minutes) {
        const timespec then{::time(nullptr) - minutes * 60, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    const std::filesystem::path killed = folder / ".vandrel-0D1E2F30-1111-4222-8333-944455566677.tmp";
    const std::filesystem::path held = folder / ".vandrel-1D1E2F30-1111-4222-8333-944455566677.tmp";
    writeFile(killed, "half");
    writeFile(held, "a save under way");
    // The killed save's file is only one minute old and the held one two hours old, so age alone
    // would point to the held one first. The lock has to decide.
    minutesAgo(killed, 1);
    minutesAgo(held, 120);
    // A flock lock belongs to the open file description, so it conflicts with a sweep that opens
    // the file anew, even within this process. The descriptor has to stay open until the sweep is
    // done, because closing it releases the lock.
    const int holding = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holding, 0);
    ASSERT_EQ(::flock(holding, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(ResultExporter::removeStaleTemporaries(folder.path()), 1);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{held.filename()});
    ::close(holding);
}

// Another program rewrites the original in place while it is saved: as soon as
// the save has begun reading, the file is cut and written anew, smaller. The
// save is refused as changed, never kept cut off; a save that finished reading
// before the rewrite keeps the whole file.
TEST(ResultExporterTest, ASaveOfAFileRewrittenMeanwhileIsRefusedNeverKeptCutOff) {
    TempFolder source;
    TempFolder destination;
    const std::filesystem::path original = source / "photo.jpg";
    // 32 MiB, so that the copy is likely to be still running when the rewriter wakes up.
    constexpr std::size_t size = 32 << 20;
    const ReadyFile untouched{"photo.jpg", original, true};
    int refused = 0;
    std::vector<std::filesystem::path> kept;
    for (int attempt = 0; attempt < 6; ++attempt) {
        // Restores the full content, since the previous round left 64 KiB of 'b' behind.
        writeFile(original, std::string(size, 'a'));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        // The watch is set after the file is written and before the save starts, so the first
        // event comes from the save's own reading. Set any later, it could miss that read.
        ASSERT_GE(::inotify_add_watch(watch, original.c_str(), IN_ACCESS), 0);
        std::thread rewriter([&] {
            // The kernel writes inotify_event structures into this buffer, hence the alignment.
            // The extra 256 bytes leave room for a name.
            alignas(inotify_event) char event[sizeof(inotify_event) + 256];
            if (::read(watch, event, sizeof event) <= 0) return;
            // O_TRUNC empties the same file in place, so a reader that has it open sees it shrink.
            // A new file renamed over it would leave such a reader with the old bytes.
            const int fd = ::open(original.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            const std::string rewritten(64 << 10, 'b');
            if (fd >= 0 && ::write(fd, rewritten.data(), rewritten.size()) < 0) ADD_FAILURE() << "rewrite failed";
            if (fd >= 0) ::close(fd);
        });
        std::error_code error;
        // Even rounds go through exportFiles and odd ones through replace, three of each, so both
        // ways of saving meet the rewrite.
        if (attempt % 2 == 0) {
            const auto outcome = ResultExporter::exportFiles({untouched}, destination.path());
            kept.insert(kept.end(), outcome.saved.begin(), outcome.saved.end());
            if (!outcome.failures.empty()) error = outcome.failures.front().error;
        } else {
            const std::filesystem::path chosen = destination / ("chosen " + std::to_string(attempt) + ".jpg");
            error = ResultExporter::replace(untouched, chosen, {original});
            if (!error) kept.push_back(chosen);
        }
        // The thread reads from the watch, so it has to finish before the descriptor is closed.
        rewriter.join();
        ::close(watch);
        // Only two endings are accepted, a refusal as changed or a clean save. Any other error
        // fails the test.
        if (error == ResultExporter::sourceChanged()) ++refused;
        else EXPECT_FALSE(error) << error.message();
    }

    // At least one round has to hit the rewrite in time, otherwise the race was not tested at all.
    EXPECT_GT(refused, 0);
    // A kept copy has to hold all 32 MiB and nothing but 'a'. The size reveals a cut, and a 'b' or
    // a zero byte reveals a mixture of versions.
    for (const std::filesystem::path& copy : kept) {
        const std::string bytes = readFile(copy);
        EXPECT_EQ(bytes.size(), size) << copy << " was kept cut off";
        EXPECT_EQ(bytes.find_first_not_of('a'), std::string::npos) << copy << " mixes two versions";
    }
    for (const std::string& name : namesIn(destination.path())) EXPECT_FALSE(name.starts_with(".vandrel-")) << name;
}

// An original is saved only as the version that was checked. Another program that wrote it since
// (in place, cut short, longer, or a file put in its place) leaves nothing saved, not even a
// temporary, through Save All and through Save alike; a change of its metadata alone (mode, access
// time) is no change, and it is saved.
TEST(ResultExporterTest, AnOriginalIsSavedOnlyAsTheVersionThatWasChecked) {
    struct Case {
        std::string change;
        std::function<void(const std::filesystem::path&)> make;
        bool saved;
    };
    // Moves the modification time a minute ahead, so a rewrite of the same size differs in time
    // even if it falls within the same clock tick as the first write.
    const auto later = [](const std::filesystem::path& file) {
        const timespec then{::time(nullptr) + 60, 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    const std::vector<Case> cases = {
        {"written in place, same size",
         [&](const auto& file) {
             // Same seven bytes in length as "checked", so the size gives nothing away.
             writeFile(file, "CHECKED");
             later(file);
         },
         false},
        {"cut short", [](const auto& file) { std::filesystem::resize_file(file, 3); }, false},
        {"written longer", [](const auto& file) { writeFile(file, "checked, then a location"); }, false},
        {"replaced",
         [](const auto& file) {
             // The new file has the same contents and size as the checked one, but it is another
             // file moved to the same path, and that alone has to count as a change.
             writeFile(file.parent_path() / "new", "checked");
             std::filesystem::rename(file.parent_path() / "new", file);
         },
         false},
        {"mode changed", [](const auto& file) { ::chmod(file.c_str(), 0600); }, true},
        {"read", [](const auto& file) { (void)readFile(file); }, true},
        {"access time changed",
         [](const auto& file) {
             // The first entry is the access time and the second the modification time, which
             // UTIME_OMIT leaves as it was.
             const timespec times[2] = {{::time(nullptr) + 60, 0}, {0, UTIME_OMIT}};
             ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TempFolder source;
        TempFolder destination;
        const std::filesystem::path original = source / "photo.jpg";
        writeFile(original, "checked");
        // The stamp is taken before the change is made and travels with the ReadyFile, so the save
        // can compare the original with it. It is optional, so the next line makes sure there is
        // one; without it the refusals would not be tested.
        const ReadyFile untouched{"photo.jpg", original, true, currentStamp(original)};
        ASSERT_TRUE(untouched.checked);
        c.make(original);

        // Both ways of saving run before anything is checked, so the folder listing below covers
        // the two together: both files present or none.
        const auto outcome = ResultExporter::exportFiles({untouched}, destination.path());
        const std::error_code replaced = ResultExporter::replace(untouched, destination / "chosen.jpg", {original});
        if (c.saved) {
            EXPECT_TRUE(outcome.failures.empty());
            EXPECT_FALSE(replaced) << replaced.message();
            EXPECT_EQ(namesIn(destination.path()), (std::set<std::string>{"chosen.jpg", "photo.jpg"}));
            EXPECT_EQ(readFile(destination / "photo.jpg"), "checked");
        } else {
            ASSERT_EQ(outcome.failures.size(), 1u);
            EXPECT_EQ(outcome.failures[0].error, ResultExporter::sourceChanged());
            EXPECT_EQ(replaced, ResultExporter::sourceChanged());
            EXPECT_TRUE(namesIn(destination.path()).empty());
        }
        // changedOriginals has to agree with the saves about what counts as a change. Once the
        // original is removed it is listed in all cases, including those that were saved before.
        EXPECT_EQ(ResultExporter::changedOriginals({untouched}).empty(), c.saved);
        std::filesystem::remove(original);
        EXPECT_EQ(ResultExporter::changedOriginals({untouched}), std::vector{original}) << "gone";
    }
}

// Another program changes the original's metadata alone while it is copied (its mode, its access
// time): the bytes copied are still the file as it was checked, and the save keeps them.
TEST(ResultExporterTest, AChangeOfMetadataWhileTheCopyRunsIsNoChange) {
    TempFolder source;
    TempFolder destination;
    const std::filesystem::path original = source / "photo.jpg";
    constexpr std::size_t size = 32 << 20;
    writeFile(original, std::string(size, 'a'));
    const std::vector<std::function<void()>> changes = {
        [&] { ::chmod(original.c_str(), 0600); },
        [&] {
            const timespec times[2] = {{::time(nullptr) + 60, 0}, {0, UTIME_OMIT}};
            (void)::utimensat(AT_FDCWD, original.c_str(), times, 0);
        },
    };
    int attempt = 0;
    for (const auto& change : changes) {
        // Runs with a stamp from an earlier check and with none, so a metadata change must be
        // harmless in both situations.
        for (const bool checked : {true, false}) {
            const ReadyFile untouched{"photo.jpg", original, true,
                                      checked ? currentStamp(original) : std::optional<FileStamp>()};
            const int watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            ASSERT_GE(::inotify_add_watch(watch, original.c_str(), IN_ACCESS), 0);
            // The change waits for the first read of the original, so it happens after the save
            // has begun and not before.
            std::thread changer([&] {
                alignas(inotify_event) char event[sizeof(inotify_event) + 256];
                if (::read(watch, event, sizeof event) > 0) change();
            });
            // The counter gives a new name in each of the four rounds, so replace does not meet an
            // existing file here.
            const std::filesystem::path chosen = destination / ("chosen " + std::to_string(++attempt) + ".jpg");
            const std::error_code error = ResultExporter::replace(untouched, chosen, {original});
            changer.join();
            ::close(watch);
            EXPECT_FALSE(error) << attempt << ": " << error.message();
            EXPECT_EQ(readFile(chosen).size(), size) << attempt;
        }
    }
}

TEST(ResultExporterTest, ReplaceRefusesAnOriginalReachedByAnyName) {
    TempFolder folder;
    writeFile(folder / "ready" / "photo.jpg", "fixed");
    writeFile(folder / "Pictures" / "photo.jpg", "original");
    writeFile(folder / "Pictures" / "other.jpg", "another original");
    // The symbolic link, the hard link and the path through ".." all lead to the same file.
    // Comparing path texts would miss them; the file itself has to be recognised.
    std::filesystem::create_symlink(folder / "Pictures" / "photo.jpg", folder / "link.jpg");
    std::filesystem::create_hard_link(folder / "Pictures" / "photo.jpg", folder / "hard.jpg");
    // The original in question comes second, so looking at the first entry alone would not be
    // enough.
    const std::vector<std::filesystem::path> originals = {folder / "Pictures" / "other.jpg",
                                                          folder / "Pictures" / "photo.jpg"};
    const ReadyFile fixed{"photo.jpg", folder / "ready" / "photo.jpg", false};

    for (const auto& destination : {folder / "Pictures" / "photo.jpg", folder / "link.jpg", folder / "hard.jpg",
                                    folder / "Pictures" / ".." / "Pictures" / "photo.jpg"}) {
        EXPECT_EQ(ResultExporter::replace(fixed, destination, originals), ResultExporter::originalRefused())
            << destination;
    }
    EXPECT_EQ(readFile(folder / "Pictures" / "photo.jpg"), "original");
    // A refused save must not have put a regular file in place of the link either.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.jpg"));
    EXPECT_EQ(namesIn(folder / "Pictures"), (std::set<std::string>{"other.jpg", "photo.jpg"}));
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"hard.jpg", "link.jpg", "Pictures", "ready"}));

    // Only the originals are protected, not their folder: a new name next to them is accepted.
    EXPECT_FALSE(ResultExporter::replace(fixed, folder / "Pictures" / "photo fixed.jpg", originals));
    EXPECT_EQ(readFile(folder / "Pictures" / "photo fixed.jpg"), "fixed");
}

TEST(ResultExporterTest, ReplaceWritesOverTheOriginalKeepingItsPermissions) {
    TempFolder folder;
    // The two modes differ on purpose. A result of 0644 shows that the mode comes from the file
    // being replaced and not from the ready copy with its 0600.
    writeFile(folder / "ready" / "photo.jpg", "fixed");
    ::chmod((folder / "ready" / "photo.jpg").c_str(), 0600);
    writeFile(folder / "photo.jpg", "original");
    ::chmod((folder / "photo.jpg").c_str(), 0644);

    // No list of originals is passed here, and so writing over the file is allowed, unlike in the
    // test above.
    EXPECT_FALSE(ResultExporter::replace({"photo.jpg", folder / "ready" / "photo.jpg", false}, folder / "photo.jpg"));
    EXPECT_EQ(readFile(folder / "photo.jpg"), "fixed");
    EXPECT_EQ(modeOf(folder / "photo.jpg"), 0644u);
    EXPECT_EQ(readFile(folder / "ready" / "photo.jpg"), "fixed");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"photo.jpg", "ready"}));  // no temporary left
}

TEST(ResultExporterTest, ReplaceCarriesTheOriginalsOwnerWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only a superuser may give a file to another user";
    TempFolder folder;
    writeFile(folder / "ready.jpg", "fixed");
    writeFile(folder / "photo.jpg", "original");
    // These are plain numbers and need no matching account. They differ from each other, so
    // swapping user and group would be noticed.
    ASSERT_EQ(::chown((folder / "photo.jpg").c_str(), 4321, 4322), 0);

    EXPECT_FALSE(ResultExporter::replace({"photo.jpg", folder / "ready.jpg", false}, folder / "photo.jpg"));
    struct stat info {};
    ASSERT_EQ(::stat((folder / "photo.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
}

TEST(ResultExporterTest, ReplaceOfTheOriginalByItselfChangesNothing) {
    TempFolder folder;
    writeFile(folder / "photo.jpg", "original");
    std::filesystem::create_symlink(folder / "photo.jpg", folder / "link.jpg");

    // Source and destination are one file, reached directly, through a link and through ".".
    // Emptying the destination before reading would destroy the only copy, so the call has to
    // succeed without touching anything.
    for (const auto& location : {folder / "photo.jpg", folder / "link.jpg", folder / "." / "photo.jpg"}) {
        EXPECT_FALSE(ResultExporter::replace({"photo.jpg", location, true}, folder / "photo.jpg"));
        EXPECT_EQ(readFile(folder / "photo.jpg"), "original");
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.jpg"));
    }
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"link.jpg", "photo.jpg"}));
}

TEST(ResultExporterTest, ReplaceOntoAMissingPathIsAPlainCopy) {
    TempFolder folder;
    writeFile(folder / "ready.jpg", "fixed");
    EXPECT_FALSE(ResultExporter::replace({"photo.jpg", folder / "ready.jpg", false}, folder / "photo.jpg"));
    EXPECT_EQ(readFile(folder / "photo.jpg"), "fixed");
    EXPECT_EQ(readFile(folder / "ready.jpg"), "fixed");
}

TEST(ResultExporterTest, AFailedReplaceLeavesTheOriginalAndNoTemporary) {
    TempFolder folder;
    writeFile(folder / "photo.jpg", "original");
    // The source does not exist, so the save fails before there are any bytes to put in place, and
    // the file at the destination has to survive with its contents.
    const auto error = ResultExporter::replace({"photo.jpg", folder / "gone.jpg", false}, folder / "photo.jpg");
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(readFile(folder / "photo.jpg"), "original");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"photo.jpg"});
}

TEST(ResultExporterTest, HasExpiredLooksOnlyAtRenderedCopies) {
    TempFolder folder;
    writeFile(folder / "kept.jpg", "x");
    const ReadyFile kept{"kept.jpg", folder / "kept.jpg", false};
    const ReadyFile goneOriginal{"mine.jpg", folder / "mine.jpg", true};
    const ReadyFile goneCopy{"copy.jpg", folder / "copy.jpg", false};

    // An empty list has nothing that could have expired. A missing original does not count, but a
    // single missing copy is enough, even as the last of three entries.
    EXPECT_FALSE(ResultExporter::hasExpired({}));
    EXPECT_FALSE(ResultExporter::hasExpired({kept, goneOriginal}));
    EXPECT_TRUE(ResultExporter::hasExpired({kept, goneOriginal, goneCopy}));
}

TEST(UniqueFileNameTest, GivesTheNameOrTheFirstFreeNumberedOne) {
    const std::set<std::string> taken{"x.png", "x 2.png"};
    // The caller decides what is taken, so make needs no folder: "x.png" and "x 2.png" are turned
    // down and "x 3.png" is the first accepted.
    const auto isTaken = [&](const std::string& name) { return taken.contains(name); };
    EXPECT_EQ(UniqueFileName::make("x.png", isTaken), "x 3.png");
    EXPECT_EQ(UniqueFileName::make("y.png", isTaken), "y.png");
    EXPECT_EQ(UniqueFileName::make("x.png", [](const std::string&) { return false; }), "x.png");
}

}  // namespace
}  // namespace vandrel
