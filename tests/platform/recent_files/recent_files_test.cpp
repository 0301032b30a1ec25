#include "platform/recent_files/recent_files.h"

#include "tests/support/mounts.h"
#include "tests/support/temp_folder.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vandrel {
namespace {

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// One entry as GTK's Open dialog writes it for a file it opened.
std::string entry(const std::filesystem::path& file, const char* mime, const char* time, const char* program,
                  int count) {
    return "  <bookmark href=\"file://" + file.string() + "\" added=\"" + time + "\" modified=\"" + time +
           "\" visited=\"" + time +
           "\">\n"
           "    <info>\n"
           "      <metadata owner=\"http://freedesktop.org\">\n"
           "        <mime:mime-type type=\"" +
           mime +
           "\"/>\n"
           "        <bookmark:applications>\n"
           "          <bookmark:application name=\"" +
           program + "\" exec=\"&apos;" + program + " %u&apos;\" modified=\"" + time + "\" count=\"" +
           std::to_string(count) +
           "\"/>\n"
           "        </bookmark:applications>\n"
           "      </metadata>\n"
           "    </info>\n"
           "  </bookmark>\n";
}

std::string list(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\"\n"
           "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
           "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
           ">\n" +
           entries + "</xbel>\n";
}

struct RecentFilesTest : ::testing::Test {
    testing::TempFolder folder;
    std::filesystem::path recent = folder / "recently-used.xbel";
    std::filesystem::path original = folder / "photos/shot.png";
    std::filesystem::path copy = folder / "cache/Ready/0f2c/shot.jpg";

    void SetUp() override {
        std::filesystem::create_directories(original.parent_path());
        std::filesystem::create_directories(copy.parent_path());
        // A PNG's signature, so that its type is read from its bytes as GTK reads it.
        write(original, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
        write(copy, "\xff\xd8\xff\xe0");
    }
};

TEST_F(RecentFilesTest, TheCopysEntryBecomesTheOriginals) {
    write(recent, list(entry(folder / "notes.txt", "text/plain", "2026-12-16T04:00:00Z", "mousepad", 1) +
                       entry(copy, "image/jpeg", "2026-12-16T04:35:40Z", "zenity", 1)));
    ASSERT_TRUE(RecentFiles::holds(recent, copy));
    EXPECT_FALSE(RecentFiles::holds(recent, original));

    ASSERT_EQ(RecentFiles::putOriginalInPlaceOfCopy(recent, copy, original), RecentFiles::PutBack::putInPlace);
    EXPECT_FALSE(RecentFiles::holds(recent, copy));
    EXPECT_TRUE(RecentFiles::holds(recent, original));
    EXPECT_TRUE(RecentFiles::holds(recent, folder / "notes.txt")) << "other entries stay";
    const std::string text = readAll(recent);
    EXPECT_EQ(text.find("Ready"), std::string::npos) << text;
    EXPECT_NE(text.find("image/png"), std::string::npos) << "the original's own type\n" << text;
    EXPECT_NE(text.find("name=\"zenity\""), std::string::npos) << text;
    EXPECT_NE(text.find("2026-12-16T04:35:40"), std::string::npos) << "the copy's time\n" << text;
    struct stat status {};
    ASSERT_EQ(::stat(recent.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// The original opened before, by another program: one entry keeps both programs, with the counts
// added and the later time.
TEST_F(RecentFilesTest, AnOriginalListedBeforeKeepsItsEntryAndTakesTheCopys) {
    write(recent, list(entry(original, "image/png", "2026-12-01T09:00:00Z", "eog", 2) +
                       entry(copy, "image/jpeg", "2026-12-16T04:35:40Z", "zenity", 1)));
    ASSERT_EQ(RecentFiles::putOriginalInPlaceOfCopy(recent, copy, original), RecentFiles::PutBack::putInPlace);
    EXPECT_FALSE(RecentFiles::holds(recent, copy));
    const std::string text = readAll(recent);
    EXPECT_NE(text.find("name=\"eog\""), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"zenity\""), std::string::npos) << text;
    EXPECT_NE(text.find("added=\"2026-12-01T09:00:00Z\" modified=\"2026-12-16T04:35:40"), std::string::npos)
        << "the later time\n"
        << text;
    EXPECT_NE(text.find("count=\"2\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Ready"), std::string::npos) << "no trace of the copy\n" << text;
    EXPECT_NE(text.find("zenity %u"), std::string::npos) << text;
}

TEST_F(RecentFilesTest, AListWithoutTheCopyOrUnreadableIsLeftAsItIs) {
    struct Case {
        const char* what;
        std::optional<std::string> contents;
    };
    const std::vector<Case> cases = {
        {"no copy in the list", list(entry(folder / "notes.txt", "text/plain", "2026-12-16T04:00:00Z", "eog", 1))},
        {"not a bookmark file", std::string("<xbel version=\"1.0\"><bookmark href=")},
        {"no list at all", std::nullopt},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(recent);
        if (c.contents) write(recent, *c.contents);
        EXPECT_EQ(RecentFiles::putOriginalInPlaceOfCopy(recent, copy, original), RecentFiles::PutBack::notListed)
            << c.what;
        EXPECT_EQ(std::filesystem::exists(recent), c.contents.has_value()) << c.what;
        if (c.contents) {
            EXPECT_EQ(readAll(recent), *c.contents) << c.what;
        }
    }
    write(recent, list(entry(copy, "image/jpeg", "2026-12-16T04:35:40Z", "zenity", 1)));
    EXPECT_EQ(RecentFiles::putOriginalInPlaceOfCopy(recent, copy, copy), RecentFiles::PutBack::notListed)
        << "a file in place of itself";
}

// Another program writing the list through GLib, again and again: each writing reads the list,
// adds an entry of its own and lists the copy again, as a program that opened it once more.
pid_t startOtherWriter(const std::filesystem::path& list, const std::filesystem::path& copy, int writings) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    const std::string copyURI = "file://" + copy.string();
    for (int index = 0; index < writings; ++index) {
        GBookmarkFile* bookmarks = g_bookmark_file_new();
        g_bookmark_file_load_from_file(bookmarks, list.c_str(), nullptr);
        const std::string own = "file:///other/" + std::to_string(index);
        for (const std::string& uri : {own, copyURI}) {
            g_bookmark_file_add_application(bookmarks, uri.c_str(), "writer", "writer %u");
        }
        const bool written = g_bookmark_file_to_file(bookmarks, list.c_str(), nullptr);
        g_bookmark_file_free(bookmarks);
        if (!written) ::_exit(1);
    }
    ::_exit(0);
}

// Every entry the other program wrote while the copy was put back again and again is there at the
// end: none of its writings was replaced by ours unseen.
TEST_F(RecentFilesTest, AnotherProgramsWritingsInBetweenAreNeverLost) {
    // A long list, as a person's is after a while, for a wide gap between reading and writing.
    std::string entries;
    for (int index = 0; index < 500; ++index) {
        entries += entry(folder / ("doc" + std::to_string(index) + ".txt"), "text/plain", "2026-12-01T09:00:00Z",
                         "mousepad", 1);
    }
    write(recent, list(entries + entry(copy, "image/jpeg", "2026-12-16T04:35:40Z", "zenity", 1)));

    constexpr int writings = 150;
    const pid_t writer = startOtherWriter(recent, copy, writings);
    ASSERT_GT(writer, 0);
    int status = 0;
    int putBack = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        if (RecentFiles::putOriginalInPlaceOfCopy(recent, copy, original) == RecentFiles::PutBack::putInPlace) {
            ++putBack;
        }
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer failed";
    EXPECT_GT(putBack, 10) << "the copy was put back while the other program wrote";

    std::vector<int> lost;
    for (int index = 0; index < writings; ++index) {
        if (!RecentFiles::holds(recent, "/other/" + std::to_string(index))) lost.push_back(index);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " of the other program's " << writings << " entries lost, the first "
                              << (lost.empty() ? -1 : lost.front());
    for (const auto& left : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(left.path().filename().string().starts_with(".recently-used")) << "left behind: " << left.path();
    }
}

// Another program, GTK's recent manager in a process of its own, lists `files` among the recent
// files in the folder `data` and has written the list when it returns.
void otherProgramLists(const std::filesystem::path& data, const std::vector<std::filesystem::path>& files) {
    const std::string program = std::string(VANDREL_TEST_PROGRAMS) + "/recent_writer.py";
    std::vector<std::string> arguments = {"/usr/bin/python3", program};
    for (const std::filesystem::path& file : files) arguments.push_back(file.string());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"XDG_DATA_HOME=" + data.string()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        if (!text.starts_with("XDG_DATA_HOME=") && !text.starts_with("DISPLAY=")) variables.emplace_back(text);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program did not write the list";
}

// Once only, the first time a step is reached.
std::function<void()> once(std::function<void()> step) {
    return [step = std::move(step), done = false]() mutable {
        if (!std::exchange(done, true)) step();
    };
}

// Another program writes the list just before our writing goes in, so ours displaces its writing
// and the second exchange puts it back; a third program, started after the first exchange, reads
// the list while it holds ours and writes it before that second exchange. Neither loses anything:
// the first writing stands again, and what the third added is carried into our next writing.
TEST_F(RecentFilesTest, AWritingMadeOnOursBetweenTheTwoExchangesIsCarriedIntoTheNext) {
    write(recent, list(entry(folder / "notes.txt", "text/plain", "2026-12-16T04:00:00Z", "mousepad", 1) +
                       entry(copy, "image/jpeg", "2026-12-16T04:35:40Z", "zenity", 1)));
    const std::filesystem::path before = folder / "written-before.txt";
    const std::filesystem::path between = folder / "written-between.txt";
    bool listedOurs = false;
    const RecentFiles::Interleaving interleaving{
        .beforeExchange = once([&] { otherProgramLists(folder.path(), {before}); }),
        .betweenExchanges = once([&] {
            listedOurs = RecentFiles::holds(recent, original) && !RecentFiles::holds(recent, before);
            otherProgramLists(folder.path(), {between});
        }),
    };
    ASSERT_EQ(RecentFiles::putOriginalInPlaceOfCopy(recent, copy, original, interleaving),
              RecentFiles::PutBack::putInPlace);
    EXPECT_TRUE(listedOurs) << "the third program read the list while it held ours";
    EXPECT_TRUE(RecentFiles::holds(recent, before)) << "the writing our first exchange displaced\n" << readAll(recent);
    EXPECT_TRUE(RecentFiles::holds(recent, between)) << "the writing made on ours\n" << readAll(recent);
    EXPECT_TRUE(RecentFiles::holds(recent, folder / "notes.txt"));
    EXPECT_TRUE(RecentFiles::holds(recent, original));
    EXPECT_FALSE(RecentFiles::holds(recent, copy)) << readAll(recent);
    for (const auto& left : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_FALSE(left.path().filename().string().starts_with(".recently-used")) << "left behind: " << left.path();
    }
}

// Network and FUSE homes refuse to exchange two files. A rename there would replace whatever was
// written since the list was last looked at: the list is left as it is, and another program's
// writings, in the last moment before ours would have gone in or at full speed, all stay.
TEST_F(RecentFilesTest, WhereTheFileSystemCannotExchangeTheListIsLeftAsItIs) {
    const std::filesystem::path home = folder / "home";
    const std::filesystem::path mounted = folder / "mounted";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(mounted);
    testing::TestMount mount = testing::TestMount::fuse(home, mounted);
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    const std::filesystem::path shared = mounted / "recently-used.xbel";
    std::string entries;
    for (int index = 0; index < 500; ++index) {
        entries += entry(folder / ("doc" + std::to_string(index) + ".txt"), "text/plain", "2026-12-01T09:00:00Z",
                         "mousepad", 1);
    }
    write(shared, list(entries + entry(copy, "image/jpeg", "2026-12-16T04:35:40Z", "zenity", 1)));

    const std::filesystem::path late = folder / "written-late.txt";
    std::string written;
    const RecentFiles::Interleaving interleaving{
        .beforeExchange =
            [&] {
                otherProgramLists(mounted, {late});
                written = readAll(shared);
            },
        .betweenExchanges = {},
    };
    EXPECT_EQ(RecentFiles::putOriginalInPlaceOfCopy(shared, copy, original, interleaving),
              RecentFiles::PutBack::exchangeRefused);
    EXPECT_TRUE(RecentFiles::holds(shared, late));
    EXPECT_TRUE(readAll(shared) == written) << "the other program's writing stands as it wrote it";

    constexpr int writings = 100;
    const pid_t writer = startOtherWriter(shared, copy, writings);
    ASSERT_GT(writer, 0);
    int status = 0;
    std::map<RecentFiles::PutBack, int> outcomes;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        ++outcomes[RecentFiles::putOriginalInPlaceOfCopy(shared, copy, original)];
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other writer failed";
    EXPECT_GT(outcomes[RecentFiles::PutBack::exchangeRefused], 0) << "tried while the other program wrote";
    EXPECT_EQ(outcomes[RecentFiles::PutBack::putInPlace], 0) << "the list was replaced";
    EXPECT_EQ(outcomes[RecentFiles::PutBack::notWritten], 0);
    std::vector<int> lost;
    for (int index = 0; index < writings; ++index) {
        if (!RecentFiles::holds(shared, "/other/" + std::to_string(index))) lost.push_back(index);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " of the other program's " << writings << " entries lost";
    EXPECT_TRUE(RecentFiles::holds(shared, copy)) << "left as the other program wrote it";
    EXPECT_FALSE(RecentFiles::holds(shared, original));
    for (const auto& left : std::filesystem::directory_iterator(mounted)) {
        EXPECT_FALSE(left.path().filename().string().starts_with(".recently-used")) << "left behind: " << left.path();
    }
}

}  // namespace
}  // namespace vandrel
