/*
 * Tests a settings store kept in a JSON file against real files in a temporary folder, and closes
 * with a short test of an in-memory store. A typical test puts a file or link in place, builds a
 * store on it, changes values, and then inspects the bytes, modes and links on disk or the
 * captured log records. Reads work at once, but changes reach the disk only after releaseWrites,
 * and a test calls flush or destroys the store before looking at the file. One test forks real
 * writers and kills them to check what they leave behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/log/log.h"
#include "platform/settings/in_memory_settings_store.h"
#include "platform/settings/json_settings_store.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Strings = std::vector<std::string>;

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes
// exact for comparison.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream closes at the end of its statement, so the bytes are in the file on return.
// Under the fixture's umask, folders made here get 0755 and new files 0644.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// stat follows links, so for a linked path this is the mode of the file it names. The mask keeps
// the setuid, setgid and sticky bits too, so comparing with 0600 also shows that none of them is
// set.
mode_t permissions(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Takes milliseconds, while the file holds seconds with a fraction: 1700000000.25 in a "$date"
// member equals dateAt(1'700'000'000'250).
SettingsDate dateAt(std::int64_t milliseconds) { return SettingsDate(std::chrono::milliseconds(milliseconds)); }

// Fixes the two pieces of process-wide state that the tests depend on, the umask and the log sink,
// and puts both back afterwards.
class JsonSettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A umask of 022 lets others read new files and folders, so a private mode seen later must
        // come from the store and not from the environment.
        previousMask_ = ::umask(022);
        sink_ = std::make_shared<log::CapturingSink>();
        // Installed before a test builds its store, so records logged while the file is opened are
        // captured as well.
        previousSink_ = log::setSink(sink_);
    }
    void TearDown() override {
        log::setSink(previousSink_);
        ::umask(previousMask_);
    }

    // Neither folder above the file exists at first. A test makes them itself or leaves that to
    // the store.
    fs::path file() const { return folder_ / "config" / "Vandrel" / "settings.json"; }

    testing::TempFolder folder_;
    std::shared_ptr<log::CapturingSink> sink_;
    std::shared_ptr<log::Sink> previousSink_;
    mode_t previousMask_ = 0;
};

// A date or data value is an object with exactly one member, "$date" holding a number or "$data"
// holding base64 text. A near miss such as a number in quotes, an extra member or a bad character
// reads as absent, and one wrong element makes a whole string array absent.
TEST_F(JsonSettingsStoreTest, AValueOfAnotherTypeReadsAsAbsentNeverConverted) {
    writeFile(file(), R"({
        "pausedUntil": "2030-01-01T00:00:00Z",
        "excludedApps": "org.example.one",
        "mixedApps": ["a", 3],
        "apps": ["a", "b"],
        "flag": true,
        "number": 1,
        "end": {"$date": 1700000000.25},
        "endAsText": {"$date": "1700000000"},
        "endWithMore": {"$date": 1, "extra": 2},
        "endTooLate": {"$date": 1e300},
        "tool": {"$data": "AAH/"},
        "toolDamaged": {"$data": "AA!/"}
    })");
    JsonSettingsStore store(file());

    EXPECT_EQ(store.date("pausedUntil"), std::nullopt);
    EXPECT_EQ(store.stringArray("excludedApps"), std::nullopt);
    EXPECT_EQ(store.stringArray("mixedApps"), std::nullopt);
    EXPECT_EQ(store.stringArray("apps"), (Strings{"a", "b"}));
    EXPECT_EQ(store.boolean("flag"), true);
    EXPECT_EQ(store.boolean("number"), std::nullopt);
    EXPECT_EQ(store.boolean("apps"), std::nullopt);
    EXPECT_EQ(store.date("end"), dateAt(1'700'000'000'250));
    EXPECT_EQ(store.date("endAsText"), std::nullopt);
    EXPECT_EQ(store.date("endWithMore"), std::nullopt);
    // 1e300 seconds is far more than a 64-bit count of milliseconds can hold, so the value must be
    // refused before it is converted.
    EXPECT_EQ(store.date("endTooLate"), std::nullopt);
    // The length 3 is needed because a string built from the pointer alone would stop at the
    // leading zero byte.
    EXPECT_EQ(store.data("tool"), (SettingsData{std::string("\x00\x01\xFF", 3)}));
    EXPECT_EQ(store.data("toolDamaged"), std::nullopt);
    EXPECT_EQ(store.boolean("missing"), std::nullopt);
}

TEST_F(JsonSettingsStoreTest, RegisteredDefaultsAnswerForNothingOrTheWrongTypeAndAreNeverStored) {
    writeFile(file(), R"({"stored": false, "wrongType": "yes"})");
    JsonSettingsStore store(file());
    store.registerDefaults({{"stored", true}, {"wrongType", true}, {"absent", true}, {"apps", Strings{"x"}}});

    EXPECT_EQ(store.boolean("stored"), false) << "a stored false beats the registered true";
    EXPECT_EQ(store.boolean("wrongType"), true);
    EXPECT_EQ(store.boolean("absent"), true);
    EXPECT_EQ(store.stringArray("apps"), (Strings{"x"}));
    // stored() looks past the defaults, which is how a caller can tell a registered answer from
    // one in the file.
    EXPECT_EQ(store.stored("absent"), std::nullopt);

    store.releaseWrites();
    store.set("other", true);
    store.flush();
    const json written = json::parse(contents(file()));
    // Comparing parsed documents leaves whitespace and member order out of the check. The value
    // under "wrongType" must survive although boolean() could not use it.
    EXPECT_EQ(written, json::parse(R"({"stored": false, "wrongType": "yes", "other": true})"))
        << "defaults stay in memory; members of unknown shape are kept";
}

TEST_F(JsonSettingsStoreTest, ReadsBackExactlyWhatWasWritten) {
    // Seven bytes including a leading zero and 0xFF, neither of which could stand unencoded in
    // JSON text, so this covers the encoding of data values.
    const std::string bytes = std::string("\x00\xFFtool\n", 7);
    {
        // No flush in this block: the store's destruction at its end has to write the pending
        // changes before the second store opens the file.
        JsonSettingsStore store(file());
        store.releaseWrites();
        store.set("flag", false);
        store.set("apps", Strings{"b", "a", "", "ü"});
        store.set("pausedUntil", dateAt(1'765'000'123'456));
        store.set("before1970", dateAt(-5'000));
        store.set("tools.settings.convert", SettingsData{bytes});
        store.set("gone", true);
        store.remove("gone");
    }
    JsonSettingsStore store(file());
    EXPECT_EQ(store.boolean("flag"), false);
    EXPECT_EQ(store.stringArray("apps"), (Strings{"b", "a", "", "ü"}));
    EXPECT_EQ(store.date("pausedUntil"), dateAt(1'765'000'123'456));
    EXPECT_EQ(store.date("before1970"), dateAt(-5'000));
    EXPECT_EQ(store.data("tools.settings.convert"), SettingsData{bytes});
    EXPECT_EQ(store.stored("gone"), std::nullopt);
    // Pins the form on disk as well as the round trip: 1'765'000'123'456 ms is written as
    // 1765000123.456 seconds.
    EXPECT_EQ(json::parse(contents(file()))["pausedUntil"], json::parse(R"({"$date": 1765000123.456})"));
}

TEST_F(JsonSettingsStoreTest, FileIsPrivateInAPrivateFolderWhateverTheUmask) {
    {
        JsonSettingsStore store(file());
        store.releaseWrites();
        store.set("flag", true);
    }
    EXPECT_EQ(permissions(file().parent_path()), 0700u);
    EXPECT_EQ(permissions(file()), 0600u);

    // Loosens the file between two stores, so the next write has to set the mode again and not
    // carry over the one it finds.
    fs::permissions(file(), fs::perms(0644));
    JsonSettingsStore store(file());
    store.releaseWrites();
    store.set("flag", false);
    store.flush();
    EXPECT_EQ(permissions(file()), 0600u) << "a file left readable by others is tightened";
}

// Dotfile managers fold ~/.config/Vandrel into a link of the person's own: read
// and written through it, the link itself left in place.
TEST_F(JsonSettingsStoreTest, AFolderLinkedByThePersonIsReadAndWrittenThrough) {
    const fs::path dotfiles = folder_ / "dotfiles" / "vandrel";
    writeFile(dotfiles / "settings.json", R"({"flag": true})");
    // writeFile left this folder at 0755. It is made private here because the test ends by
    // expecting that nothing was logged.
    fs::permissions(dotfiles, fs::perms(0700));
    // Creates only the level above, since the name Vandrel itself has to be free for the link.
    fs::create_directories(file().parent_path().parent_path());
    fs::create_directory_symlink(dotfiles, file().parent_path());
    {
        JsonSettingsStore store(file());
        EXPECT_EQ(store.boolean("flag"), true);
        store.releaseWrites();
        store.set("flag", false);
        store.flush();
    }
    EXPECT_TRUE(fs::is_symlink(file().parent_path()));
    EXPECT_EQ(json::parse(contents(dotfiles / "settings.json"))["flag"], false);
    EXPECT_EQ(JsonSettingsStore(file()).boolean("flag"), false);
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sink_->records().empty()) << sink_->records().front().message;
}

// A settings file kept in a dotfiles folder and linked into place: the link
// stays and the file it names holds the new settings.
TEST_F(JsonSettingsStoreTest, AFileLinkedByThePersonIsWrittenThroughAndStaysALink) {
    const fs::path dotfiles = folder_ / "dotfiles";
    writeFile(dotfiles / "vandrel.json", R"({"flag": true})");
    fs::create_directories(file().parent_path());
    fs::permissions(file().parent_path(), fs::perms(0700));
    // A relative target is resolved from the folder holding the link: from config/Vandrel, two
    // levels up is the temporary folder, and from there dotfiles/vandrel.json.
    fs::create_symlink("../../dotfiles/vandrel.json", file());
    {
        JsonSettingsStore store(file());
        EXPECT_EQ(store.boolean("flag"), true);
        store.releaseWrites();
        store.set("flag", false);
        store.flush();
    }
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(json::parse(contents(dotfiles / "vandrel.json"))["flag"], false);
    // The target began as 0644 under the fixture's umask, so the private mode is applied to the
    // file behind the link.
    EXPECT_EQ(permissions(dotfiles / "vandrel.json"), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1)
        << "no temporary is left beside the file";
    EXPECT_TRUE(sink_->records().empty()) << sink_->records().front().message;
}

// A link naming nothing (its dotfiles folder not mounted, say) is left as it is:
// nothing is made at its far end and no plain file takes its place.
TEST_F(JsonSettingsStoreTest, ALinkNamingNothingIsLeftAsItIs) {
    const fs::path far = folder_ / "gone" / "vandrel.json";
    fs::create_directories(file().parent_path());
    // Creating a link does not require its target to exist, so this one dangles from the start.
    fs::create_symlink(far, file());
    {
        JsonSettingsStore store(file());
        store.releaseWrites();
        store.set("flag", true);
        store.flush();
    }
    // read_symlink returns the path stored in the link, which shows that the link was neither
    // replaced nor pointed elsewhere.
    EXPECT_EQ(fs::read_symlink(file()), far);
    EXPECT_FALSE(fs::exists(folder_ / "gone"));
    EXPECT_TRUE(
        sink_->contains("settings", log::Level::error,
                        "settings file is a link that is not followed, left as it is: No such file or directory"));
}

// Ownership is checked on both ends: a link must belong to the person, and so must the file it
// names. Each case breaks one of the two and expects its own reason in the log.
TEST_F(JsonSettingsStoreTest, AnotherUsersLinkOrFileBehindALinkIsNotWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a link to another user";
    const std::string original = R"({"flag": true})";
    writeFile(folder_ / "mine.json", original);
    writeFile(folder_ / "theirs.json", original);
    ASSERT_EQ(::chown((folder_ / "theirs.json").c_str(), 65534, 65534), 0);
    fs::create_directories(file().parent_path());
    struct Case {
        const char* what;
        fs::path far;
        bool theirLink;
        const char* reason;
    };
    for (const Case& c :
         {Case{"another user's link to the person's file", folder_ / "mine.json", true,
               "Too many levels of symbolic links"},
          Case{"the person's link to another user's file", folder_ / "theirs.json", false, "Permission denied"}}) {
        // Removes the link of the previous round and not its target. In the first round there is
        // nothing to remove, which is not an error.
        fs::remove(file());
        fs::create_symlink(c.far, file());
        if (c.theirLink) {
            // lchown changes the owner of the link itself. chown would follow it and hand over the
            // file instead.
            ASSERT_EQ(::lchown(file().c_str(), 65534, 65534), 0);
        }
        {
            JsonSettingsStore store(file());
            store.releaseWrites();
            store.set("flag", false);
            store.flush();
        }
        EXPECT_TRUE(fs::is_symlink(file())) << c.what;
        EXPECT_EQ(contents(c.far), original) << c.what;
        // The sink gathers records over both rounds, and the differing reasons keep the first
        // round's record from satisfying the second.
        EXPECT_TRUE(
            sink_->contains("settings", log::Level::error,
                            std::string("settings file is a link that is not followed, left as it is: ") + c.reason))
            << c.what;
    }
}

TEST_F(JsonSettingsStoreTest, WithWritesHeldNothingOnDiskChanges) {
    // The odd spacing matters: rewriting even the same settings would normalise it and fail the
    // byte comparison.
    const std::string original = "{\n \"flag\" : true }";
    writeFile(file(), original);
    {
        JsonSettingsStore store(file());
        store.set("flag", false);
        store.remove("flag");
        store.set("apps", Strings{"a"});
        store.flush();
        EXPECT_EQ(store.stringArray("apps"), (Strings{"a"})) << "changes are seen in memory";
    }
    // Checked after the store is gone, so neither flush nor destruction may write while writes are
    // held.
    EXPECT_EQ(contents(file()), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);

    const fs::path elsewhere = folder_ / "none" / "Vandrel" / "settings.json";
    {
        JsonSettingsStore store(elsewhere);
        store.set("flag", true);
    }
    EXPECT_FALSE(fs::exists(elsewhere.parent_path())) << "no folder is made while writes are held";
}

TEST_F(JsonSettingsStoreTest, ChangesHeldBeforeTheReleaseAreWrittenAfterIt) {
    JsonSettingsStore store(file());
    store.set("flag", true);
    store.releaseWrites();
    store.flush();
    EXPECT_EQ(json::parse(contents(file())), json::parse(R"({"flag": true})"));
}

// The four contents are a truncated object, valid JSON of another kind, bytes that are not UTF-8,
// and an empty file. Each reads as having no settings, and the original bytes are kept under a
// second name before new ones are written.
TEST_F(JsonSettingsStoreTest, AFileThatIsNotAnObjectIsMovedAsideOnRelease) {
    fs::path aside = file();
    // += extends the file name to settings.json.unreadable, where / would have added a path
    // component.
    aside += ".unreadable";
    for (const std::string& damaged :
         {std::string("{\"flag\": tru"), std::string("[true]"), std::string("\xFF\xFE"), std::string("")}) {
        writeFile(file(), damaged);
        fs::remove(aside);
        JsonSettingsStore store(file());
        EXPECT_EQ(store.boolean("flag"), std::nullopt);
        EXPECT_EQ(contents(file()), damaged) << "untouched while writes are held";

        store.releaseWrites();
        // Read without a flush, so the move must be complete when releaseWrites returns.
        EXPECT_EQ(contents(aside), damaged);
        EXPECT_TRUE(sink_->contains("settings", log::Level::error,
                                    "settings file unreadable, moved aside to settings.json.unreadable"));
        store.set("flag", true);
        store.flush();
        EXPECT_EQ(json::parse(contents(file())), json::parse(R"({"flag": true})"));
        fs::remove(file());
    }
}

// Every state the child writes holds one number repeated 400 times, so a file mixing two states
// shows up as unequal elements and a cut one as invalid JSON or a wrong count.
TEST_F(JsonSettingsStoreTest, AKilledWriterAlwaysLeavesOneWholeWrittenState) {
    constexpr int copies = 400;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay(1, 40);
    const fs::path started = folder_ / "started";
    int lastSeen = -1;
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            JsonSettingsStore store(file());
            store.releaseWrites();
            store.set("fixed", true);
            // With lastSeen at 57 the child flushes 58, raises the marker, and goes on with 59, 60
            // and so on. The file can then hold 58 or later, whenever the kill comes.
            store.set("counter", Strings(copies, std::to_string(lastSeen + 1)));
            store.flush();
            std::ofstream{started}.close();
            // A short pause between changes, as real changes come; a loop that never
            // lets go of the store would only measure the lock's fairness.
            for (int i = lastSeen + 2;; ++i) {
                store.set("counter", Strings(copies, std::to_string(i)));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        // Killed while it writes, not while a slow start (a sanitizer's) still runs.
        for (int i = 0; i < 1000 && !fs::exists(started); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(started)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            // FAIL returns from the test, so the child has to be killed and reaped before it.
            FAIL() << "the writer never started";
        }
        // Without this the next round would find the old marker and not wait for its own child.
        fs::remove(started);
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Reaping confirms that the writer has ended before its file is read.
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        // With exceptions off, broken JSON gives a discarded value that is not an object, so the
        // next line fails and names the round.
        const json state = json::parse(contents(file()), nullptr, false);
        ASSERT_TRUE(state.is_object()) << "round " << round;
        EXPECT_EQ(state["fixed"], true);
        const Strings counter = state["counter"].get<Strings>();
        ASSERT_EQ(counter.size(), static_cast<std::size_t>(copies));
        for (const std::string& value : counter) ASSERT_EQ(value, counter.front()) << "round " << round;
        const int seen = std::stoi(counter.front());
        EXPECT_GE(seen, lastSeen);
        lastSeen = seen;
    }
}

TEST(InMemorySettingsStore, CountsEveryAssignmentAndRemoval) {
    InMemorySettingsStore store;
    store.registerDefaults({{"flag", true}});
    EXPECT_EQ(store.boolean("flag"), true);
    store.set("flag", false);
    store.set("flag", false);
    store.remove("other");
    EXPECT_EQ(store.boolean("flag"), false);
    // Setting the same value twice counts twice and removing an absent key counts once, giving 3.
    // Registering defaults adds nothing.
    EXPECT_EQ(store.writeCount(), 3u);
    EXPECT_TRUE(store.contains("flag"));
}

}  // namespace
}  // namespace vandrel
