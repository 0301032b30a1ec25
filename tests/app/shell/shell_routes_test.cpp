// The shell's plain models: windows and taskbar presence over recorded ports, the
// coordinator's links and files, the menu-bar model in each state, and the
// accessibility record.

#include <gtest/gtest.h>

#include <deque>

#include <fstream>

#include "app/state/accessibility_access.h"
#include "app/shell/shell_texts.h"
#include "app/shell/tray_menu_view_model.h"
#include "app/shell/window_manager.h"
#include "platform/async/manual_executor.h"
#include "platform/log/log.h"
#include "platform/settings/in_memory_settings_store.h"
#include "platform/texts/text_format.h"
#include "tests/support/temp_folder.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using Action = TrayMenuViewModel::Action;

// Records what the shell asks of its windows and of the taskbar presence.
struct Recorder {
    // One list for windows, factory and the file chooser, so a test can check the order across
    // them; an entry reads "make main" or "present onboarding".
    std::vector<std::string> events;
    // Gets an entry for each set() call, even one that repeats the current value, so a needless
    // switch would show up in a comparison.
    std::vector<TaskbarPresence> presences;
    std::map<WindowKind, std::function<void()>> closing;  // of the latest window of each kind
};

// Shows nothing on screen. Its close() reports the closing synchronously, while the caller is
// still inside close(), which lets the tests tell work done during a close from work put off until
// after it.
class RecordedWindow final : public AppWindow {
public:
    RecordedWindow(Recorder& recorder, WindowKind kind) : recorder_(recorder), kind_(kind) {}
    void present() override { recorder_.events.push_back("present " + std::string(rawValue(kind_))); }
    void close() override {
        recorder_.events.push_back("close " + std::string(rawValue(kind_)));
        // Takes a copy of the callback out of the map, so it stays alive while it runs even if the
        // entry is replaced meanwhile. operator[] adds an empty function for a kind that was never
        // made, hence the test before the call. No member is touched after the callback returns.
        if (auto closing = recorder_.closing[kind_]) closing();
    }

private:
    Recorder& recorder_;
    WindowKind kind_;
};

class RecordedFactory final : public WindowFactory {
public:
    explicit RecordedFactory(Recorder& recorder) : recorder_(recorder) {}
    std::unique_ptr<AppWindow> make(WindowKind kind, std::function<void()> onClosing) override {
        recorder_.events.push_back("make " + std::string(rawValue(kind)));
        // Replaces the callback of an earlier window of the same kind, so closing that older
        // window would run the newer one's callback.
        recorder_.closing[kind] = std::move(onClosing);
        return std::make_unique<RecordedWindow>(recorder_, kind);
    }

private:
    Recorder& recorder_;
};

// Remembers the last value set and gives it back from current(), so the window manager can compare
// against it as it would with a real taskbar.
class RecordedTaskbarPresence final : public TaskbarPresencePort {
public:
    explicit RecordedTaskbarPresence(Recorder& recorder) : recorder_(recorder) {}
    TaskbarPresence current() const override { return presence_; }
    void set(TaskbarPresence presence) override {
        presence_ = presence;
        recorder_.presences.push_back(presence);
    }

private:
    Recorder& recorder_;
    TaskbarPresence presence_ = TaskbarPresence::trayOnly;
};

// Wires a real window manager and coordinator to the recorded ports. The members are declared in
// order of dependence: each is built after those it refers to and destroyed before them.
class WindowsTest : public ::testing::Test {
protected:
    WindowsTest() {
        // Sections are appended, so their number can be checked, while opened_ is overwritten and
        // holds the list of the latest openFiles call alone.
        coordinator_.setHooks(AppCoordinator::Hooks{
            .selectSection = [this](MainSection section) { sections_.push_back(section); },
            .addFiles = [this] { recorder_.events.push_back("choose files"); },
            .openFiles = [this](std::vector<std::string> files) { opened_ = std::move(files); },
        });
    }

    // Runs queued work just when a test calls runPending(), which returns how many tasks ran; this
    // makes "before" and "after" a deferred step visible.
    ManualExecutor executor_;
    InMemorySettingsStore store_;
    Preferences preferences_{store_};
    Recorder recorder_;
    RecordedFactory factory_{recorder_};
    RecordedTaskbarPresence taskbar_{recorder_};
    WindowManager windows_{executor_, preferences_, taskbar_};
    AppCoordinator coordinator_{windows_, preferences_, factory_};
    std::vector<MainSection> sections_;
    std::vector<std::string> opened_;
};

TEST_F(WindowsTest, OpeningThenClosingTheMainWindowTurnsTheTaskBarEntryOnThenOffAfterTheClose) {
    coordinator_.showMainWindow();
    EXPECT_EQ(recorder_.presences, (std::vector{TaskbarPresence::shown}));
    // The recorded window calls back during this line, yet the switch to trayOnly waits in the
    // executor. The size stays 1 here and becomes 2 after runPending().
    windows_.close(WindowKind::main);
    EXPECT_EQ(recorder_.presences.size(), 1u) << "the presence changes only once the close has returned";
    executor_.runPending();
    EXPECT_EQ(recorder_.presences, (std::vector{TaskbarPresence::shown, TaskbarPresence::trayOnly}));
    EXPECT_TRUE(windows_.isEmpty());
}

// The taskbar starts as trayOnly, so with the preference off there is nothing to set and the list
// stays empty. After the preference is turned on, one update with the main window open gives
// exactly one entry.
TEST_F(WindowsTest, WithoutATaskBarEntryWantedTheWindowKeepsToTheTray) {
    preferences_.setShowsTaskbarEntry(false);
    coordinator_.showMainWindow();
    EXPECT_TRUE(recorder_.presences.empty());
    preferences_.setShowsTaskbarEntry(true);
    windows_.updateTaskbarPresence();
    EXPECT_EQ(recorder_.presences, (std::vector{TaskbarPresence::shown}));
}

// The second call presents the existing window again and doesn't make another. The first call
// names no section, so the hook runs once, for the second.
TEST_F(WindowsTest, ShowingTwiceMakesOneWindowAndSwitchesTheSection) {
    coordinator_.showMainWindow();
    coordinator_.showMainWindow(MainSection::settings(SettingsTab::general));
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"make main", "present main", "present main"}));
    EXPECT_EQ(sections_, (std::vector{MainSection::settings(SettingsTab::general)}));
}

TEST_F(WindowsTest, ACloseReportOfAForgottenWindowChangesNothing) {
    // Has the same kind as the window the manager holds but is another object, so the report must
    // be matched by identity; matched by kind, it would drop the live main window.
    RecordedWindow stranger(recorder_, WindowKind::main);
    coordinator_.showMainWindow();
    windows_.windowWillClose(&stranger);
    EXPECT_NE(windows_.window(WindowKind::main), nullptr);
    // Zero tasks means the stray report didn't even queue a presence update.
    EXPECT_EQ(executor_.runPending(), 0u);
}

// Scheme and link name match in either letter case, but the two slashes are required:
// "vandrel:open" does nothing. A list with a file and a link makes and presents the main window
// once, not once per item. Before onboarding is finished, the same input leads to the welcome
// window and no file is opened.
TEST_F(WindowsTest, LinksAndFilesFollowOnboarding) {
    struct Case {
        std::vector<std::string> items;
        bool finished;
        std::vector<std::string> events;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {{"vandrel://open"}, true, {"make main", "present main"}, {}},
        {{"VANDREL://open"}, true, {"make main", "present main"}, {}},
        {{"vandrel://OPEN"}, false, {"make onboarding", "present onboarding"}, {}},
        {{"vandrel://settings"}, true, {}, {}},
        {{"vandrel:open"}, true, {}, {}},
        {{"https://open"}, true, {}, {}},
        {{"/tmp/a.png", "vandrel://open"}, true, {"make main", "present main"}, {"/tmp/a.png"}},
        {{"file:///tmp/b%20c.png"}, true, {"make main", "present main"}, {"/tmp/b c.png"}},
        {{"/tmp/a.png"}, false, {"make onboarding", "present onboarding"}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.items.front());
        // Each case gets its own recorder, windows and coordinator, so a window left by one case
        // can't hide a "make" in the next.
        Recorder recorder;
        RecordedFactory factory(recorder);
        RecordedTaskbarPresence taskbar(recorder);
        WindowManager windows(executor_, preferences_, taskbar);
        AppCoordinator coordinator(windows, preferences_, factory);
        std::vector<std::string> opened;
        coordinator.setHooks({.selectSection = {}, .addFiles = {}, .openFiles = [&](auto files) { opened = files; }});
        // The preferences are shared by all cases, so the flag is set anew each time before the
        // links are handled.
        preferences_.setDidFinishOnboarding(test.finished);
        coordinator.handleOpenedURLs(test.items);
        EXPECT_EQ(recorder.events, test.events);
        EXPECT_EQ(opened, test.opened);
    }
}

TEST_F(WindowsTest, AnUnknownLinkIsLoggedOnceForTheList) {
    auto sink = std::make_shared<log::CapturingSink>();
    // setSink() hands back the sink it replaces; it is put back before the checks, so a failing
    // one can't leave the capture in place for later tests.
    auto previous = log::setSink(sink);
    coordinator_.handleOpenedURLs({"vandrel://settings", "mailto:x@y"});
    log::setSink(previous);
    // Both items are unknown, yet the list gives one record: the logging is per call and not per
    // item.
    EXPECT_EQ(sink->records().size(), 1u);
    EXPECT_TRUE(sink->contains("app", log::Level::defaultLevel, "ignored a link it doesn't know"));
}

TEST_F(WindowsTest, FinishingOnboardingClosesTheWelcomeWindowAndMayOpenFixFiles) {
    coordinator_.showOnboarding();
    coordinator_.finishOnboarding(false);
    EXPECT_TRUE(preferences_.didFinishOnboarding());
    // The window is gone without runPending(): the manager forgets it within the close, and what
    // waits for the executor is the taskbar presence.
    EXPECT_EQ(windows_.window(WindowKind::onboarding), nullptr);
    EXPECT_EQ(windows_.window(WindowKind::main), nullptr);

    // The welcome can be shown again although onboarding is already finished; this second round
    // checks the branch that opens the main window.
    coordinator_.showOnboarding();
    coordinator_.finishOnboarding(true);
    EXPECT_NE(windows_.window(WindowKind::main), nullptr);
    EXPECT_EQ(sections_.back(), MainSection::tool(Tool::fixFiles));
}

// A file given while the welcome window shows is kept, and opens in Fix files as the welcome ends,
// by Done as by Open Vandrel.
TEST_F(WindowsTest, FilesGivenDuringTheWelcomeOpenInFixFilesWhenItEnds) {
    for (const bool openMain : {false, true}) {
        SCOPED_TRACE(openMain);
        // The finishOnboarding() of the round before set this flag; left on, the files would open
        // at once and not be held back.
        preferences_.setDidFinishOnboarding(false);
        recorder_.events.clear();
        opened_.clear();
        coordinator_.showOnboarding();
        coordinator_.handleOpenedURLs({"/tmp/photo.jpg"});
        // Mixes a file with a link that would otherwise open the main window. The file joins the
        // one already waiting, and the link opens nothing while the welcome shows.
        coordinator_.handleOpenedURLs({"file:///tmp/second.png", "vandrel://open"});
        EXPECT_TRUE(opened_.empty()) << "nothing opens behind the welcome";
        EXPECT_EQ(windows_.window(WindowKind::main), nullptr);
        coordinator_.finishOnboarding(openMain);
        // Both files, in the order given, must arrive in a single openFiles call, because opened_
        // keeps the latest list alone.
        EXPECT_EQ(opened_, (std::vector<std::string>{"/tmp/photo.jpg", "/tmp/second.png"}));
        EXPECT_EQ(sections_.back(), MainSection::tool(Tool::fixFiles));
        // Holds for openMain false too: waiting files are enough to bring up the main window.
        EXPECT_EQ(recorder_.events.back(), "present main");
        // Closes the window so that the next round's check for no main window behind the welcome
        // starts from a true state.
        windows_.close(WindowKind::main);
        executor_.runPending();
    }
    opened_.clear();
    // A further welcome with no new files: had the waiting list not been emptied when it was
    // delivered, the two old files would open again here.
    coordinator_.showOnboarding();
    coordinator_.finishOnboarding(false);
    EXPECT_TRUE(opened_.empty()) << "files opened once are not kept for later";
}

TEST_F(WindowsTest, AddFilesBeforeOnboardingShowsTheWelcomeWindowAfterItTheChooser) {
    coordinator_.addFiles();
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"make onboarding", "present onboarding"}));
    // The welcome window is still open at this point, so what sends addFiles() on to the chooser
    // is the finished flag and not the window's absence.
    preferences_.setDidFinishOnboarding(true);
    coordinator_.addFiles();
    EXPECT_EQ(recorder_.events.back(), "choose files");
    coordinator_.openTool(Tool::zip);
    EXPECT_EQ(sections_.back(), MainSection::tool(Tool::zip));
}

// A file URL may have an empty host or "localhost"; another host gives nothing. Percent codes are
// decoded, so "%2F" becomes a slash, and a malformed one such as "%zz" refuses the whole URL. Text
// without a scheme comes back unchanged, relative or not.
TEST(OpenedFilePath, TellsFilesFromLinks) {
    EXPECT_EQ(openedFilePath("/home/a.png"), "/home/a.png");
    EXPECT_EQ(openedFilePath("file:///home/a%2Fb.png"), "/home/a/b.png");
    EXPECT_EQ(openedFilePath("file://localhost/x"), "/x");
    EXPECT_EQ(openedFilePath("file://elsewhere/x"), std::nullopt);
    EXPECT_EQ(openedFilePath("file:///bad%zz"), std::nullopt);
    EXPECT_EQ(openedFilePath("vandrel://open"), std::nullopt);
    EXPECT_EQ(openedFilePath("photo.png"), "photo.png");
}

class AccessibilityTest : public ::testing::Test {
protected:
    InMemorySettingsStore store_;
    Preferences preferences_{store_};
    std::vector<std::string> calls_;
    // The answer openSettings gives. False tells request() that no settings opened, and it falls
    // back to the prompt.
    bool settingsProgram_ = true;
    AccessibilityAccess access_{preferences_,
                                {.activate = [this] { calls_.push_back("activate"); },
                                 .openSettings =
                                     [this] {
                                         calls_.push_back("settings");
                                         return settingsProgram_;
                                     }}};
};

// Of the three reports, true, true and false, the second repeats the first and is dropped, which
// leaves two notifications and two log records.
TEST_F(AccessibilityTest, EqualReportsNotifyAndLogOnce) {
    auto sink = std::make_shared<log::CapturingSink>();
    auto previous = log::setSink(sink);
    int told = 0;
    const Subscription subscription = access_.observe([&](auto) { ++told; });
    access_.setIsGranted(true);
    access_.setIsGranted(true);
    access_.setIsGranted(false);
    log::setSink(previous);
    EXPECT_EQ(told, 2);
    std::vector<std::string> logged;
    // Joins category, level and message into one string, so a single comparison covers all three
    // and the order of the records.
    for (const log::Record& record : sink->records())
        logged.push_back(record.category + " " + std::string(log::rawValue(record.level)) + ": " + record.message);
    // A state, told as one: off is no fault.
    EXPECT_EQ(logged, (std::vector<std::string>{
                          "accessibility info: the desktop's accessibility is on: the bar follows other programs' "
                          "Open dialogs",
                          "accessibility info: the desktop's accessibility is off: the bar beside other programs' "
                          "Open dialogs waits for it; turn it on in Vandrel's Settings › Apps, or on GNOME with: "
                          "gsettings set org.gnome.desktop.interface toolkit-accessibility true (the README names "
                          "other desktops' setting)"}));
}

// The first request activates and prompts, and the preference remembers it. The second activates
// and opens the settings. The third finds the settings can't be opened and prompts after all,
// which gives the seven calls below.
TEST_F(AccessibilityTest, TheFirstRequestPromptsLaterOnesOpenTheSettings) {
    access_.promptSystem = [this] { calls_.push_back("prompt"); };
    access_.request();
    EXPECT_TRUE(preferences_.didPromptAccessibility());
    access_.request();
    settingsProgram_ = false;
    access_.request();
    EXPECT_EQ(calls_, (std::vector<std::string>{"activate", "prompt", "activate", "settings", "activate", "settings",
                                                "prompt"}));
}

// Builds on the window fixture, so menu actions run through the real coordinator into the same
// recorder and sections. Settings and browser folders lie in memory or in a temp folder.
class TrayMenuTest : public WindowsTest {
protected:
    // Runs after all the members are built, browsers_ among them, so the helper file appears on
    // disk later than the object that is given its path.
    TrayMenuTest() {
        fs::create_directories(helper_.parent_path());
        std::ofstream(helper_) << "helper";
    }
    std::vector<std::string> titles() const {
        std::vector<std::string> titles;
        for (const auto& item : menu_.items()) titles.push_back(item.isSeparator() ? "-" : item.title);
        return titles;
    }
    const TrayMenuViewModel::Item* item(Action action) const {
        // Static so that the returned pointer outlives the call. The next item() call refills the
        // vector, so use a result at once and don't keep two of them.
        static std::vector<TrayMenuViewModel::Item> items;
        items = menu_.items();
        for (const auto& entry : items) {
            if (entry.action == action) return &entry;
        }
        return nullptr;
    }

    testing::TempFolder folder_;
    // Built from folder_, so it has to stay declared after it; browsers_ in turn needs both.
    fs::path helper_ = folder_.path() / "bin" / "vandrel-browser-helper";
    // A fixed start of 24 × 365 × 50 = 438,000 hours keeps the pause tests off the real clock. The
    // "14:05" they expect comes from the formatter given to menu_, which ignores its argument.
    FakeWallClock clock_{WallTime(std::chrono::hours(24 * 365 * 50))};
    PauseController pause_{executor_, store_, clock_};
    AccessibilityAccess access_{preferences_, {}};
    BrowserStatus browsers_{preferences_,
                            BrowserConnections{folder_.path() / "config", helper_, ExtensionIDs::allowed()},
                            DesktopApplications(XdgFolders{.dataHome = folder_.path() / "data",
                                                           .dataDirs = {folder_.path() / "system"},
                                                           .configHome = folder_.path() / "config"}),
                            [](const fs::path&, const std::vector<std::string>&) { return true; }};
    UpdateController updates_{executor_, nullptr, [] { return true; }};
    bool quit_ = false;
    TrayMenuViewModel menu_{pause_,
                            access_,
                            browsers_,
                            preferences_,
                            updates_,
                            coordinator_,
                            [](WallTime) { return std::string("14:05"); },
                            [this] { quit_ = true; }};
};

// Accessibility hasn't been reported and no browser is set up in the temp folder, so the list has
// neither of their items.
TEST_F(TrayMenuTest, AReadyAppListsItsActions) {
    EXPECT_EQ(titles(), (std::vector<std::string>{"Vandrel is ready", "-", "Open Vandrel", "Pause for 1 Hour", "-",
                                                  "Settings…", "Check for Updates…", "-", "Quit Vandrel"}));
    // An unavailable update check stays in the list, disabled, with a tooltip that tells why.
    EXPECT_FALSE(item(Action::checkForUpdates)->isEnabled);
    EXPECT_FALSE(item(Action::checkForUpdates)->toolTip.empty()) << "the reason updates are unavailable";
}

TEST_F(TrayMenuTest, PausingShowsTheEndAndResume) {
    int changes = 0;
    const Subscription subscription = menu_.observe([&](auto) { ++changes; });
    menu_.perform(Action::pause);
    // Checks for at least one notification and not an exact number, since a pause may change more
    // than one thing the menu watches.
    EXPECT_GT(changes, 0);
    EXPECT_EQ(menu_.statusLine(), "Paused until 14:05");
    EXPECT_EQ(menu_.pauseLine(), "Paused until 14:05");
    EXPECT_NE(item(Action::resume), nullptr);
    EXPECT_EQ(item(Action::pause), nullptr);
    menu_.perform(Action::resume);
    EXPECT_EQ(menu_.statusLine(), "Vandrel is ready");
    // Without a pause the two lines differ: statusLine() falls back to the ready text, while
    // pauseLine() has no value.
    EXPECT_EQ(menu_.pauseLine(), std::nullopt);
}

TEST_F(TrayMenuTest, AccessibilityNeedsAttentionOnlyWhenRefusedWithTheRouteOn) {
    // Nothing has been reported yet, and that is not the same as a refusal; the explicit false
    // below is what raises attention.
    EXPECT_FALSE(menu_.needsAttention());
    access_.setIsGranted(false);
    EXPECT_TRUE(menu_.needsAttention());
    EXPECT_EQ(titles()[1], "Turn On Accessibility…");
    // Turning the route off is enough to end the attention and remove the item, though the
    // permission is still refused.
    preferences_.setOtherAppsRouteOn(false);
    EXPECT_FALSE(menu_.needsAttention());
    EXPECT_EQ(item(Action::turnOnAccessibility), nullptr);
}

// Where the dialog route cannot run, a refused permission is no reason for attention.
TEST_F(TrayMenuTest, NothingOffersAccessibilityWhereTheDialogRouteCannotRun) {
    // The default facts allow the route, and each further case changes a single fact, so a failure
    // points to that fact.
    const struct {
        SessionFacts facts;
        bool offers;
    } cases[] = {
        {{}, true},
        {{.waylandSession = true}, false},
        {{.hasX11 = false}, false},
        {{.hasAccessibilityBus = false}, false},
    };
    access_.setIsGranted(false);
    // A deque's emplace_back() leaves existing elements where they are. A vector could move the
    // session the menu still points to when the next one is added.
    std::deque<DesktopSession> sessions;  // the menu keeps the last one
    for (const auto& c : cases) {
        const DesktopSession& session = sessions.emplace_back(c.facts);
        menu_.setSession(session);
        EXPECT_EQ(menu_.needsAttention(), c.offers) << int(session.routeBlock());
        EXPECT_EQ(item(Action::turnOnAccessibility) != nullptr, c.offers) << int(session.routeBlock());
        if (c.offers) {
            EXPECT_NE(item(Action::turnOnAccessibility)->toolTip.find("every app"), std::string::npos);
        }
    }
}

TEST_F(TrayMenuTest, RepairWinsOverSetUpAndSetUpEndsOnceAnExtensionConnected) {
    // The desktop entry goes in the system data folder given to DesktopApplications, and the
    // chromium folder in the config folder. ofstream doesn't create directories, so they come
    // first.
    fs::create_directories(folder_.path() / "system" / "applications");
    std::ofstream(folder_.path() / "system" / "applications" / "chromium.desktop")
        << "[Desktop Entry]\nType=Application\nName=Chromium\nExec=sh %U\n";
    fs::create_directories(folder_.path() / "config" / "chromium");
    browsers_.refresh();
    if (browsers_.rows().empty()) GTEST_SKIP() << "the browser entry was not recognised here";
    // With the bridge stopped the menu offers repair and leaves out set-up, even though no
    // extension has connected yet.
    browsers_.setBridgeRunning(false);
    EXPECT_NE(item(Action::repairBrowser), nullptr);
    EXPECT_EQ(item(Action::setUpBrowser), nullptr);
    browsers_.setBridgeRunning(true);
    browsers_.connections().installAll();
    // The connections were just written to disk; refresh() reads the state again, after which
    // repair gives way to set-up.
    browsers_.refresh();
    EXPECT_EQ(item(Action::repairBrowser), nullptr);
    EXPECT_NE(item(Action::setUpBrowser), nullptr);
    // No refresh is needed here: item() asks the menu for a new list on each call, and the menu
    // reads the preference then.
    preferences_.setHasConnectedExtension(true);
    EXPECT_EQ(item(Action::setUpBrowser), nullptr);
}

TEST_F(TrayMenuTest, ActionsReachTheirModels) {
    preferences_.setDidFinishOnboarding(true);
    menu_.perform(Action::settings);
    EXPECT_EQ(sections_.back(), MainSection::settings(SettingsTab::general));
    // This action isn't listed in the menu at this point; perform() carries it out all the same,
    // so it doesn't depend on the current items.
    menu_.perform(Action::setUpBrowser);
    EXPECT_EQ(sections_.back(), MainSection::settings(SettingsTab::browsers));
    menu_.perform(Action::quit);
    EXPECT_TRUE(quit_);
}

// The exact English of the tray menu's items and the upload panel's prompt,
// with their values filled in.
TEST(ShellTexts, TrayMenuAndPanelInEnglish) {
    namespace t = shellTexts;
    // The first member is a std::string so that formatted texts are owned by the table and still
    // exist when the loop compares them.
    const std::pair<std::string, std::string_view> cases[] = {
        {std::string(t::ready), "Vandrel is ready"},
        {texts::format(t::pausedUntil, {{"time", "14:05"}}), "Paused until 14:05"},
        {std::string(t::turnOnAccessibility), "Turn On Accessibility…"},
        {std::string(t::repairBrowser), "Repair Browser Connection…"},
        {std::string(t::setUpBrowser), "Set Up Your Browser…"},
        {std::string(t::openVandrel), "Open Vandrel"},
        {std::string(t::resume), "Resume"},
        {std::string(t::pauseForAnHour), "Pause for 1 Hour"},
        {std::string(t::settings), "Settings…"},
        {texts::format(t::updateTo, {{"version", "1.3"}}), "Update to 1.3…"},
        {std::string(t::checkForUpdates), "Check for Updates…"},
        {std::string(t::quit), "Quit Vandrel"},
        {texts::format(t::chooseFileFor, {{"site", "example.com"}}), "Choose a file to upload to example.com"},
    };
    for (const auto& [text, english] : cases) EXPECT_EQ(text, english);
}

}  // namespace
}  // namespace vandrel
