/*
 * Tests the ZIP engine from source files on disk to a finished archive, and reads the results back
 * with unzip, zipinfo and Python so that the engine is not its own judge. A render ends in one of
 * three ways: an output file, a failure listing the files to blame, or a cancellation. Many tests
 * also look at the output root afterwards, since a render that fails or is cancelled must leave no
 * folder there. The name helpers are tested directly, without files. The race tests at the end
 * watch the engine's read position from a second thread to change a source at a chosen moment.
 */
#include "engines/zip/zip_engine.h"

#include "platform/log/log.h"
#include "platform/uuid/uuid.h"
#include "tests/engines/zip/noisy_jpeg.h"
#include "tests/engines/zip/open_descriptors.h"
#include "tests/support/commands.h"
#include "tests/support/file_io.h"
#include "tests/support/open_files_limit.h"
#include "tests/support/unusable_roots.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vandrel {
namespace {

using testing::TempFolder;

// Lists the direct children of the output root. A root that does not exist gives an empty list, so
// the tests can use this whether or not the engine got as far as creating it.
std::vector<std::filesystem::path> foldersUnder(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> folders;
    if (std::filesystem::exists(root)) {
        for (const auto& item : std::filesystem::directory_iterator(root)) {
            folders.push_back(item.path());
        }
    }
    return folders;
}

// The order of the members matters: root is built from dir, and engine from root. The root is only
// a path here and is not created, which lets a test see whether the engine made it.
struct Workspace {
    TempFolder dir;
    std::filesystem::path root = dir / "Ready";
    ZipEngine engine{root};

    std::filesystem::path file(const std::string& name, const std::string& bytes) const {
        const auto path = dir / name;
        testing::writeFile(path, bytes);
        return path;
    }
};

// Puts the message of each failed file into the test log before failing. It returns an empty
// OutputFile when there is none, so the calling test runs on, and its later checks may then fail
// too.
OutputFile expectOutput(const RenderResult<OutputFile>& result) {
    if (const auto* failure = std::get_if<RenderFailure>(&result)) {
        for (const FileFailure& each : failure->failures) {
            ADD_FAILURE() << each.message();
        }
    }
    EXPECT_TRUE(std::holds_alternative<OutputFile>(result));
    const auto* output = std::get_if<OutputFile>(&result);
    return output != nullptr ? *output : OutputFile{};
}

TEST(ZipEngine, BundlesFilesIntoOneCheckedArchive) {
    Workspace space;
    const std::string text = testing::repeatedText(100000);
    const std::string noise = testing::randomBytes(50000);
    // The sources are called a, b and c on disk, so the names found in the archive can only come
    // from the entries.
    const std::vector<ZipEngine::Entry> entries = {
        {space.file("a", ""), "empty.txt"},
        {space.file("b", text), "notes.txt"},
        {space.file("c", noise), "photo.jpg"},
    };
    const OutputFile output = expectOutput(space.engine.render(entries, "Holiday"));
    EXPECT_EQ(output.name, "Holiday.zip");
    EXPECT_EQ(output.type, FileFormat::zip);
    EXPECT_EQ(output.location.filename(), "Holiday.zip");
    // The archive lies two levels down, as root / UUID / Holiday.zip, so renders with the same
    // name do not collide.
    EXPECT_EQ(output.location.parent_path().parent_path(), space.root);
    EXPECT_TRUE(isUUIDText(output.location.parent_path().filename().string()));
    EXPECT_EQ(output.bytes, static_cast<std::int64_t>(std::filesystem::file_size(output.location)));
    EXPECT_EQ(output.dimensions, std::nullopt);
    EXPECT_TRUE(output.notes.empty());
    // Only the owner may enter the folder (0700) or read and write the archive (0600).
    EXPECT_EQ(std::filesystem::status(output.location.parent_path()).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(std::filesystem::status(output.location).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const auto unzip = testing::runCommand("unzip -t " + testing::quoted(output.location));
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    // Method 0 is stored and 8 is deflated: the empty file and the random bytes are stored as they
    // are, and the repeated text is compressed. A failed assert ends the script before it prints
    // "ok", so comparing the output is enough to catch it.
    testing::writeFile(space.dir / "check.py",
                       "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "assert z.testzip() is None\n"
                       "assert z.namelist() == ['empty.txt', 'notes.txt', 'photo.jpg'], z.namelist()\n"
                       "assert [i.compress_type for i in z.infolist()] == [0, 8, 0]\n"
                       "assert z.read('notes.txt') == open(sys.argv[2], 'rb').read()\n"
                       "assert z.read('photo.jpg') == open(sys.argv[3], 'rb').read()\n"
                       "print('ok')\n");
    const auto python = testing::runCommand(testing::python() + " " + testing::quoted(space.dir / "check.py") + " " +
                                            testing::quoted(output.location) + " " + testing::quoted(space.dir / "b") +
                                            " " + testing::quoted(space.dir / "c"));
    EXPECT_EQ(python.output, "ok\n");
}

TEST(ZipEngine, ArchiveNames) {
    struct Case {
        std::string wished;
        std::string expected;
    };
    // An ending of .zip in either case is kept and not doubled, while another extension stays as
    // part of the stem. A name may take 255 bytes, so 300 letters are cut to 251 to leave room for
    // the 4 bytes of ".zip".
    const Case cases[] = {
        {"Holiday", "Holiday.zip"},
        {"Holiday.ZIP", "Holiday.ZIP"},
        {"holiday.zip", "holiday.zip"},
        {"", "file.zip"},
        {"Report.pdf", "Report.pdf.zip"},
        {"a/b", "a-b.zip"},
        {std::string(300, 'x'), std::string(251, 'x') + ".zip"},
    };
    for (const Case& c : cases) {
        Workspace space;
        const OutputFile output = expectOutput(space.engine.render({{space.file("s", "x"), "s.txt"}}, c.wished));
        EXPECT_EQ(output.name, c.expected) << c.wished;
        EXPECT_EQ(output.location.filename(), c.expected);
    }
}

TEST(ZipEngine, CleanNames) {
    struct Case {
        std::string wished;
        std::string expected;
    };
    // Separators and control characters become hyphens, and spaces and dots are trimmed from the
    // ends. The limit is 255 bytes, taken from the stem first: 300 letters plus ".txt" keep 251.
    // "short." with 249 letters is exactly 255 and stays, but with 250 the extension cannot be
    // kept beside the stem and is dropped whole.
    const Case cases[] = {
        {"a/b:c\\d.txt", "a-b-c-d.txt"},
        {"tab\there.txt", "tab-here.txt"},
        {"line\nbreak\x7f.txt", "line-break-.txt"},
        {"  ..report.pdf.. ", "report.pdf"},
        {". .. . ", "file"},
        {"", "file"},
        {"../../etc/passwd", "-.-etc-passwd"},    // the stem "-." loses its trailing dot
        {"Cafe\xCC\x81.txt", "Caf\xC3\xA9.txt"},  // e + combining acute composes to é
        {"keep (all) #punctuation!.txt", "keep (all) #punctuation!.txt"},
        {"archive.tar.gz", "archive.tar.gz"},
        {std::string(300, 's') + ".txt", std::string(251, 's') + ".txt"},
        {"short." + std::string(249, 'e'), "short." + std::string(249, 'e')},
        {"short." + std::string(250, 'e'), "short"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZipEngine::cleanName(c.wished), c.expected) << c.wished;
    }
}

TEST(ZipEngine, ComposeNameCutsWholeCharactersOnly) {
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // one character of two scalars, 8 bytes
    // ".txt" leaves 251 bytes for the stem. 247 letters and the 8-byte flag make 255, and cutting
    // at 251 would split the flag, so all of it goes.
    EXPECT_EQ(ZipEngine::composeName(std::string(247, 'a') + flag, "txt", ""), std::string(247, 'a') + ".txt");
    const std::string e = "\xC3\xA9";
    std::string stem;
    for (int i = 0; i < 150; ++i) {
        stem += e;
    }
    const std::string composed = ZipEngine::composeName(stem, "txt", "");
    EXPECT_EQ(composed.size(), 254u);  // 125 whole é, never half of one
    EXPECT_EQ(composed.substr(composed.size() - 4), ".txt");
    // The suffix is never cut: 255 minus 4 for ".txt" and 3 for "-12" leaves 248 bytes for the
    // stem.
    EXPECT_EQ(ZipEngine::composeName(std::string(300, 'a'), "txt", "-12"), std::string(248, 'a') + "-12.txt");
    // A stem that is empty after trimming falls back to "file".
    EXPECT_EQ(ZipEngine::composeName(". .", "txt", ""), "file.txt");
    EXPECT_EQ(ZipEngine::trimName(" . a.b . "), "a.b");
}

TEST(ZipEngine, UniqueNamesIgnoreCase) {
    struct Case {
        std::vector<std::string> wished;
        std::vector<std::string> expected;
    };
    // Names are compared after cleaning and without regard to case, also beyond ASCII, but each
    // keeps its own spelling. In the second case "photo-2.jpg" is already taken, so the third name
    // moves on to 3. In the last case the number costs two more bytes of the stem: 249 + 2 + 4 is
    // 255 again.
    const Case cases[] = {
        {{"Photo.JPG", "photo.jpg", "PHOTO.jpg"}, {"Photo.JPG", "photo-2.jpg", "PHOTO-3.jpg"}},
        {{"photo.jpg", "photo-2.jpg", "photo.jpg"}, {"photo.jpg", "photo-2.jpg", "photo-3.jpg"}},
        {{"a/b", "a:b", "a\\b"}, {"a-b", "a-b-2", "a-b-3"}},
        {{"ÄRGER.txt", "ärger.txt"}, {"ÄRGER.txt", "ärger-2.txt"}},
        {{"readme", "README", "readme"}, {"readme", "README-2", "readme-3"}},
        {{std::string(300, 'x') + ".txt", std::string(300, 'x') + ".txt"},
         {std::string(251, 'x') + ".txt", std::string(249, 'x') + "-2.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZipEngine::uniqueNames(c.wished), c.expected);
    }
}

TEST(ZipEngine, ManyEqualNamesStayQuick) {
    // Starting the search for a free number at 2 for each name would take about 200 million tries
    // for 20,000 equal names.
    const std::vector<std::string> wished(20000, "same.txt");
    const auto names = ZipEngine::uniqueNames(wished);
    ASSERT_EQ(names.size(), wished.size());
    EXPECT_EQ(names[0], "same.txt");
    EXPECT_EQ(names[1], "same-2.txt");
    EXPECT_EQ(names.back(), "same-20000.txt");
}

TEST(ZipEngine, EntryNamesInTheArchiveAreTheSafeUniqueOnes) {
    Workspace space;
    const auto source = space.file("s", "x");
    const OutputFile output = expectOutput(space.engine.render(
        {{source, "a/b:c\\d.txt"}, {source, "Photo.JPG"}, {source, "photo.jpg"}, {source, "PHOTO.jpg"}}, "names"));
    // Lists one entry name per line in the order of the archive, so this checks both the cleaning
    // and the numbering done inside render.
    const auto listing = testing::runCommand("zipinfo -1 " + testing::quoted(output.location));
    EXPECT_EQ(listing.output, "a-b-c-d.txt\nPhoto.JPG\nphoto-2.jpg\nPHOTO-3.jpg\n");
}

// With no source to blame, the failure names the output root instead.
TEST(ZipEngine, NoEntriesIsAnInvalidRecipeOfTheOutputRoot) {
    Workspace space;
    const auto result = space.engine.render({}, "empty");
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    EXPECT_EQ(std::get<RenderFailure>(result), (RenderFailure{{}, {{space.root, FileFailureReason::invalidRecipe()}}}));
}

TEST(ZipEngine, EntryCountLimitOfTheFormat) {
    Workspace space;
    const auto source = space.file("tiny", "");
    std::vector<ZipEngine::Entry> entries;
    // 65535 is the largest entry count that fits the 16-bit field of the classic ZIP format. One
    // empty source serves all entries, which keeps the test light.
    for (int index = 0; index < 65535; ++index) {
        entries.push_back({source, std::to_string(index)});
    }
    const OutputFile output = expectOutput(space.engine.render(entries, "full"));
    const auto unzip = testing::runCommand("unzip -tq " + testing::quoted(output.location));
    EXPECT_EQ(unzip.status, 0) << unzip.output.substr(0, 300);

    entries.push_back({space.file("first", ""), "one too many"});
    // The first entry and the added one now share a source that differs from all the others, so
    // the failure below can be told apart from one that blames "tiny".
    entries.front().source = space.dir / "first";
    const auto result = space.engine.render(entries, "too many");
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    EXPECT_EQ(std::get<RenderFailure>(result),
              (RenderFailure{{}, {{space.dir / "first", FileFailureReason::tooLargeForFormat(FileFormat::zip)}}}));
    // The one folder belongs to the full archive made above; the refused render must not add
    // another.
    EXPECT_EQ(foldersUnder(space.root).size(), 1u);
}

TEST(ZipEngine, EverySourceIsCheckedBeforeAnythingIsWritten) {
    Workspace space;
    const auto good = space.file("good.txt", "fine");
    std::filesystem::create_directory(space.dir / "folder");
    const std::vector<ZipEngine::Entry> entries = {
        {space.dir / "missing-1.txt", "m1.txt"},
        {good, "good.txt"},
        {space.dir / "folder", "folder"},
        {space.dir / "missing-2.txt", "m2.txt"},
    };
    const auto result = space.engine.render(entries, "checked");
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    // All bad sources are reported in one go, in the order of the entries, and the good one is not
    // among them. A folder exists but cannot be read as a file, so its reason differs from that of
    // a missing path.
    EXPECT_EQ(std::get<RenderFailure>(result),
              (RenderFailure{{},
                             {{space.dir / "missing-1.txt", FileFailureReason::fileNotFound()},
                              {space.dir / "folder", FileFailureReason::unreadable()},
                              {space.dir / "missing-2.txt", FileFailureReason::fileNotFound()}}}));
    EXPECT_TRUE(foldersUnder(space.root).empty());
}

// A desktop session commonly starts its programs with a soft limit of 1,024 open files. An archive
// of thousands of photos holds a few of them open at a time, each while its entry is made, and
// compares each with the version that was checked while it holds it.
TEST(ZipEngine, ThousandsOfPhotosUnderADesktopsOpenFilesLimit) {
    Workspace space;
    const std::vector<std::string> photos = {testing::noisyJpeg(16, 12, 1), testing::noisyJpeg(12, 16, 2)};
    std::vector<ZipEngine::Entry> entries;
    for (int index = 0; index < 3000; ++index) {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d.jpg", index);
        const auto photo = space.file(name, photos[static_cast<std::size_t>(index) % photos.size()]);
        // The third field is the stamp of the version that was checked. Passing it makes the
        // engine compare each photo again while it makes the entry.
        entries.push_back({photo, name, currentStamp(photo)});
    }
    // Declared outside the block so that it outlives the limit. It starts as Cancelled, so a
    // render that never assigned it could not pass for a success.
    RenderResult<OutputFile> result = Cancelled{};
    {
        // The block keeps the low limit to the render alone; the commands that check the archive
        // run after it ends. 3,000 sources are far more than could be held open at once under
        // 1,024.
        const testing::ScopedOpenFilesLimit limit(testing::desktopOpenFilesLimit);
        ASSERT_TRUE(limit.held());
        result = space.engine.render(entries, "Photos");
    }
    const OutputFile output = expectOutput(result);
    const auto listed = testing::runCommand("unzip -tqq " + testing::quoted(output.location));
    EXPECT_EQ(listed.status, 0) << listed.output;
    const auto count = testing::runCommand(
        testing::python() + " -c 'import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))' " +
        testing::quoted(output.location));
    EXPECT_EQ(count.output, "3000\n");
}

// With every descriptor the process may have in use, no source can be opened: that is no fault of
// the files, so none is called damaged, and the log says what ran out.
TEST(ZipEngine, RunningOutOfDescriptorsIsNeverCalledDamage) {
    Workspace space;
    const std::vector<ZipEngine::Entry> entries = {
        {space.file("m00000.jpg", testing::noisyJpeg(16, 12, 1)), "m00000.jpg"},
        {space.file("m00001.jpg", testing::noisyJpeg(16, 12, 2)), "m00001.jpg"},
    };
    const auto sink = std::make_shared<log::CapturingSink>();
    const auto before = log::setSink(sink);
    // The sanitizer build checks a call to the sink by reading its memory through a pipe, which it
    // cannot make without a free descriptor: a first record, before the limit, has the check done.
    log::Logger("test").info("before the limit");
    RenderResult<OutputFile> result = Cancelled{};
    {
        // The limit is one above the highest descriptor number allowed. If 0 to 9 are in use, a
        // limit of 10 leaves the open files working but gives no number for a new one.
        const testing::ScopedOpenFilesLimit limit(testing::nextFreeDescriptor());
        ASSERT_TRUE(limit.held());
        result = space.engine.render(entries, "Photos");
    }
    // The former sink goes back before the first assertion that could leave the test early, so
    // later tests do not log into this one.
    log::setSink(before);
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    const RenderFailure& failure = std::get<RenderFailure>(result);
    // Both sources are listed, so the engine goes on checking after the first one fails to open.
    EXPECT_EQ(failure, (RenderFailure{{},
                                      {{entries[0].source, FileFailureReason::tooManyOpenFiles()},
                                       {entries[1].source, FileFailureReason::tooManyOpenFiles()}}}));
    EXPECT_EQ(failure.failures.front().message(),
              "m00000.jpg couldn't be opened, because too many files are open at once. The file itself is fine: try "
              "again with fewer files.");
    EXPECT_TRUE(foldersUnder(space.root).empty());
    std::string logged;
    for (const log::Record& record : sink->records()) logged += record.category + ": " + record.message + "\n";
    // The log is searched for a part of the line only, so other records may come before or after
    // it.
    EXPECT_NE(logged.find("zip: archive of 2 files not made: 2 sources couldn't be opened, too many open files"),
              std::string::npos)
        << logged;
}

// A source that is no longer the version that was checked goes into no archive.
TEST(ZipEngine, ASourceThatIsNotTheCheckedVersionFails) {
    Workspace space;
    const auto kept = space.file("kept.jpg", testing::noisyJpeg(16, 12, 1));
    const auto changed = space.file("changed.jpg", testing::noisyJpeg(16, 12, 2));
    // The stamp must be taken before the file is rewritten on the next line. The new picture has
    // another size and other content, so its stamp no longer matches.
    const std::optional<FileStamp> checked = currentStamp(changed);
    testing::writeFile(changed, testing::noisyJpeg(24, 12, 3));
    // Both entries carry a stamp, but only the changed one may be reported: the matching stamp of
    // the kept file must not count against it.
    const auto result = space.engine.render({{kept, "kept.jpg", currentStamp(kept)}, {changed, "changed.jpg", checked}},
                                            "Photos");
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    EXPECT_EQ(std::get<RenderFailure>(result),
              (RenderFailure{{}, {{changed, FileFailureReason::changedSinceChecked()}}}));
    EXPECT_TRUE(foldersUnder(space.root).empty());
}

TEST(ZipEngine, SourcesThatAreNotPlainFilesAreUnreadable) {
    Workspace space;
    const auto target = space.file("target.txt", "the real bytes");
    // The link leads to a perfectly readable file, so a refusal can only come from the link itself
    // being rejected rather than followed.
    std::filesystem::create_symlink(target, space.dir / "link.txt");
    // Nobody writes to this pipe. A plain blocking open for reading would wait for a writer
    // forever, so the engine has to refuse it without such a wait.
    ASSERT_EQ(::mkfifo((space.dir / "pipe").c_str(), 0600), 0);
    for (const char* name : {"link.txt", "pipe"}) {
        const auto result = space.engine.render({{space.dir / name, name}}, "refused");
        ASSERT_TRUE(std::holds_alternative<RenderFailure>(result)) << name;
        EXPECT_EQ(std::get<RenderFailure>(result),
                  (RenderFailure{{}, {{space.dir / name, FileFailureReason::unreadable()}}}));
    }
    EXPECT_TRUE(foldersUnder(space.root).empty());
}

TEST(ZipEngine, SourceOfFourGibibytesIsTooLarge) {
    Workspace space;
    const auto huge = space.dir / "huge.img";
    const auto fits = space.dir / "fits.img";
    // 4294967295 is the largest size a 32-bit field can hold, and 4294967296 is one byte more.
    // Testing both sides pins the limit exactly: only the larger file may appear in the failure.
    for (const auto& [path, size] : {std::pair{huge, 4294967296LL}, std::pair{fits, 4294967295LL}}) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);  // sparse: no disk space taken
        ::close(fd);
    }
    const auto result = space.engine.render({{fits, "fits.img"}, {huge, "huge.img"}}, "huge");
    ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
    EXPECT_EQ(std::get<RenderFailure>(result),
              (RenderFailure{{}, {{huge, FileFailureReason::tooLargeForFormat(FileFormat::zip)}}}));
    EXPECT_EQ(std::get<RenderFailure>(result).failures[0].message(), "huge.img is too large to save as ZIP.");
    EXPECT_TRUE(foldersUnder(space.root).empty());
}

TEST(ZipEngine, AnUnusableRootFailsWithoutBlamingTheDisk) {
    Workspace space;
    const auto source = space.file("s", "x");
    // A new engine is made for each root, as the root is fixed when the engine is built.
    for (const auto& [what, root] : testing::makeUnusableRoots(space.dir / "roots")) {
        SCOPED_TRACE(what);
        const auto result = ZipEngine(root).render({{source, "s"}}, "Bundle");
        ASSERT_TRUE(std::holds_alternative<RenderFailure>(result));
        // The path blamed is the archive that was to be made, not the source, which is fine. The
        // message likewise speaks of preparing Bundle.zip.
        EXPECT_EQ(std::get<RenderFailure>(result),
                  (RenderFailure{{}, {{root / "Bundle.zip", FileFailureReason::encodeFailed()}}}));
        EXPECT_EQ(std::get<RenderFailure>(result).failures[0].message(), "Couldn't prepare Bundle.zip.");
    }
    // The folder "elsewhere" lies among the prepared roots, and none of the renders may have left
    // anything in it.
    EXPECT_TRUE(std::filesystem::is_empty(space.dir / "roots" / "elsewhere"));
}

TEST(ZipEngine, FilesFromBefore1980GetTheEarliestDosDate) {
    Workspace space;
    const auto old = space.file("old.txt", "from 1975");
    // DOS dates count years from 1980 and cannot express an earlier one, so the engine has to use
    // the first moment of that year. The array sets the access time and the modification time
    // alike.
    const timeval times[2] = {{170000000, 0}, {170000000, 0}};  // mid 1975
    ASSERT_EQ(::utimes(old.c_str(), times), 0);
    const OutputFile output = expectOutput(space.engine.render({{old, "old.txt"}}, "old"));
    testing::writeFile(space.dir / "date.py",
                       "import sys, zipfile\n"
                       "print(zipfile.ZipFile(sys.argv[1]).getinfo('old.txt').date_time)\n");
    const auto python = testing::runCommand(testing::python() + " " + testing::quoted(space.dir / "date.py") + " " +
                                            testing::quoted(output.location));
    EXPECT_EQ(python.output, "(1980, 1, 1, 0, 0, 0)\n");
}

TEST(ZipEngine, CancelledBeforeStartMakesNothing) {
    Workspace space;
    std::stop_source stop;
    stop.request_stop();
    // The source is valid and the stop was requested beforehand, so only the token can end this
    // render. It must be heeded before even the output root is created.
    const auto result = space.engine.render({{space.file("s", "x"), "s"}}, "never", stop.get_token());
    EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
    EXPECT_FALSE(std::filesystem::exists(space.root));
}

TEST(ZipEngine, CancelledWhileWritingDeletesItsFolder) {
    Workspace space;
    // 48 MiB of random data keep the engine writing long enough for the other thread to notice the
    // folder and stop it.
    const auto big = space.file("big.bin", testing::randomBytes(48 * 1048576));
    std::stop_source stop;
    std::atomic<bool> done = false;
    std::thread canceller([&] {
        // The appearance of the output folder is the signal that writing has begun. The done flag
        // ends the loop if the render returns without the thread ever seeing a folder; otherwise
        // join would wait forever.
        while (!done && foldersUnder(space.root).empty()) {
            std::this_thread::yield();
        }
        stop.request_stop();
    });
    const auto result = space.engine.render({{big, "big.bin"}}, "cancelled", stop.get_token());
    done = true;
    canceller.join();
    // The stop arrives after the folder exists, so this shows that the engine cleans up what it
    // had already begun.
    EXPECT_TRUE(std::holds_alternative<Cancelled>(result));
    EXPECT_TRUE(foldersUnder(space.root).empty());
}

// A source rewritten with the same length between the deflate pass and the
// stored copy must not yield an archive whose CRC does not match its data.
// The rewrite races the engine, so a busy machine may land it too early or too
// late; such a round must still give a sound archive, and one of a few rounds
// must hit the window between the passes.
struct RaceRound {
    // True only once the changed byte was really written, which the caller uses to tell a genuine
    // hit from a failure with another cause.
    bool rewritten = false;
    RenderResult<OutputFile> result;
};

// Renders the source on the calling thread while a second thread polls the engine's descriptor
// through /proc and changes the last byte once the first pass seems over. That thread writes at
// most once and then returns, so the descriptors it opens itself are never mistaken for the
// engine's.
RaceRound raceRewriteAgainstEngine(Workspace& space, const std::filesystem::path& source, long long size) {
    std::atomic<bool> done = false;
    std::atomic<bool> rewritten = false;
    std::thread rewriter([&] {
        // The furthest read position seen so far. A smaller position later on means that the
        // engine has gone back to the start for its second read.
        long long highest = 0;
        while (!done) {
            const auto position = testing::readPositionOf(source);
            if (!position) {
                // The engine does not have the source open at this moment, so the thread just
                // looks again.
                continue;
            }
            // At the end of the deflate pass, or already rewound for the copy
            // but with the last chunk still unread.
            const bool deflateDone = *position == size;
            // The margin of 2 MiB leaves the end of the file unread for now. For 24 MiB, a rewind
            // seen at 10 MiB still counts, but one first seen at 23 MiB comes too late.
            const bool copyStarted = *position < highest && *position + 2 * 1048576 < size;
            highest = std::max(highest, *position);
            if (deflateDone || copyStarted) {
                const int fd = ::open(source.c_str(), O_WRONLY);
                const char changed = 0x55;
                char current = 0;
                const int reader = ::open(source.c_str(), O_RDONLY);
                ::pread(reader, &current, 1, size - 1);
                ::close(reader);
                // The new byte must differ from the current one, or the checksum would not change.
                // The file is reused between rounds: if one round wrote 0x55, the next finds it
                // there and writes 0x2A.
                const char byte = current == changed ? static_cast<char>(0x2A) : changed;
                // Writing in place at the last offset keeps the length, so the size alone cannot
                // give the change away.
                rewritten = ::pwrite(fd, &byte, 1, size - 1) == 1;
                ::close(fd);
                return;
            }
        }
    });
    auto result = space.engine.render({{source, "photo.jpg"}}, "race");
    done = true;
    // The result of the rewrite may be read only after the thread has ended.
    rewriter.join();
    return RaceRound{rewritten.load(), std::move(result)};
}

TEST(ZipEngine, SourceRewrittenBetweenPassesIsUnreadable) {
    Workspace space;
    // Large enough for each pass to last a while, which gives the polling thread time to see the
    // position move.
    constexpr long long size = 24 * 1048576;
    const auto source = space.file("photo.jpg", testing::randomBytes(size));
    bool hitTheWindow = false;
    // A round that misses the window proves only that the archive is sound, so up to six are
    // tried, and the first hit ends the loop.
    for (int round = 0; round < 6 && !hitTheWindow; ++round) {
        const RaceRound outcome = raceRewriteAgainstEngine(space, source, size);
        if (const auto* output = std::get_if<OutputFile>(&outcome.result)) {
            const auto unzip = testing::runCommand("unzip -tq " + testing::quoted(output->location));
            EXPECT_EQ(unzip.status, 0) << "an archive reported as written must be sound: " << unzip.output;
            // Removes the good archive's folder, so that the check at the end sees only what a
            // failed render might have left behind.
            std::filesystem::remove_all(output->location.parent_path());
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<RenderFailure>(outcome.result));
        // A failure without a rewrite would mean that the engine rejected an unchanged file.
        EXPECT_TRUE(outcome.rewritten);
        EXPECT_EQ(std::get<RenderFailure>(outcome.result),
                  (RenderFailure{{}, {{source, FileFailureReason::unreadable()}}}));
        hitTheWindow = true;
    }
    EXPECT_TRUE(hitTheWindow) << "no round rewrote the source between the two passes";
    EXPECT_TRUE(foldersUnder(space.root).empty());
}

}  // namespace
}  // namespace vandrel
