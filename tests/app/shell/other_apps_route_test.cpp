// The other-apps route: the watcher's events become panel moves and bar input, a confirm hands
// one changed file to the dialog, and the outcome becomes a notice. The watcher and the panel's
// window are recorded fakes; the accessibility actor and the main executor are test executors.

#include "app/shell/other_apps_route.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>

#include "platform/accessibility/fake_accessibility.h"
#include "platform/async/manual_executor.h"
#include "platform/async/thread_pool.h"
#include "platform/log/log.h"
#include "tests/other_dialogs/zenity_fixture.h"
#include "tests/app/shell/fake_panel_window.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/file_io.h"
#include "tests/support/mounts.h"
#include "tests/support/sample_facts.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Calls = std::vector<std::string>;
using Problem = HandoffOutcome::Problem;
using testing::FakeWindow;
using testing::WindowLog;

// The watcher as the route sees it: calls recorded in the order they reach the actor.
struct WatcherLog {
    Calls calls;
    std::function<void(const OtherAppsRoute::Event&)> onEvent;
    std::function<void(HandoffOutcome)> completion;
    Handoff::StillCurrent stillCurrent;
    std::filesystem::path handedOff;
    bool destroyed = false;
};

class FakeWatcher final : public OtherAppsRoute::Watcher {
public:
    explicit FakeWatcher(WatcherLog& log) : log_(log) {}
    ~FakeWatcher() override { log_.destroyed = true; }
    void start() override { log_.calls.push_back("start"); }
    void stop() override { log_.calls.push_back("stop"); }
    void interruptReads() override { log_.calls.push_back("interruptReads"); }
    void setEnabled(bool enabled) override { log_.calls.push_back(enabled ? "enable" : "disable"); }
    void setExclusions(AppExclusions exclusions) override {
        log_.calls.push_back("exclusions " + std::to_string(exclusions.bundleIDs.size()));
    }
    void requestPermission() override { log_.calls.push_back("requestPermission"); }
    void raiseDialog() override { log_.calls.push_back("raiseDialog"); }
    void handOff(std::filesystem::path file, bool mayFocus, Handoff::StillCurrent stillCurrent,
                 std::function<void(HandoffOutcome)> completion) override {
        log_.calls.push_back("handOff " + file.filename().string() + (mayFocus ? " mayFocus" : ""));
        log_.handedOff = file;
        log_.stillCurrent = std::move(stillCurrent);
        log_.completion = std::move(completion);
    }

private:
    WatcherLog& log_;
};

class OtherAppsRouteTest : public ::testing::Test {
protected:
    OtherAppsRouteTest() {
        bar_ = std::make_unique<BarViewModel>(main_, renderer_, SuggestionDefaults{.removeLocation = true}, 120ms, 1s);
        route_ = makeRoute();
        previousSink_ = log::setSink(logSink_);
    }
    ~OtherAppsRouteTest() override {
        route_.reset();
        settle();  // the watcher goes on the actor while its log still exists
        log::setSink(previousSink_);
    }

    std::unique_ptr<OtherAppsRoute> makeRoute() {
        return std::make_unique<OtherAppsRoute>(OtherAppsRoute::Setup{
            .main = main_,
            .actor = actor_,
            .bar = *bar_,
            .exclusions = AppExclusions::standard(),
            .onPermission = [this](bool granted) { permissions_.push_back(granted); },
            .makeWatcher =
                [this](AppExclusions, std::function<void(const OtherAppsRoute::Event&)> onEvent) {
                    watcher_.onEvent = std::move(onEvent);
                    return std::make_shared<FakeWatcher>(watcher_);
                },
            .makeWindow =
                [this](BarViewModel&, std::function<void()> onConfirm, std::function<void()> onClose,
                       std::function<void()> onLeave) {
                    window_.onConfirm = std::move(onConfirm);
                    window_.onClose = std::move(onClose);
                    window_.onLeave = std::move(onLeave);
                    return std::make_unique<FakeWindow>(window_);
                },
            .isActive = [this] { return active_; },
            .recentFiles = recentFiles_,
        });
    }

    // The watcher reports an event on the actor; it reaches the route on the main executor.
    void report(const OtherAppsRoute::Event& event) {
        actor_.post([this, event] { watcher_.onEvent(event); });
        settle();
    }
    void settle() {
        for (int i = 0; i < 10 && (actor_.runPending() + main_.runPending()) > 0; ++i) {
        }
    }
    // No discard the renderer was asked for touched the folder of the copy left in the dialog.
    void expectKept(const std::filesystem::path& left) {
        for (const std::string& entry : renderer_->entries("discard")) {
            EXPECT_EQ(entry.find(" " + left.parent_path().filename().string() + "/"), std::string::npos)
                << "the copy left in the dialog was deleted: " << entry;
        }
    }
    // A discard the renderer was asked for deleted the folder of that copy.
    bool discarded(const std::filesystem::path& copy) {
        const std::vector<std::string> entries = renderer_->entries("discard");
        return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
            return entry.find(" " + copy.parent_path().filename().string() + "/") != std::string::npos;
        });
    }
    // Moves the clock on a poll at a time: at each look the route takes at the recent files, what it
    // reads and writes there on the pool answers before the clock moves on.
    void passPolls(Duration by) {
        for (Duration passed{}; passed < by; passed += OtherAppsRoute::recentFilesPoll) {
            main_.advance(std::min(OtherAppsRoute::recentFilesPoll, by - passed));
            ThreadPool::shared().waitUntilIdle();
            settle();
        }
    }
    AXElement dialog(const std::string& name) {
        FakeAccessibility::Node node;
        node.role = "dialog";
        node.name = name;
        return desktop_.element(desktop_.add(node));
    }
    void attach(const AXElement& element, Rect frame = Rect{100, 100, 800, 500}) {
        report(DialogWatcher::Attached{element, "zenity", frame, {}});
    }
    std::filesystem::path photo(const std::string& name, bool hasLocation) {
        const std::filesystem::path path = folder_.path() / name;
        testing::touch(path);
        renderer_->factsOf[path] = testing::pictureFacts(FileFormat::jpeg, 200'000, 640, 480, hasLocation);
        return path;
    }
    void select(std::vector<std::filesystem::path> files) {
        report(DialogWatcher::Selection{DialogSelection::withFiles(std::move(files))});
        main_.advance(2s);
        settle();
    }
    // Confirms through the panel's button and answers the watcher's hand-off with `outcome`.
    void confirmWith(std::optional<HandoffOutcome> outcome) {
        window_.onConfirm();
        settle();
        if (outcome && watcher_.completion) {
            auto completion = std::exchange(watcher_.completion, {});
            actor_.post([completion, o = *outcome] { completion(o); });
            settle();
        }
    }
    // Hands `original` over through the panel, the dialog opening it: the copy it got.
    std::filesystem::path handOverOpened(const std::filesystem::path& original) {
        select({original});
        window_.onConfirm();
        settle();
        const std::filesystem::path copy = watcher_.handedOff;
        confirmWith(HandoffOutcome::opened());
        return copy;
    }
    // Confirms through the panel's button: nothing reaches the dialog, and the bar says why.
    void confirmRefusedWith(const std::string& title, const std::string& detail) {
        window_.onConfirm();
        settle();
        EXPECT_EQ(takeWatcherCalls(), Calls{}) << "nothing reaches the dialog";
        ASSERT_EQ(noticeTitle(), title);
        EXPECT_EQ(bar_->notice()->detail, detail);
        EXPECT_FALSE(bar_->isHandingOff());
    }
    Calls takeWatcherCalls() { return std::exchange(watcher_.calls, {}); }
    void refuseAChangedFileDuringTheHandOff(bool takenOut);
    Calls takeWindowCalls() { return std::exchange(window_.calls, {}); }
    std::optional<std::string> noticeTitle() const {
        return bar_->notice() ? std::optional(bar_->notice()->title) : std::nullopt;
    }

    ManualExecutor main_;
    ManualExecutor actor_;
    testing::TmpFolder folder_;
    std::filesystem::path recentFiles_ = folder_.path() / "recently-used.xbel";
    FakeAccessibility desktop_;
    std::shared_ptr<testing::FakeRenderer> renderer_ = std::make_shared<testing::FakeRenderer>();
    std::unique_ptr<BarViewModel> bar_;
    WatcherLog watcher_;
    WindowLog window_;
    bool active_ = false;
    std::vector<bool> permissions_;
    std::unique_ptr<OtherAppsRoute> route_;
    std::shared_ptr<log::CapturingSink> logSink_ = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previousSink_;
};

TEST_F(OtherAppsRouteTest, WatcherOperationsReachTheActorInOrderWithoutWaiting) {
    route_->start();
    route_->setEnabled(false);
    route_->setExclusions(AppExclusions::standard().adding({"gimp"}));
    route_->requestPermission();
    EXPECT_TRUE(watcher_.calls.empty()) << "nothing runs before the actor does";
    route_->stop();
    EXPECT_EQ(takeWatcherCalls(), Calls{"interruptReads"}) << "a stop ends the reads under way at once";
    actor_.runPending();
    EXPECT_EQ(takeWatcherCalls(),
              (Calls{"start", "disable", "exclusions " + std::to_string(AppExclusions::standard().bundleIDs.size() + 1),
                     "requestPermission", "stop"}));
}

TEST_F(OtherAppsRouteTest, PermissionReportsGoToTheAccessRecord) {
    report(DialogWatcher::Permission{false});
    report(DialogWatcher::Permission{true});
    EXPECT_EQ(permissions_, (std::vector<bool>{false, true}));
}

TEST_F(OtherAppsRouteTest, AttachBeginsTheBarForTheAppAndShowsThePanelBelowTheDialog) {
    attach(dialog("Open"), Rect{100, 100, 800, 500});
    EXPECT_EQ(bar_->destination(), Destination::app("zenity"));
    EXPECT_EQ(bar_->rules(), UploadRules::noRules());
    EXPECT_EQ(takeWindowCalls(), (Calls{"opacity 1", "card 800", "move 100,606", "front"}));
    EXPECT_TRUE(window_.visible);
}

TEST_F(OtherAppsRouteTest, TheSameDialogAgainKeepsTheBarAndHonoursTheClose) {
    const AXElement open = dialog("Open");
    attach(open);
    const std::filesystem::path a = photo("a.jpg", false);
    select({a});

    report(DialogWatcher::Detached{true});
    EXPECT_FALSE(window_.visible);
    attach(open, Rect{40, 30, 800, 500});
    EXPECT_TRUE(window_.visible) << "shown again at the new frame";
    EXPECT_EQ(window_.x, 40);
    EXPECT_EQ(bar_->selection(), std::vector<std::filesystem::path>{a}) << "the bar was not begun again";

    window_.onClose();
    EXPECT_FALSE(window_.visible);
    EXPECT_TRUE(route_->isClosedForDialog());
    takeWindowCalls();
    attach(open);
    EXPECT_EQ(takeWindowCalls(), Calls{}) << "closed for this dialog";
    EXPECT_EQ(bar_->selection(), std::vector<std::filesystem::path>{a});
    const std::filesystem::path b = photo("b.jpg", false);
    select({b});
    EXPECT_EQ(bar_->selection(), std::vector<std::filesystem::path>{b}) << "a hidden bar still follows the selection";

    attach(dialog("Open another"));
    EXPECT_TRUE(window_.visible) << "another dialog shows its own bar";
    EXPECT_FALSE(route_->isClosedForDialog());
    EXPECT_TRUE(bar_->selection().empty()) << "begun afresh";
}

// A program that told its name only after its dialog was attached is named in the bar's header
// then, with the chosen file and the work kept.
TEST_F(OtherAppsRouteTest, ALateNameRenamesTheBarsDestinationAndKeepsItsFile) {
    report(DialogWatcher::Attached{dialog("Open"), "this app", Rect{100, 100, 800, 500}, {}});
    EXPECT_EQ(bar_->headerText(), "Opening in this app");
    const std::filesystem::path a = photo("a.jpg", false);
    select({a});

    report(DialogWatcher::Named{"zenity"});
    EXPECT_EQ(bar_->destination(), Destination::app("zenity"));
    EXPECT_EQ(bar_->headerText(), "Opening in zenity");
    EXPECT_EQ(bar_->selection(), std::vector<std::filesystem::path>{a});

    report(DialogWatcher::Detached{false});
    report(DialogWatcher::Named{"gedit"});
    EXPECT_EQ(bar_->destination(), Destination::app("zenity")) << "no dialog, nothing to rename";
}

TEST_F(OtherAppsRouteTest, SelectionsFeedTheBar) {
    attach(dialog("Open"));
    const std::filesystem::path a = photo("a.jpg", false);
    select({a});
    EXPECT_EQ(bar_->selection(), std::vector<std::filesystem::path>{a});

    report(DialogWatcher::Selection{DialogSelection::unreadable()});
    EXPECT_TRUE(bar_->selection().empty());
    EXPECT_EQ(noticeTitle(), "Vandrel can't read this selection");
    EXPECT_EQ(bar_->notice()->symbol, "questionmark.circle");

    // Thousands chosen at once, told over several passes: the bar says it reads them, not that it
    // can't.
    select({a});
    report(DialogWatcher::Selection{DialogSelection::reading()});
    EXPECT_TRUE(bar_->selection().empty());
    EXPECT_EQ(noticeTitle(), "Reading the selection…");
    EXPECT_EQ(bar_->notice()->detail, "Vandrel shows what it can fix once it has read every file.");
    EXPECT_EQ(bar_->notice()->symbol, "hourglass");

    select({a});
    report(DialogWatcher::Selection{DialogSelection::none()});
    EXPECT_TRUE(bar_->selection().empty());
}

// Several photos chosen in a dialog, which Vandrel hands one file: the bar says so aloud, beside the
// dialog, with the merge and the ZIP it offers, once; a hidden bar says nothing. Rows chosen together
// show that the dialog lets several files be chosen (GTK's list does not say so of itself): the bar
// says that Vandrel hands it one, not that it takes one.
TEST_F(OtherAppsRouteTest, SeveralFilesChosenAreSaidToBeMoreThanTheDialogTakes) {
    attach(dialog("Open"));
    const std::filesystem::path a = photo("a.jpg", true);
    const std::filesystem::path b = photo("b.jpg", true);
    select({a, b});
    EXPECT_EQ(bar_->destination(), Destination::app("zenity", true));
    EXPECT_TRUE(bar_->refusesSeveralFiles());
    EXPECT_FALSE(bar_->canConfirm());
    EXPECT_EQ(window_.spoken, (std::vector<std::string>{"Vandrel can hand one file to zenity. Switch on Merge into "
                                                        "PDF or Make one ZIP, or pick one file."}));

    window_.spoken.clear();
    route_->closeForDialog();
    select({a});
    select({a, b});
    EXPECT_EQ(window_.spoken, std::vector<std::string>{});
}

// A dialog whose list says it lets several files be chosen, at its attach or once its list shows, is
// one Vandrel hands one file, and so it stays once its program has told its name; the next dialog is
// known afresh.
TEST_F(OtherAppsRouteTest, ADialogWhoseListTakesSeveralFilesIsOneVandrelHandsOneFile) {
    report(DialogWatcher::Attached{dialog("Open"), "this app", Rect{100, 100, 800, 500}, {}, true});
    EXPECT_EQ(bar_->destination(), Destination::app("this app", true));
    report(DialogWatcher::Named{"zenity"});
    EXPECT_EQ(bar_->destination(), Destination::app("zenity", true));

    attach(dialog("Open another"));
    EXPECT_EQ(bar_->destination(), Destination::app("zenity"));
    report(DialogWatcher::Listed{true});
    EXPECT_EQ(bar_->destination(), Destination::app("zenity", true));
    const std::filesystem::path a = photo("a.jpg", true);
    select({a});
    report(DialogWatcher::Named{"zenity"});
    EXPECT_EQ(bar_->destination(), Destination::app("zenity", true));
    EXPECT_EQ(bar_->selection(), std::vector<std::filesystem::path>{a}) << "the bar was not begun again";
}

TEST_F(OtherAppsRouteTest, HandOffOutcomesBecomeNotices) {
    struct Case {
        const char* what;
        HandoffOutcome outcome;
        std::optional<std::string> notice;
        std::optional<std::string> symbol;
        bool handedOver;
        bool resultKept;
    };
    const Case cases[] = {
        {"opened", HandoffOutcome::opened(), std::nullopt, std::nullopt, false, false},
        {"open disabled", HandoffOutcome::leftForUser(Problem::openButtonDisabled),
         "This app won't take that file type", "exclamationmark.circle", true, true},
        {"no location field", HandoffOutcome::leftForUser(Problem::noLocationField), "Check the file in the dialog",
         "cursorarrow.click", true, true},
        {"not confirmed", HandoffOutcome::leftForUser(Problem::notConfirmed), "Check the file in the dialog",
         "cursorarrow.click", true, true},
        {"not focused", HandoffOutcome::notDelivered(Problem::dialogNotFocused), "Couldn't hand the file over",
         "exclamationmark.circle", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        attach(dialog(c.what));
        select({photo("located.jpg", true)});
        ASSERT_TRUE(bar_->hasReadyResult());
        logSink_->clear();
        active_ = true;
        window_.onConfirm();
        settle();
        EXPECT_TRUE(bar_->isHandingOff());
        EXPECT_TRUE(route_->isHandingOff());
        const Calls calls = takeWatcherCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_TRUE(calls[0].starts_with("handOff ")) << calls[0];
        EXPECT_TRUE(calls[0].ends_with(" mayFocus")) << "Vandrel was active at the confirm";
        confirmWith(c.outcome);
        EXPECT_FALSE(bar_->isHandingOff());
        EXPECT_FALSE(route_->isHandingOff());
        EXPECT_EQ(noticeTitle(), c.notice);
        if (c.symbol) {
            EXPECT_EQ(bar_->notice()->symbol, *c.symbol);
        }
        EXPECT_EQ(route_->handedOver().has_value(), c.handedOver);
        EXPECT_EQ(bar_->hasReadyResult(), c.resultKept);
        EXPECT_TRUE(logSink_->contains("macapp", log::Level::info, "handoff " + describe(c.outcome)))
            << describe(c.outcome);
        report(DialogWatcher::Detached{false});
        EXPECT_FALSE(route_->handedOver());
        EXPECT_EQ(bar_->hasReadyResult(), c.resultKept && !c.handedOver)
            << "a forgotten dialog takes a handed-over result with it, and only that";
    }
}

// The desktop's recent files as a GTK dialog's program leaves them after it opened `file`.
std::string recentListOf(const std::filesystem::path& file) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<xbel version=\"1.0\"\n"
           "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
           "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
           "  <bookmark href=\"file://" +
           file.string() +
           "\" added=\"2026-12-16T04:35:40Z\" modified=\"2026-12-16T04:35:40Z\" "
           "visited=\"2026-12-16T04:35:40Z\">\n"
           "    <info><metadata owner=\"http://freedesktop.org\"><bookmark:applications>\n"
           "      <bookmark:application name=\"zenity\" exec=\"&apos;zenity %u&apos;\" "
           "modified=\"2026-12-16T04:35:40Z\" count=\"1\"/>\n"
           "    </bookmark:applications></metadata></info>\n"
           "  </bookmark>\n"
           "</xbel>\n";
}

void listAsRecent(const std::filesystem::path& list, const std::filesystem::path& file) {
    std::ofstream(list) << recentListOf(file);
}

// The opened copy lies in the hidden ready folder; the dialog's program lists it among the recent
// files a moment later, and the person's original takes its place there.
TEST_F(OtherAppsRouteTest, AnOpenedCopyGivesItsPlaceInTheRecentFilesToTheOriginal) {
    attach(dialog("Open"));
    const std::filesystem::path original = photo("located.jpg", true);
    const std::filesystem::path copy = handOverOpened(original);
    ASSERT_FALSE(copy.empty());
    passPolls(600ms);
    listAsRecent(recentFiles_, copy);
    passPolls(OtherAppsRoute::recentFilesPoll);
    EXPECT_FALSE(RecentFiles::holds(recentFiles_, copy));
    EXPECT_TRUE(RecentFiles::holds(recentFiles_, original));

    // As its main loop ends, a GTK program writes the list it holds in memory once more, replacing
    // the file; it had not read ours yet, so the copy comes back. The original takes its place again.
    passPolls(OtherAppsRoute::recentFilesWait - OtherAppsRoute::recentFilesPoll);
    const std::filesystem::path written = recentFiles_.string() + ".new";
    listAsRecent(written, copy);
    std::filesystem::rename(written, recentFiles_);
    passPolls(OtherAppsRoute::recentFilesPoll);
    EXPECT_FALSE(RecentFiles::holds(recentFiles_, copy)) << "the copy written back from the program's memory";
    EXPECT_TRUE(RecentFiles::holds(recentFiles_, original));

    // The program's writing can land between the route's writing and its next look at the list,
    // in the same size and clock tick. The route reads what it wrote once more before it trusts the
    // list's version: here the program's list replaces ours in place, with our version.
    const std::optional<RecentFiles::Version> ours = RecentFiles::versionOf(recentFiles_);
    ASSERT_TRUE(ours);
    std::string rewritten = recentListOf(copy);
    ASSERT_LE(rewritten.size(), std::size_t(ours->size));
    rewritten.resize(std::size_t(ours->size), ' ');
    std::ofstream(recentFiles_, std::ios::in | std::ios::out | std::ios::trunc) << rewritten;
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                               {.tv_sec = ours->modifiedNanoseconds / 1'000'000'000,
                                .tv_nsec = ours->modifiedNanoseconds % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, recentFiles_.c_str(), times, 0), 0);
    ASSERT_EQ(RecentFiles::versionOf(recentFiles_), ours);
    passPolls(OtherAppsRoute::recentFilesPoll);
    EXPECT_FALSE(RecentFiles::holds(recentFiles_, copy)) << "the program's writing taken for the route's";
    EXPECT_TRUE(RecentFiles::holds(recentFiles_, original));

    // A copy left for the person to confirm in the dialog, or one never listed, leaves the list be.
    std::filesystem::remove(recentFiles_);
    select({photo("other.jpg", true)});
    window_.onConfirm();
    settle();
    const std::filesystem::path left = watcher_.handedOff;
    listAsRecent(recentFiles_, left);
    confirmWith(HandoffOutcome::leftForUser(Problem::notConfirmed));
    passPolls(OtherAppsRoute::recentFilesWait + 1s);
    EXPECT_TRUE(RecentFiles::holds(recentFiles_, left));
}

// An editor lists the document it opened once it has loaded it, a minute or an hour later, and
// again from memory as it ends: while the program that got the copy runs, and for the wait after
// it ended, the original takes the copy's place each time; after that the list is left be.
TEST_F(OtherAppsRouteTest, TheCopyNeverStaysInTheRecentFilesWhileItsProgramRuns) {
    const char* argv[] = {"/bin/sleep", "600", nullptr};
    pid_t program = 0;
    ASSERT_EQ(::posix_spawn(&program, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    const auto endProgram = [&] {
        if (program <= 0) return;
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        program = 0;
    };
    const std::shared_ptr<void> ending(nullptr, [&](void*) { endProgram(); });
    FakeAccessibility::Node node;
    node.role = "dialog";
    node.name = "Open";
    node.pid = program;
    attach(desktop_.element(desktop_.add(node)));
    const std::filesystem::path original = photo("located.jpg", true);
    const std::filesystem::path copy = handOverOpened(original);
    ASSERT_FALSE(copy.empty());

    const auto writesTheCopyAfter = [&](Duration late) {
        passPolls(late);
        const std::filesystem::path written = recentFiles_.string() + ".new";
        listAsRecent(written, copy);
        std::filesystem::rename(written, recentFiles_);
        passPolls(OtherAppsRoute::recentFilesIdlePoll);
        return !RecentFiles::holds(recentFiles_, copy) && RecentFiles::holds(recentFiles_, original);
    };
    EXPECT_TRUE(writesTheCopyAfter(600ms));
    EXPECT_TRUE(writesTheCopyAfter(OtherAppsRoute::recentFilesWait + 10s)) << "listed late";
    EXPECT_TRUE(writesTheCopyAfter(2min)) << "listed again much later";
    endProgram();
    EXPECT_TRUE(writesTheCopyAfter(0s)) << "listed from memory as the program ends";
    EXPECT_FALSE(writesTheCopyAfter(OtherAppsRoute::recentFilesWait + 2s)) << "the watch ends after the wait";
}

// A home on a file system that can't exchange two files (a network or FUSE home): the list can't
// be written without the risk of replacing another program's writing, so it is left as the program
// wrote it, and the log says so once, not at every hand-off.
TEST_F(OtherAppsRouteTest, RecentFilesThatCannotBeWrittenSafelyAreLeftAsTheyAreAndSaidOnce) {
    const std::filesystem::path home = folder_.path() / "home";
    const std::filesystem::path mounted = folder_.path() / "mounted";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(mounted);
    testing::TestMount mount = testing::TestMount::fuse(home, mounted);
    if (!mount.mounted()) GTEST_SKIP() << mount.failure();
    route_.reset();
    settle();
    recentFiles_ = mounted / "recently-used.xbel";
    route_ = makeRoute();

    attach(dialog("Open"));
    for (const char* name : {"first.jpg", "second.jpg"}) {
        const std::filesystem::path original = photo(name, true);
        const std::filesystem::path copy = handOverOpened(original);
        ASSERT_FALSE(copy.empty()) << name;
        passPolls(600ms);
        listAsRecent(recentFiles_, copy);
        const std::string listed = testing::readFile(recentFiles_);
        passPolls(OtherAppsRoute::recentFilesPoll);
        EXPECT_EQ(testing::readFile(recentFiles_), listed) << name;
        EXPECT_FALSE(RecentFiles::holds(recentFiles_, original)) << name;
    }
    const std::vector<log::Record> records = logSink_->records();
    const auto said = std::count_if(records.begin(), records.end(), [](const log::Record& record) {
        return record.message.starts_with("recent files left as they are");
    });
    EXPECT_EQ(said, 1);
    route_.reset();
    settle();
}

// The dialog reporting back the copy left in it is not new input; anything else it reports is, also
// nothing selected: the person deselected, or went to another folder.
TEST_F(OtherAppsRouteTest, TheHandedOverFileReportedBackIsNotNewInput) {
    attach(dialog("Open"));
    select({photo("located.jpg", true)});
    window_.onConfirm();
    settle();
    confirmWith(HandoffOutcome::leftForUser(Problem::notConfirmed));
    ASSERT_TRUE(route_->handedOver());
    const std::filesystem::path handed = *route_->handedOver();
    const std::vector<std::filesystem::path> before = bar_->selection();

    report(DialogWatcher::Selection{DialogSelection::withFiles({handed})});
    EXPECT_EQ(bar_->selection(), before) << "ignored";
    EXPECT_TRUE(bar_->hasReadyResult());

    const std::filesystem::path other = photo("other.jpg", false);
    report(DialogWatcher::Selection{DialogSelection::withFiles({handed, other})});
    EXPECT_EQ(bar_->selection(), (std::vector<std::filesystem::path>{handed, other})) << "taken";

    report(DialogWatcher::Selection{DialogSelection::withFiles({handed})});
    report(DialogWatcher::Selection{DialogSelection::none()});
    EXPECT_TRUE(bar_->selection().empty()) << "nothing selected after a hand-off that did not open";
}

TEST_F(OtherAppsRouteTest, OnlyOneChangedFileIsHandedOver) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, bool>> photos;  // name, has a location to remove
    };
    const Case cases[] = {
        {"nothing selected", {}},
        {"the original unchanged", {{"plain.jpg", false}}},
        {"two ready files", {{"one.jpg", true}, {"two.jpg", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        attach(dialog(c.what));
        std::vector<std::filesystem::path> files;
        for (const auto& [name, located] : c.photos) files.push_back(photo(name, located));
        if (!files.empty()) select(files);
        confirmRefusedWith("Couldn't hand the file over",
                           "The dialog is unchanged. Try again, or choose a file as usual.");
        EXPECT_FALSE(logSink_->contains("macapp", log::Level::info, "handoff opened"));
    }
}

TEST_F(OtherAppsRouteTest, ConfirmWaitsForTheRenderAndRunsOneHandOffAtATime) {
    attach(dialog("Open"));
    report(DialogWatcher::Selection{DialogSelection::withFiles({photo("located.jpg", true)})});
    for (int i = 0; i < 100 && !bar_->canConfirm(); ++i) {
        ThreadPool::shared().waitUntilIdle();
        main_.advance(1ms);
        settle();
    }
    ASSERT_TRUE(bar_->canConfirm()) << "the file read, its render waits";
    ASSERT_FALSE(bar_->hasReadyResult());
    window_.onConfirm();
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{}) << "the render is still running";
    window_.onConfirm();
    main_.advance(2s);
    settle();
    const Calls calls = takeWatcherCalls();
    ASSERT_EQ(calls.size(), 1u) << "the second confirm was ignored";
    EXPECT_EQ(calls[0], "handOff located.jpg") << "Vandrel was not active";

    active_ = true;
    route_->moreActionsClosed(BarViewModel::MoreActionsClosing::otherwise);
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{}) << "no raising while a hand-off runs";
    confirmWith(HandoffOutcome::opened());
    EXPECT_EQ(renderer_->renders, 1);
}

// Apply & Use pressed while offered, its click arriving once the bar has moved on (the photo changed
// and is read again): nothing reaches the dialog, and the bar and the log say so.
TEST_F(OtherAppsRouteTest, APressTheBarNoLongerOffersIsRefusedWithItsNotice) {
    attach(dialog("Open"));
    const std::filesystem::path original = photo("beach.jpg", true);
    select({original});
    ASSERT_TRUE(bar_->canConfirm());
    testing::writeFile(original, "another program's version");
    bar_->checkAgain({original});
    ASSERT_FALSE(bar_->canConfirm());
    confirmRefusedWith("Couldn't hand the file over", "The dialog is unchanged. Try again, or choose a file as usual.");
    EXPECT_TRUE(logSink_->contains("macapp", log::Level::defaultLevel, "handoff refused: the bar no longer offers it"));
    EXPECT_TRUE(bar_->isNoticeBesideCard()) << "beside the photo as it is read again";
    main_.advance(2s);
    settle();
    EXPECT_TRUE(bar_->canConfirm());
    window_.onConfirm();
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{"handOff beach.jpg"});
    confirmWith(HandoffOutcome::opened());
}

// The photo changed on disk after the bar checked it, before the bar noticed: Apply & Use hands
// nothing over, the bar checks it again and says so, and the next confirm hands over what was made
// from the version the bar shows now.
TEST_F(OtherAppsRouteTest, AFileChangedAfterTheBarCheckedItIsNeverHandedOverAsItWas) {
    attach(dialog("Open"));
    const std::filesystem::path original = photo("beach.jpg", false);
    select({original});
    ASSERT_FALSE(bar_->canConfirm()) << "fine as it is";

    // Another program gives it a location; nothing watches here, so the bar has not seen it.
    testing::writeFile(original, "the version with a location");
    renderer_->factsOf[original] = testing::pictureFacts(FileFormat::jpeg, 197'000, 640, 480, true);
    bar_->select({original});  // the dialog's own report of the same file, as the person clicks it again
    main_.advance(2s);
    settle();
    ASSERT_TRUE(bar_->hasReadyResult()) << "chosen again, the file is read as it is now";

    // Changed once more between the bar's check and the confirm.
    testing::writeFile(original, "a third version, longer than the others");
    renderer_->factsOf[original] = testing::pictureFacts(FileFormat::jpeg, 310'000, 1024, 768, true);
    const std::size_t reads = renderer_->entries("facts").size();
    window_.spoken.clear();
    confirmRefusedWith("The file changed after Vandrel checked it",
                       "Nothing was handed over. Look at what the bar shows now, then try again.");
    EXPECT_TRUE(logSink_->contains("macapp", log::Level::defaultLevel,
                                   "handoff refused: the chosen file changed after it was checked"));
    // The notice sits beside the card, which shows the file as it is now once it is checked again;
    // until then nothing is offered that the person has not seen.
    EXPECT_TRUE(bar_->isNoticeBesideCard());
    EXPECT_FALSE(bar_->canConfirm()) << "a confirm offered before the new check shows";
    main_.advance(2s);
    settle();
    EXPECT_EQ(renderer_->entries("facts").size(), reads + 1) << "checked again";
    EXPECT_EQ(bar_->facts().at(original).stamp, regularFileStamp(original));
    ASSERT_TRUE(bar_->sourceFace());
    EXPECT_NE(bar_->sourceFace()->meta.find("1024\u00D7768"), std::string::npos) << bar_->sourceFace()->meta;
    EXPECT_TRUE(bar_->hasReadyResult());
    EXPECT_TRUE(bar_->isNoticeBesideCard()) << "the notice went as the new check showed, unseen";
    EXPECT_TRUE(bar_->canConfirm());
    // Heard beside the dialog, which has the keyboard: the refusal, then what the new check found.
    EXPECT_EQ(window_.spoken,
              (std::vector<std::string>{
                  "The file changed after Vandrel checked it. Nothing was handed over. Look at what the bar shows "
                  "now, then try again.",
                  "Checked again: beach.jpg, JPG · 1 KB · 1024×768 · no location. Ready to use."}));

    window_.onConfirm();
    settle();
    EXPECT_FALSE(bar_->notice()) << "the person acted on it";
    EXPECT_EQ(takeWatcherCalls(), Calls{"handOff beach.jpg"});
    confirmWith(HandoffOutcome::opened());
}

// While the copy goes into the dialog the file changes again: the last look before Open finds it,
// so Open is not pressed and the bar says so beside the card, which then shows the file as it is
// now. The copy never went out: it is not kept, whether its path could be taken out of the dialog
// again or not; the next confirm hands over a copy of the version shown.
TEST_F(OtherAppsRouteTest, AFileChangedDuringTheHandOffIsRefusedBeforeOpenAndCheckedAgain) {
    for (const bool takenOut : {true, false}) {
        SCOPED_TRACE(takenOut ? "its path taken out of the dialog" : "its path left in the dialog");
        refuseAChangedFileDuringTheHandOff(takenOut);
    }
}

void OtherAppsRouteTest::refuseAChangedFileDuringTheHandOff(bool takenOut) {
    FolderWatcher watcher;
    renderer_->folders = &watcher;
    logSink_->clear();
    attach(dialog(takenOut ? "Open" : "Open again"));
    const std::filesystem::path original = photo("beach.jpg", true);
    select({original});
    ASSERT_TRUE(bar_->hasReadyResult());
    window_.onConfirm();
    settle();
    ASSERT_EQ(takeWatcherCalls(), Calls{"handOff beach.jpg"});
    const std::filesystem::path left = watcher_.handedOff;
    ASSERT_TRUE(watcher_.stillCurrent);
    EXPECT_TRUE(watcher_.stillCurrent()) << "nothing changed yet";

    testing::writeFile(original, "another program's version");
    renderer_->factsOf[original] = testing::pictureFacts(FileFormat::jpeg, 310'000, 1024, 768, true);
    EXPECT_FALSE(watcher_.stillCurrent()) << "the last look misses the change";
    // The dialog reports the same file again while the hand-off runs: the bar stays on what it hands.
    bar_->select({original});
    EXPECT_TRUE(bar_->hasReadyResult()) << "the bar moved on under the hand-off";
    const std::size_t reads = renderer_->entries("facts").size();

    confirmWith(takenOut ? HandoffOutcome::notDelivered(Problem::fileChanged)
                         : HandoffOutcome::leftForUser(Problem::fileChanged));
    EXPECT_EQ(noticeTitle(), "The file changed after Vandrel checked it");
    EXPECT_TRUE(bar_->isNoticeBesideCard());
    EXPECT_EQ(route_->handedOver().has_value(), !takenOut);
    // Taken out, the dialog shows the person's own choice again; left, the watcher tells the copy
    // whose path is in its location field.
    report(DialogWatcher::Selection{DialogSelection::withFiles({takenOut ? original : left})});
    EXPECT_EQ(bar_->selection(), std::vector<std::filesystem::path>{original}) << "the bar let go of the file";
    EXPECT_TRUE(logSink_->contains("macapp", log::Level::defaultLevel,
                                   "handoff refused: the chosen file changed during the hand-off"));
    ASSERT_TRUE(main_.runUntil(
        [&] {
            main_.advance(50ms);
            settle();
            return bar_->hasReadyResult();
        },
        30s))
        << "the new check never showed";
    EXPECT_TRUE(bar_->isNoticeBesideCard()) << "the notice stays beside what the check found";
    EXPECT_GT(renderer_->entries("facts").size(), reads) << "checked again";
    EXPECT_NE(bar_->sourceFace()->meta.find("1024\u00D7768"), std::string::npos) << bar_->sourceFace()->meta;
    EXPECT_TRUE(discarded(left)) << "the copy of the version gone was kept";

    window_.onConfirm();
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{"handOff beach.jpg"});
    EXPECT_NE(watcher_.handedOff, left) << "a copy of the version shown";
    confirmWith(HandoffOutcome::opened());
    report(DialogWatcher::Detached{false});  // the watch ends before its watcher
    renderer_->folders = nullptr;
}

// "Check the file in the dialog": the copy is left selected there for the person to open. Another
// program then changes the original: the bar checks it again and lets go of its results, but the
// copy in the dialog stays on disk.
TEST_F(OtherAppsRouteTest, ACopyLeftInTheDialogOutlivesACheckAfterItsFileChanged) {
    FolderWatcher watcher;
    renderer_->folders = &watcher;
    attach(dialog("Open"));
    const std::filesystem::path original = photo("beach.jpg", true);
    select({original});
    window_.onConfirm();
    settle();
    const std::filesystem::path left = watcher_.handedOff;
    confirmWith(HandoffOutcome::leftForUser(Problem::notConfirmed));
    ASSERT_EQ(route_->handedOver(), left);

    const std::size_t reads = renderer_->entries("facts").size();
    testing::writeFile(original, "a photo manager wrote a tag");
    ASSERT_TRUE(main_.runUntil(
        [&] {
            main_.advance(50ms);
            settle();
            return renderer_->entries("facts").size() > reads && bar_->hasReadyResult();
        },
        30s))
        << "the change was never checked";
    expectKept(left);
    report(DialogWatcher::Detached{false});  // the watch ends before its watcher
    renderer_->folders = nullptr;
}

// The dialog closed: the files it showed are no longer watched.
TEST_F(OtherAppsRouteTest, AClosedDialogEndsTheWatchOfItsFiles) {
    FolderWatcher watcher;
    renderer_->folders = &watcher;
    attach(dialog("Open"));
    select({photo("beach.jpg", false)});
    EXPECT_EQ(watcher.folderCount(), 1u);
    report(DialogWatcher::Detached{true});
    EXPECT_EQ(watcher.folderCount(), 1u) << "the dialog is still open behind another window";
    report(DialogWatcher::Detached{false});
    EXPECT_EQ(watcher.folderCount(), 0u);
    renderer_->folders = nullptr;
}

TEST_F(OtherAppsRouteTest, LeavingTheBarByTheKeyboardRaisesTheDialog) {
    attach(dialog("Open"));
    window_.onLeave();
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{"raiseDialog"});

    // Once the dialog is gone there is nothing to go back to.
    report(DialogWatcher::Detached{false});
    window_.onLeave();
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{});
}

TEST_F(OtherAppsRouteTest, ClosingMoreActionsRaisesTheDialogBeforeTheHandOff) {
    attach(dialog("Open"));
    select({photo("located.jpg", true)});
    active_ = true;
    bar_->setIsShowingMore(true);
    window_.onConfirm();
    settle();
    const Calls calls = takeWatcherCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "raiseDialog");
    EXPECT_TRUE(calls[1].starts_with("handOff ")) << calls[1];

    confirmWith(HandoffOutcome::opened());
    active_ = false;
    bar_->setIsShowingMore(true);
    bar_->setIsShowingMore(false);
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{}) << "Vandrel is not active";
}

// Escape closes the innermost thing only: the panel, and the keyboard stays in the bar; a click
// elsewhere still sends the person back to the dialog.
TEST_F(OtherAppsRouteTest, EscapeClosesMoreActionsAloneAndLeavesTheKeyboardInTheBar) {
    attach(dialog("Open"));
    active_ = true;
    bar_->setIsShowingMore(true);
    bar_->closeMoreActionsByEscape();
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{});
    EXPECT_FALSE(bar_->isShowingMore());

    bar_->setIsShowingMore(true);
    bar_->setIsShowingMore(false);
    settle();
    EXPECT_EQ(takeWatcherCalls(), Calls{"raiseDialog"});
}

TEST_F(OtherAppsRouteTest, MovesFollowAndDetachHides) {
    attach(dialog("Open"), Rect{100, 100, 800, 500});
    takeWindowCalls();
    report(DialogWatcher::Moved{Rect{150, 100, 800, 500}, {}});
    EXPECT_EQ(takeWindowCalls(), (Calls{"fade 0 80", "move 150,606"}));
    main_.advance(120ms);
    EXPECT_EQ(takeWindowCalls(), (Calls{"fade 1 150"}));
    report(DialogWatcher::Detached{false});
    EXPECT_EQ(takeWindowCalls(), (Calls{"out"}));
    EXPECT_FALSE(route_->dialog());
}

TEST_F(OtherAppsRouteTest, NothingReachesAGoneRouteAndTheWatcherGoesOnItsActor) {
    route_->start();
    actor_.runPending();
    auto onEvent = watcher_.onEvent;
    route_.reset();
    EXPECT_FALSE(watcher_.destroyed) << "not on the main executor";
    actor_.post([onEvent, element = dialog("Open")] {
        onEvent(DialogWatcher::Attached{element, "zenity", Rect{}, {}});
    });
    settle();
    EXPECT_TRUE(watcher_.destroyed);
    EXPECT_EQ(main_.pendingCount(), 0u);
    EXPECT_EQ(window_.calls, Calls{}) << "the late event went nowhere";
}

// The real watcher over the in-memory desktop: zenity's recorded dialog attaches the bar.
TEST(OtherAppsRouteOnTheDesktop, ZenitysDialogGetsTheBar) {
    ManualExecutor main;
    ManualExecutor actor;
    testing::ZenityOpenTmp zenity;
    zenity.desktop.setActiveWindow(ActiveWindow{1, testing::zenityPID, std::nullopt, 0, "Open"});
    zenity.desktop.setInputFocusProcess(testing::zenityPID);
    zenity.desktop.node(zenity.window).states.add(ElementState::active);
    FakeInputPoster poster;
    BarViewModel bar(main, std::make_shared<testing::FakeRenderer>(), SuggestionDefaults{}, 120ms, 1s);
    WindowLog window;
    std::vector<bool> permissions;

    struct OverTheDesktop final : OtherAppsRoute::Watcher {
        std::shared_ptr<DialogWatcher> watcher;
        void start() override { watcher->start(); }
        void stop() override { watcher->stop(); }
        void interruptReads() override { watcher->interruptReads(); }
        void setEnabled(bool enabled) override { watcher->setEnabled(enabled); }
        void setExclusions(AppExclusions exclusions) override { watcher->setExclusions(std::move(exclusions)); }
        void requestPermission() override { watcher->requestPermission(); }
        void raiseDialog() override { watcher->raiseDialog(); }
        void handOff(std::filesystem::path file, bool mayFocus, Handoff::StillCurrent stillCurrent,
                     std::function<void(HandoffOutcome)> done) override {
            watcher->handOff(std::move(file), mayFocus, std::move(done), std::move(stillCurrent));
        }
    };
    auto route = std::make_unique<OtherAppsRoute>(OtherAppsRoute::Setup{
        .main = main,
        .actor = actor,
        .bar = bar,
        .exclusions = AppExclusions::standard(),
        .onPermission = [&](bool granted) { permissions.push_back(granted); },
        .makeWatcher =
            [&](AppExclusions exclusions, std::function<void(const OtherAppsRoute::Event&)> onEvent) {
                auto adapter = std::make_shared<OverTheDesktop>();
                DialogWatcher::Environment environment{actor, zenity.desktop, poster};
                environment.identities = [](pid_t) { return std::vector<std::string>{"zenity"}; };
                environment.ownPID = 1;
                environment.places = zenity.places();
                adapter->watcher = DialogWatcher::make(std::move(environment), std::move(exclusions),
                                                       std::move(onEvent));
                return adapter;
            },
        .makeWindow = [&](BarViewModel&, std::function<void()>, std::function<void()>,
                          std::function<void()>) { return std::make_unique<FakeWindow>(window); },
        .isActive = [] { return false; },
        .recentFiles = zenity.folder.path() / "recently-used.xbel",
    });
    route->start();
    route->setEnabled(true);
    for (int i = 0; i < 5; ++i) {
        actor.advance(200ms);
        main.runPending();
    }
    EXPECT_EQ(permissions, std::vector<bool>{true});
    EXPECT_EQ(bar.destination(), Destination::app("zenity"));
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(bar.selection(), std::vector<std::filesystem::path>{zenity.folder.path() / "a.jpg"});

    route->setEnabled(false);
    actor.runPending();
    main.runPending();
    EXPECT_FALSE(window.visible) << "switched off, the watcher lets go of the dialog";
    EXPECT_FALSE(route->dialog());
    route.reset();
    actor.runPending();
}

}  // namespace
}  // namespace vandrel
