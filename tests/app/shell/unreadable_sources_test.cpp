// The same reasons on every route. A source that can't be read at all (a FIFO, a link to a device,
// a file this user may not read, a file that is gone, an empty file) is named with why, in the same words, on Fix
// files' card, in a batch tool's row and on the bar beside another program's Open dialog; a folder
// named like a photo is said to be no file Fix files can fix. Real files, the real renderer and
// engines; the other program's dialog is its selection as the dialog watcher resolves it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window/workbench_view_model.h"
#include "app/shell/other_apps_route.h"
#include "other_dialogs/dialog_selection.h"
#include "platform/accessibility/fake_accessibility.h"
#include "platform/async/manual_executor.h"
#include "platform/clipboard/recording_clipboard.h"
#include "results/engine_calls.h"
#include "tests/app/shell/fake_panel_window.h"
#include "tests/support/fake_panels.h"
#include "tests/support/file_io.h"
#include "tests/support/temp_folder.h"
#include "tools/tool_batch.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// As root a file's mode keeps nothing from being read. This program gives up root's right to pass
// file modes before any of its threads start (each thread takes its creator's rights), as every
// other user's program is without it, so that a locked file is locked here too.
const bool passesNoFileModes = [] {
    if (::geteuid() != 0) return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    for (const unsigned right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        data[right / 32].effective &= ~(1u << (right % 32));
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}();

struct Source {
    const char* name;
    std::optional<std::string> why;  // none: a folder
};

const Source sources[] = {
    {"pipe.jpg", "it isn't a regular file"},
    {"device.jpg", "it isn't a regular file"},
    {"locked.jpg", "you aren't allowed to read it"},
    {"gone.jpg", "it's no longer there"},
    {"empty.jpg", "it's empty"},
    {"x.jpg", std::nullopt},
};

class UnreadableSources : public ::testing::Test {
protected:
    UnreadableSources() {
        fs::create_directories(in);
        EXPECT_EQ(::mkfifo((in / "pipe.jpg").c_str(), 0600), 0);
        fs::create_symlink("/dev/null", in / "device.jpg");
        testing::writeFile(in / "locked.jpg", "a photo nobody may read");
        fs::permissions(in / "locked.jpg", fs::perms::none);
        fs::create_directories(in / "x.jpg");
        testing::writeFile(in / "empty.jpg", "");
    }

    // Runs the work the models wait for, the clock moving on a little at each look.
    bool waitFor(const std::function<bool()>& holds) {
        return executor.runUntil([&] {
            executor.advance(50ms);
            return holds();
        });
    }

    testing::TempFolder temp;
    const fs::path in = temp / "in";
    ManualExecutor executor;
    std::shared_ptr<PreviewRenderer> renderer = std::make_shared<PreviewRenderer>(makePreviewRenderer(temp / "Ready"));
};

std::string cardSays(const std::string& why) { return "Can't be read: " + why; }

TEST_F(UnreadableSources, FixFilesNamesWhyOrSaysAFolderIsNoFile) {
    ASSERT_TRUE(passesNoFileModes);
    const int opened = ::open((in / "locked.jpg").c_str(), O_RDONLY | O_CLOEXEC);
    if (opened >= 0) ::close(opened);
    ASSERT_LT(opened, 0) << "the locked file can't be read here";
    testing::FakePanels panels;
    RecordingClipboard clipboard;
    WorkbenchViewModel workbench(executor, renderer, nullptr, panels.port(), clipboard);
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        workbench.bar().select({});
        workbench.setNotice(std::nullopt);
        workbench.add({in / source.name});
        if (!source.why) {
            EXPECT_TRUE(workbench.bar().selection().empty());
            EXPECT_EQ(workbench.notice(),
                      "\u201Cx.jpg\u201D is a folder, not a file Vandrel can fix. Add the files "
                      "inside it.");
            continue;
        }
        EXPECT_TRUE(waitFor([&] {
            const auto face = workbench.bar().sourceFace();
            return face && face->meta == cardSays(*source.why);
        })) << (workbench.bar().sourceFace() ? workbench.bar().sourceFace()->meta : "no card");
        const auto result = workbench.bar().resultFace();
        EXPECT_EQ(result ? result->meta : "no card", "Vandrel can't read this file");
    }
}

TEST_F(UnreadableSources, AToolRowNamesWhyAsFixFilesDoes) {
    ASSERT_TRUE(passesNoFileModes);
    ToolBatch batch(executor, ToolJob{CompressSettings{}}, renderer, 300ms);
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        batch.removeAll();
        batch.add({in / source.name});
        if (!source.why) {
            EXPECT_TRUE(batch.rows().empty()) << "a folder is no row";
            continue;
        }
        ASSERT_EQ(batch.rows().size(), 1u);
        EXPECT_TRUE(waitFor([&] { return !batch.isBusy() && batch.rows().front().isSettled(); }));
        EXPECT_EQ(batch.rows().front().statusText(),
                  "Vandrel can't read \u201C" + std::string(source.name) + "\u201D: " + *source.why + ".");
    }

    // A ZIP of a file that can be read and one that can't: the one that can't is named with why,
    // and the other is blamed on it.
    testing::writeFile(in / "notes.txt", "some notes");
    batch.removeAll();
    batch.setJob(ToolJob{ZipSettings{}});
    batch.add({in / "notes.txt", in / "pipe.jpg"});
    ASSERT_TRUE(waitFor([&] { return !batch.isBusy() && batch.combinedFailure(); }));
    const std::string said = "Vandrel can't read \u201Cpipe.jpg\u201D: it isn't a regular file.";
    EXPECT_EQ(batch.combinedFailure(), said);
    ASSERT_EQ(batch.rows().size(), 2u);
    EXPECT_EQ(batch.rows()[0].statusText(), "Not made, because pipe.jpg couldn't be used.");
    EXPECT_EQ(batch.rows()[1].statusText(), said);
}

// The other program's dialog, as the route hears of it.
class SilentWatcher final : public OtherAppsRoute::Watcher {
public:
    explicit SilentWatcher(std::function<void(const OtherAppsRoute::Event&)>& onEvent) : onEvent_(onEvent) {}
    void start() override {}
    void stop() override {}
    void interruptReads() override {}
    void setEnabled(bool) override {}
    void setExclusions(AppExclusions) override {}
    void requestPermission() override {}
    void raiseDialog() override {}
    void handOff(std::filesystem::path, bool, Handoff::StillCurrent, std::function<void(HandoffOutcome)>) override {}

private:
    std::function<void(const OtherAppsRoute::Event&)>& onEvent_;
};

TEST_F(UnreadableSources, TheBarBesideAnotherProgramsDialogNamesWhyAsFixFilesDoes) {
    ASSERT_TRUE(passesNoFileModes);
    ManualExecutor actor;
    BarViewModel bar(executor, renderer, SuggestionDefaults{.removeLocation = true}, 120ms, 1s);
    std::function<void(const OtherAppsRoute::Event&)> onEvent;
    testing::WindowLog window;
    OtherAppsRoute route(OtherAppsRoute::Setup{
        .main = executor,
        .actor = actor,
        .bar = bar,
        .exclusions = AppExclusions::standard(),
        .onPermission = [](bool) {},
        .makeWatcher =
            [&](AppExclusions, std::function<void(const OtherAppsRoute::Event&)> events) {
                onEvent = std::move(events);
                return std::make_shared<SilentWatcher>(onEvent);
            },
        .makeWindow = [&](BarViewModel&, std::function<void()>, std::function<void()>,
                          std::function<void()>) { return std::make_unique<testing::FakeWindow>(window); },
        .isActive = [] { return false; },
        .recentFiles = temp / "recently-used.xbel",
    });
    const auto report = [&](const OtherAppsRoute::Event& event) {
        actor.post([&, event] { onEvent(event); });
        for (int i = 0; i < 10 && (actor.runPending() + executor.runPending()) > 0; ++i) {
        }
    };
    FakeAccessibility desktop;
    FakeAccessibility::Node node;
    node.role = "dialog";
    node.name = "Open";
    report(DialogWatcher::Attached{desktop.element(desktop.add(node)), "zenity", Rect{100, 100, 800, 500}, {}});
    // What the person selects in the dialog, resolved in the folder it shows.
    const auto choose = [&](const std::string& name) {
        const SelectedRow row{std::nullopt, name};
        report(DialogWatcher::Selection{SelectionResolver::resolve({row}, in, std::nullopt, fileSystemLookup)});
    };

    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        if (!source.why) {
            choose(source.name);
            EXPECT_TRUE(bar.selection().empty()) << "a folder the dialog opens is no file for the bar";
            EXPECT_FALSE(bar.notice());
            continue;
        }
        if (fs::path(source.name) == "gone.jpg") {
            // Chosen while it was there, then deleted: the dialog drops its row, the bar follows.
            testing::writeFile(in / source.name, "a photo another program deletes");
            choose(source.name);
            ASSERT_TRUE(waitFor([&] { return bar.sourceFace() && bar.sourceFace()->meta != "Reading\u2026"; }));
            fs::remove(in / source.name);
        } else {
            choose(source.name);
        }
        EXPECT_TRUE(waitFor([&] { return bar.sourceFace() && bar.sourceFace()->meta == cardSays(*source.why); }))
            << (bar.sourceFace() ? bar.sourceFace()->meta : "no card")
            << (bar.notice() ? " notice: " + bar.notice()->title : "");
        const auto result = bar.resultFace();
        EXPECT_EQ(result ? result->meta : "no card", "Vandrel can't read this file");
    }
}

}  // namespace
}  // namespace vandrel
