// Damaged, hostile and unreadable files where the program keeps the user's
// settings and presets: each gives a log line, loses nothing of the user's and
// never stops or slows a start.

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/log/log.h"
#include "platform/settings/json_settings_store.h"
#include "tests/support/file_io.h"
#include "tools/preset_library.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::readFile;
using testing::writeFile;

std::string repeated(std::string_view text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += text;
    return out;
}

// The settings object with a "flag" of ours and, under "deep", `depth` levels of arrays or objects.
std::string nestedSettings(std::size_t depth, bool objects) {
    const std::string inner = objects ? repeated("{\"a\":", depth) + "1" + repeated("}", depth)
                                      : repeated("[", depth) + repeated("]", depth);
    return "{\"flag\": true, \"deep\": " + inner + "}";
}

bool logged(const log::CapturingSink& sink, std::string_view category, std::string_view part) {
    for (const log::Record& record : sink.records()) {
        if (record.category == category && record.message.find(part) != std::string::npos) return true;
    }
    return false;
}

// Runs `body` as a user who holds no special rights, so that a mode of 000 keeps
// a file from them: in a child that gives up root when the tests run as root
// (as they do in CI), which needs the test's folders open to that user.
// True when the body returned true.
bool asOrdinaryUser(const fs::path& tree, const std::function<bool()>& body) {
    if (::geteuid() != 0) return body();
    for (fs::path folder = tree; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
        if (fs::is_directory(folder)) fs::permissions(folder, fs::perms::all, fs::perm_options::add);
        if (folder == fs::temp_directory_path()) break;
    }
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        const gid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
            ::setresuid(nobody, nobody, nobody) != 0) {
            ::_exit(3);
        }
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class DamagedHomeFiles : public ::testing::Test {
protected:
    void SetUp() override { previous_ = log::setSink(sink_); }
    void TearDown() override { log::setSink(previous_); }

    fs::path settingsFile() const { return folder_ / "config" / "Vandrel" / "settings.json"; }
    fs::path presetsFile() const { return folder_ / "data" / "Vandrel" / "presets.json"; }

    testing::TempFolder folder_;
    std::shared_ptr<log::CapturingSink> sink_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previous_;
};

// ---- The settings file

TEST_F(DamagedHomeFiles, DeeplyNestedSettingsAreSetAsideAndTheStartGoesOn) {
    struct Case {
        std::string what;
        std::string bytes;
    };
    const Case cases[] = {
        {"arrays 100,000 deep", nestedSettings(100'000, false)},
        {"objects 100,000 deep", nestedSettings(100'000, true)},
        {"arrays 10,000 deep", nestedSettings(10'000, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(settingsFile().parent_path());
        writeFile(settingsFile(), c.bytes);
        sink_->clear();
        JsonSettingsStore store(settingsFile());
        EXPECT_EQ(store.boolean("flag"), std::nullopt) << "a damaged file gives no settings";
        store.releaseWrites();
        fs::path aside = settingsFile();
        aside += ".unreadable";
        EXPECT_EQ(readFile(aside), c.bytes);
        EXPECT_TRUE(logged(*sink_, "settings", "moved aside to settings.json.unreadable"));
        store.set("flag", false);
        store.flush();
        EXPECT_LT(fs::file_size(settingsFile()), 64u);
        EXPECT_EQ(json::parse(readFile(settingsFile())), json::parse(R"({"flag": false})"));
    }
}

TEST_F(DamagedHomeFiles, MembersOfUnknownFormAreCopiedThroughOnlyFromASmallShallowFile) {
    struct Case {
        std::string what;
        std::string extra;  // the unknown member's value
        bool kept;
    };
    const Case cases[] = {
        {"small and shallow", R"({"a": [1, 2.5, {"b": null}], "c": "text"})", true},
        {"32 levels", repeated("[", 31) + repeated("]", 31), true},
        {"33 levels", repeated("[", 32) + repeated("]", 32), false},
        {"200 deep", repeated("[", 200) + repeated("]", 200), false},
        {"over 64 KB", "\"" + std::string(70'000, 'x') + "\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(settingsFile().parent_path());
        writeFile(settingsFile(), R"({"flag": true, "extra": )" + c.extra + "}");
        sink_->clear();
        JsonSettingsStore store(settingsFile());
        EXPECT_EQ(store.boolean("flag"), true);
        store.releaseWrites();
        store.set("other", true);
        store.flush();
        const json written = json::parse(readFile(settingsFile()));
        EXPECT_EQ(written["flag"], true);
        EXPECT_EQ(written["other"], true);
        EXPECT_EQ(written.contains("extra"), c.kept);
        if (c.kept) {
            EXPECT_EQ(written["extra"], json::parse(c.extra));
        }
        EXPECT_EQ(logged(*sink_, "settings", "dropped 1 members of unknown form"), !c.kept);
        EXPECT_FALSE(fs::exists(settingsFile().string() + ".unreadable")) << "not damaged";
    }
}

TEST_F(DamagedHomeFiles, SettingsAreNeverWrittenLargerThanTheyWereReadPlusTheChange) {
    json document = json::object();
    for (int i = 0; i < 2000; ++i) document["list" + std::to_string(i)] = std::vector<std::string>(20, "ab");
    const std::string bytes = document.dump();
    ASSERT_GT(bytes.size(), 150'000u);
    writeFile(settingsFile(), bytes);
    JsonSettingsStore store(settingsFile());
    store.releaseWrites();
    store.set("flag", true);
    store.flush();
    const std::string written = readFile(settingsFile());
    EXPECT_EQ(json::parse(written).size(), 2001u);
    EXPECT_LE(written.size(), bytes.size() + std::string(R"(,"flag":true)").size() + 8);

    // A file written so is read and written back at its size.
    const std::size_t before = written.size();
    JsonSettingsStore again(settingsFile());
    again.releaseWrites();
    again.set("flag", false);
    again.flush();
    EXPECT_EQ(json::parse(readFile(settingsFile())).size(), 2001u);
    EXPECT_LE(readFile(settingsFile()).size(), before + 1);
}

TEST_F(DamagedHomeFiles, ASecondDamagedSettingsFileNeverReplacesTheFirstSetAside) {
    const std::string damaged[] = {"{\"flag\": tru", "[true]",
                                   "{\"a\": " + repeated("[", 300) + repeated("]", 300) + "}"};
    for (const std::string& bytes : damaged) {
        writeFile(settingsFile(), bytes);
        JsonSettingsStore store(settingsFile());
        store.releaseWrites();
    }
    const fs::path first = settingsFile().string() + ".unreadable";
    EXPECT_EQ(readFile(first), damaged[0]);
    EXPECT_EQ(readFile(first.string() + ".2"), damaged[1]);
    EXPECT_EQ(readFile(first.string() + ".3"), damaged[2]);
    EXPECT_TRUE(logged(*sink_, "settings", "moved aside to settings.json.unreadable.3"));
}

TEST_F(DamagedHomeFiles, SettingsTheUserCannotReadStayUntouchedAndUnwritten) {
    const std::string bytes = R"({"flag": true})";
    writeFile(settingsFile(), bytes);
    ::chmod(settingsFile().c_str(), 0);
    const bool ranOnDefaults = asOrdinaryUser(folder_.path(), [&] {
        auto sink = std::make_shared<log::CapturingSink>();
        log::setSink(sink);
        JsonSettingsStore store(settingsFile());
        const bool onDefaults = !store.boolean("flag");
        store.releaseWrites();
        store.set("flag", false);
        store.flush();
        return onDefaults && logged(*sink, "settings", "can't be read (permission denied), left as it is") &&
               !logged(*sink, "settings", "moved aside");
    });
    EXPECT_TRUE(ranOnDefaults);
    EXPECT_EQ(readFile(settingsFile()), bytes);
    EXPECT_EQ(fs::status(settingsFile()).permissions() & fs::perms::all, fs::perms::none);
    EXPECT_FALSE(fs::exists(settingsFile().string() + ".unreadable"));
}

// ---- The presets file

TEST_F(DamagedHomeFiles, APresetsFileThatCannotBeReadIsLoggedLeftInPlaceAndNamedBySave) {
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> make;
        fs::file_type type;
    };
    const Case cases[] = {
        {"over 16 MB",
         [](const fs::path& file) {
             writeFile(file, "[]");
             fs::resize_file(file, 17u << 20);
         },
         fs::file_type::regular},
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"a link to a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         fs::file_type::character},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, fs::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(presetsFile().parent_path());
        fs::create_directories(presetsFile().parent_path());
        c.make(presetsFile());
        sink_->clear();
        PresetLibrary presets{PresetStore(presetsFile())};  // would hang on the FIFO if it blocked
        EXPECT_TRUE(presets.user().empty());
        EXPECT_TRUE(logged(*sink_, "presets", "left as it is"));
        presets.add("Trip", Recipe{});
        EXPECT_EQ(presets.lastError(), PresetLibrary::unreadableFailure);
        EXPECT_EQ(presets.user().size(), 1u) << "kept in memory";
        EXPECT_EQ(fs::status(presetsFile()).type(), c.type);
        EXPECT_FALSE(fs::exists(presetsFile().string() + ".bad"));
    }
}

TEST_F(DamagedHomeFiles, APresetsFileTheUserCannotReadIsLoggedAndNamedBySave) {
    writeFile(presetsFile(), "[]");
    ::chmod(presetsFile().c_str(), 0);
    EXPECT_TRUE(asOrdinaryUser(folder_.path(), [&] {
        auto sink = std::make_shared<log::CapturingSink>();
        log::setSink(sink);
        PresetLibrary presets{PresetStore(presetsFile())};
        presets.add("Trip", Recipe{});
        return logged(*sink, "presets", "can't be opened, left as it is") &&
               presets.lastError() == PresetLibrary::unreadableFailure;
    }));
    EXPECT_EQ(readFile(presetsFile()), "[]");
}

TEST_F(DamagedHomeFiles, ADamagedPresetsFileIsMovedAsideAndLogged) {
    writeFile(presetsFile(), "[");
    writeFile(presetsFile().string() + ".bad", "earlier");
    PresetLibrary presets{PresetStore(presetsFile())};
    EXPECT_TRUE(presets.user().empty());
    EXPECT_EQ(readFile(presetsFile().string() + ".bad"), "earlier");
    EXPECT_EQ(readFile(presetsFile().string() + ".bad.2"), "[");
    EXPECT_TRUE(logged(*sink_, "presets", "presets file damaged, moved aside to presets.json.bad.2"));
}

}  // namespace
}  // namespace vandrel
