#include "other_dialogs/dialog_watcher.h"

#include "other_dialogs/accessibility_actor.h"

#include "platform/async/manual_executor.h"
#include "platform/log/log.h"
#include "tests/other_dialogs/zenity_fixture.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <set>
#include <thread>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Events = std::vector<std::string>;

constexpr pid_t ownPID = 50;
constexpr pid_t zenity = 4100;
constexpr pid_t gedit = 4200;
constexpr pid_t keepass = 4300;

// Zenity showing its Open dialog, gedit with a main window and an Open dialog of its own, and
// KeePassXC; which window is in front is scripted.
struct Desktop {
    testing::TmpFolder folder;
    FakeAccessibility desktop;
    FakeInputPoster poster;
    ManualExecutor executor;
    std::string zenityDialog;
    std::string geditMain;
    std::string geditDialog;
    std::string keepassWindow;
    Events events;
    std::vector<DialogWatcher::Event> raw;
    std::map<pid_t, std::vector<std::string>> identities = {{zenity, {"zenity"}},
                                                            {gedit, {"gedit", "org.gnome.gedit"}},
                                                            {keepass, {"keepassxc"}}};
    std::shared_ptr<DialogWatcher> watcher;

    Desktop() {
        for (const char* name : {"a.jpg", "b.png", "c.jpg"}) testing::touch(folder.path() / name);
        std::filesystem::create_directory(folder.path() / "sub");
        const std::vector<std::pair<std::string, std::string>> folderName = {
            {"@FOLDERNAME@", folder.path().filename().string()}};
        zenityDialog = desktop.loadWindow(testing::recording("zenity_open_tmp"), zenity, folderName);
        std::string geditApp = desktop.addApplication(gedit, "gedit");
        FakeAccessibility::Node main;
        main.role = "frame";
        main.pid = gedit;
        main.extents = Rect{0, 0, 800, 600};
        geditMain = desktop.add(main, geditApp);
        geditDialog = desktop.loadWindow(testing::recording("zenity_open_tmp"), gedit, folderName);
        desktop.node(geditDialog).extents = Rect{10, 20, 1400, 1000};
        std::string keepassApp = desktop.addApplication(keepass, "KeePassXC");
        FakeAccessibility::Node vault;
        vault.role = "frame";
        vault.pid = keepass;
        keepassWindow = desktop.add(vault, keepassApp);
        focus(zenity, zenityDialog);

        DialogWatcher::Environment environment{executor, desktop, poster};
        environment.identities = [this](pid_t pid) { return identities[pid]; };
        environment.ownPID = ownPID;
        environment.places = {"/nonexistent/home", "/nonexistent/home/Pictures"};
        watcher = DialogWatcher::make(std::move(environment), AppExclusions::standard(),
                                      [this](const DialogWatcher::Event& event) {
                                          events.push_back(describe(event));
                                          raw.push_back(event);
                                      });
    }

    // Makes `window` the active window of `pid` and that process the one in front.
    void focus(pid_t pid, const std::string& window, pid_t transientFor = 0) {
        for (const std::string& id : {zenityDialog, geditMain, geditDialog, keepassWindow}) {
            ElementStates& states = desktop.node(id).states;
            states = id == window ? ElementStates(states).add(ElementState::active)
                                  : ElementStates{states.bits & ~(1u << static_cast<unsigned>(ElementState::active))};
        }
        desktop.setActiveWindow(ActiveWindow{std::hash<std::string>()(window), pid, std::nullopt, transientFor, ""});
        desktop.setInputFocusProcess(pid);
    }
    void focusNothing() { desktop.setActiveWindow(std::nullopt); }

    Events take() { return std::exchange(events, {}); }
    Events start() {
        watcher->start();
        executor.runPending();
        return take();
    }
    Events advance(Duration by) {
        executor.advance(by);
        return take();
    }
    std::string file(const char* name) const { return (folder.path() / name).string(); }
    std::string zenityAttached() const { return "attached(zenity, 91,88,1098,847)"; }
    std::string selectedA() const { return "selection(files([" + file("a.jpg") + "]))"; }
};

struct Step {
    const char* what;
    std::function<void(Desktop&)> act;
    Duration advance;
    std::function<Events(const Desktop&)> expected;
};

Events none(const Desktop&) { return {}; }

TEST(DialogWatcher, FocusTimelines) {
    const auto attachedZenity = [](const Desktop& d) { return Events{d.zenityAttached(), d.selectedA()}; };
    const auto startedZenity = [](const Desktop& d) {
        return Events{"permission(true)", d.zenityAttached(), d.selectedA()};
    };
    const auto nothing = [](Desktop&) {};
    struct Timeline {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Timeline> timelines = {
        {"first tick",
         {
             {"start", nothing, 0ms,
              [](const Desktop& d) {
                  return Events{"permission(true)", d.zenityAttached(), d.selectedA()};
              }},
             {"nothing changes", nothing, 2s, none},
         }},
        {"two focus gaps detach",
         {
             {"start", nothing, 0ms, startedZenity},
             {"no active window", [](Desktop& d) { d.focusNothing(); }, 150ms, none},
             {"still none", nothing, 150ms, [](const Desktop&) { return Events{"detached(false)"}; }},
             {"a third gap posts nothing", nothing, 150ms, none},
         }},
        {"a window between gaps starts the count again",
         {
             {"start", nothing, 0ms, startedZenity},
             {"gap", [](Desktop& d) { d.focusNothing(); }, 150ms, none},
             {"back", [](Desktop& d) { d.focus(zenity, d.zenityDialog); }, 150ms, none},
             {"gap", [](Desktop& d) { d.focusNothing(); }, 150ms, none},
             {"second gap", nothing, 150ms, [](const Desktop&) { return Events{"detached(false)"}; }},
         }},
        {"no active window in the program in front is a gap too",
         {
             {"start", nothing, 0ms, startedZenity},
             {"inactive", [](Desktop& d) { d.focus(zenity, ""); }, 150ms, none},
             {"again", nothing, 150ms, [](const Desktop&) { return Events{"detached(false)"}; }},
         }},
        {"a registry too busy to answer keeps the attached dialog",
         {
             {"start", nothing, 0ms, startedZenity},
             {"busy", [](Desktop& d) { d.desktop.registryAnswers = false; }, 1s, none},
             {"another program's dialog is not found meanwhile", [](Desktop& d) { d.focus(gedit, d.geditDialog); },
              150ms, [](const Desktop&) { return Events{"detached(true)"}; }},
             {"back, answered again",
              [](Desktop& d) {
                  d.desktop.registryAnswers = true;
                  d.focus(zenity, d.zenityDialog);
              },
              150ms, attachedZenity},
         }},
        {"a registry that does not answer for the dialog's program after a gap",
         {
             {"start", nothing, 0ms, startedZenity},
             {"inactive, busy",
              [](Desktop& d) {
                  d.focus(zenity, "");
                  d.desktop.registryAnswers = false;
              },
              150ms, none},
             {"active, still busy", [](Desktop& d) { d.focus(zenity, d.zenityDialog); }, 150ms,
              [](const Desktop&) { return Events{"detached(false)"}; }},
         }},
        {"another program without a dialog",
         {
             {"start", nothing, 0ms, startedZenity},
             {"gedit", [](Desktop& d) { d.focus(gedit, d.geditMain); }, 150ms,
              [](const Desktop&) { return Events{"detached(true)"}; }},
             {"back", [](Desktop& d) { d.focus(zenity, d.zenityDialog); }, 150ms, attachedZenity},
         }},
        {"an excluded program",
         {
             {"start", nothing, 0ms, startedZenity},
             {"keepassxc", [](Desktop& d) { d.focus(keepass, d.keepassWindow); }, 150ms,
              [](const Desktop&) { return Events{"detached(true)"}; }},
             {"stays", nothing, 1s, none},
             {"back", [](Desktop& d) { d.focus(zenity, d.zenityDialog); }, 150ms, attachedZenity},
         }},
        {"our own windows change nothing",
         {
             {"start", nothing, 0ms, startedZenity},
             {"own", [](Desktop& d) { d.focus(ownPID, ""); }, 1s, none},
             {"back", [](Desktop& d) { d.focus(zenity, d.zenityDialog); }, 1s, none},
         }},
        {"a dialog closed in its own program",
         {
             {"gedit's dialog", [](Desktop& d) { d.focus(gedit, d.geditDialog); }, 0ms,
              [](const Desktop& d) {
                  return Events{"permission(true)", "attached(gedit, 10,20,1400,1000)", d.selectedA()};
              }},
             {"closed",
              [](Desktop& d) {
                  d.desktop.node(d.geditDialog).gone = true;
                  d.focus(gedit, d.geditMain);
              },
              150ms, [](const Desktop&) { return Events{"detached(false)"}; }},
         }},
        {"another program's dialog replaces the attached one",
         {
             {"start", nothing, 0ms, startedZenity},
             {"gedit's dialog", [](Desktop& d) { d.focus(gedit, d.geditDialog); }, 150ms,
              [](const Desktop& d) {
                  return Events{"attached(gedit, 10,20,1400,1000)", d.selectedA()};
              }},
         }},
        {"a dialog of another process shown for an excluded one",
         {
             {"portal", [](Desktop& d) { d.focus(zenity, d.zenityDialog, keepass); }, 1s,
              [](const Desktop&) { return Events{"permission(true)"}; }},
         }},
        {"switched off and on",
         {
             {"start", nothing, 0ms, startedZenity},
             {"off", [](Desktop& d) { d.watcher->setEnabled(false); }, 200ms,
              [](const Desktop&) { return Events{"detached(false)"}; }},
             {"on after a tick while off", [](Desktop& d) { d.watcher->setEnabled(true); }, 900ms, none},
             {"the next tick is a second after it", nothing, 100ms, attachedZenity},
         }},
        {"stop and start again",
         {
             {"start", nothing, 0ms, startedZenity},
             {"stop", [](Desktop& d) { d.watcher->stop(); }, 1s,
              [](const Desktop&) { return Events{"detached(false)"}; }},
             {"start",
              [](Desktop& d) {
                  d.watcher->start();
                  d.watcher->start();
              },
              0ms, attachedZenity},
             {"one loop", nothing, 1s, none},
         }},
        {"moves",
         {
             {"start", nothing, 0ms, startedZenity},
             {"moved",
              [](Desktop& d) {
                  d.desktop.node(d.zenityDialog).extents = Rect{200, 100, 1098, 847};
              },
              20ms, [](const Desktop&) { return Events{"moved(200,100,1098,847)"}; }},
             {"still", nothing, 500ms, none},
         }},
        {"frame failures",
         {
             {"start", nothing, 0ms, startedZenity},
             {"two failures", [](Desktop& d) { d.desktop.node(d.zenityDialog).extents.reset(); }, 17ms, none},
             {"a success",
              [](Desktop& d) {
                  d.desktop.node(d.zenityDialog).extents = Rect{91, 88, 1098, 847};
              },
              10ms, none},
             {"three failures", [](Desktop& d) { d.desktop.node(d.zenityDialog).extents.reset(); }, 26ms,
              [](const Desktop&) { return Events{"detached(false)"}; }},
         }},
        {"a frame read the busy dialog misses during a tick",
         {
             {"start", nothing, 0ms, startedZenity},
             {"one missed read",
              [](Desktop& d) {
                  auto armed = std::make_shared<bool>(false);
                  auto missed = std::make_shared<bool>(false);
                  d.desktop.onActiveWindowRead = [armed, missed] {
                      if (!*missed) *armed = true;
                  };
                  d.desktop.onRead = [&d, armed, missed](const std::string& id, std::string_view reader) {
                      FakeAccessibility::Node& dialog = d.desktop.node(d.zenityDialog);
                      if (*armed && id == d.zenityDialog && reader == "extents") {
                          dialog.extents.reset();
                          *armed = false;
                          *missed = true;
                      } else if (*missed && !dialog.extents) {
                          dialog.extents = Rect{91, 88, 1098, 847};
                      }
                  };
              },
              1s, none},
         }},
        {"a program that has not told its name yet",
         {
             {"nameless", [](Desktop& d) { d.desktop.node(d.desktop.addApplication(zenity, "")).name = ""; }, 0ms,
              [](const Desktop&) { return Events{"permission(true)"}; }},
             {"named", [](Desktop& d) { d.desktop.node(d.desktop.addApplication(zenity, "")).name = "zenity"; }, 150ms,
              attachedZenity},
         }},
        {"a program that never tells its name",
         {
             {"nameless", [](Desktop& d) { d.desktop.node(d.desktop.addApplication(zenity, "")).name = ""; }, 450ms,
              [](const Desktop&) { return Events{"permission(true)"}; }},
             {"after half a second", nothing, 150ms,
              [](const Desktop& d) {
                  return Events{"attached(this app, 91,88,1098,847)", d.selectedA()};
              }},
         }},
        {"a program that tells its name after its dialog was attached",
         {
             {"nameless", [](Desktop& d) { d.desktop.node(d.desktop.addApplication(zenity, "")).name = ""; }, 600ms,
              [](const Desktop& d) {
                  return Events{"permission(true)", "attached(this app, 91,88,1098,847)", d.selectedA()};
              }},
             {"still nameless", nothing, 2s, none},
             {"named", [](Desktop& d) { d.desktop.node(d.desktop.addApplication(zenity, "")).name = "zenity"; }, 150ms,
              [](const Desktop&) { return Events{"named(zenity)"}; }},
             {"told once", nothing, 2s, none},
         }},
        {"selection changes",
         {
             {"start", nothing, 0ms, startedZenity},
             {"two rows",
              [](Desktop& d) {
                  d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {2, 1});
              },
              170ms,
              [](const Desktop& d) {
                  return Events{"selection(files([" + d.file("c.jpg") + ", " + d.file("b.png") + "]))"};
              }},
             {"a folder", [](Desktop& d) { d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {3}); },
              170ms, none},
             {"a folder still: no file, told once a second reading agrees", nothing, 150ms,
              [](const Desktop&) { return Events{"selection(none)"}; }},
             {"one of the two rows again: a file not seen just before, at once",
              [](Desktop& d) { d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {2}); }, 170ms,
              [](const Desktop& d) { return Events{"selection(files([" + d.file("c.jpg") + "]))"}; }},
         }},
        {"a reading with fewer files for a moment, as when the dialog's program answers late",
         {
             {"start", nothing, 0ms, startedZenity},
             {"nothing selected for one reading",
              [](Desktop& d) { d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {}); }, 160ms, none},
             {"the file again", [](Desktop& d) { d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {0}); },
              300ms, none},
             {"two rows",
              [](Desktop& d) {
                  d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {0, 1});
              },
              170ms,
              [](const Desktop& d) {
                  return Events{"selection(files([" + d.file("a.jpg") + ", " + d.file("b.png") + "]))"};
              }},
             {"one of them for one reading",
              [](Desktop& d) { d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {1}); }, 160ms, none},
             {"both again",
              [](Desktop& d) {
                  d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {0, 1});
              },
              300ms, none},
         }},
    };
    for (const Timeline& timeline : timelines) {
        Desktop desktop;
        bool started = false;
        for (const Step& step : timeline.steps) {
            step.act(desktop);
            Events events;
            if (!started) {
                events = desktop.start();
                started = true;
            }
            Events later = desktop.advance(step.advance);
            events.insert(events.end(), later.begin(), later.end());
            EXPECT_EQ(events, step.expected(desktop)) << timeline.name << " / " << step.what;
        }
        EXPECT_EQ(desktop.desktop.readCount(keepass), 0u) << timeline.name;
    }
}

// Another program's Open dialog over a folder of 30,000 files, busy with it: every read of it is
// answered only after a quarter second.
struct HugeSlowProgram {
    static constexpr pid_t pid = 4400;
    static constexpr Duration perRead = std::chrono::milliseconds(250);
    std::string window;

    explicit HugeSlowProgram(Desktop& d) {
        const std::string app = d.desktop.addApplication(pid, "huge");
        FakeAccessibility::Node chooser;
        chooser.role = "file chooser";
        chooser.pid = pid;
        chooser.states.add(ElementState::active);
        chooser.extents = Rect{0, 0, 900, 700};
        window = d.desktop.add(chooser, app);
        FakeAccessibility::Node table;
        table.role = "table";
        table.pid = pid;
        const std::string list = d.desktop.add(table, window);
        for (int i = 0; i < 30000; ++i) {
            FakeAccessibility::Node cell;
            cell.role = "table cell";
            cell.name = "f" + std::to_string(i) + ".txt";
            cell.pid = pid;
            d.desktop.add(cell, list);
        }
        d.identities[pid] = {"huge"};
        d.desktop.onRead = [&d](const std::string& id, std::string_view) {
            if (d.desktop.node(id).pid == pid) d.executor.fakeClock().advance(perRead);
        };
    }
};

// While such a program is in front, each detection pass reads it no longer than a pass may take and
// concludes nothing from what it did read; the bar of the dialog before goes at the first pass, and
// a dialog coming to the front gets its bar at the next tick.
TEST(DialogWatcher, AHugeSlowTreeHoldsEachPassNoLongerThanItsAllowance) {
    Desktop d;
    HugeSlowProgram huge(d);
    ASSERT_EQ(d.start(), (Events{"permission(true)", d.zenityAttached(), d.selectedA()}));
    FakeClock& clock = d.executor.fakeClock();
    d.focus(HugeSlowProgram::pid, huge.window);
    const std::size_t readsAllowed = DialogWatcher::passTime / HugeSlowProgram::perRead + 1;
    for (int tick = 0; tick < 4; ++tick) {
        d.desktop.resetReadCounts();
        const TimePoint before = clock.now();
        EXPECT_EQ(d.advance(DialogWatcher::enabledInterval), tick == 0 ? Events{"detached(true)"} : Events{})
            << "tick " << tick;
        EXPECT_LE(clock.now() - before,
                  DialogWatcher::enabledInterval + DialogWatcher::passTime + HugeSlowProgram::perRead)
            << "tick " << tick;
        EXPECT_LE(d.desktop.readCount(HugeSlowProgram::pid), readsAllowed) << "tick " << tick;
    }
    d.focus(zenity, d.zenityDialog);
    EXPECT_EQ(d.advance(DialogWatcher::enabledInterval), (Events{d.zenityAttached(), d.selectedA()}));
}

// A stop from another thread ends the pass under way at its next read, and the watcher reads again
// once started again.
TEST(DialogWatcher, InterruptedReadsEndThePassUnderWay) {
    Desktop d;
    HugeSlowProgram huge(d);
    d.focus(HugeSlowProgram::pid, huge.window);
    std::size_t reads = 0;
    std::size_t readsAfterInterruption = 0;
    d.desktop.onRead = [&](const std::string&, std::string_view) {
        if (++reads == 3) std::thread([&] { d.watcher->interruptReads(); }).join();
        if (reads > 3) ++readsAfterInterruption;
    };
    EXPECT_EQ(d.start(), Events{"permission(true)"});
    EXPECT_EQ(reads, 3u);
    EXPECT_EQ(readsAfterInterruption, 0u);
    d.watcher->stop();
    d.focus(zenity, d.zenityDialog);
    EXPECT_EQ(d.start(), (Events{d.zenityAttached(), d.selectedA()}));
}

TEST(DialogWatcher, UntrustedReadsNothingUntilPermissionIsGiven) {
    Desktop d;
    d.desktop.setAvailability(AccessibilityReason::accessibilityOff);
    EXPECT_EQ(d.start(), Events{"permission(false)"});
    EXPECT_EQ(d.advance(1s), Events{});
    EXPECT_EQ(d.desktop.readCount(zenity), 0u);
    EXPECT_EQ(d.watcher->reason(), AccessibilityReason::accessibilityOff);
    d.watcher->requestPermission();
    EXPECT_EQ(d.advance(150ms), (Events{"permission(true)", d.zenityAttached(), d.selectedA()}));
}

TEST(DialogWatcher, PollingRates) {
    Desktop d;
    std::vector<TimePoint> ticks;
    std::vector<TimePoint> frames;
    std::vector<TimePoint> selections;
    const std::string table = *d.desktop.find(d.zenityDialog, "table");
    d.desktop.onActiveWindowRead = [&] { ticks.push_back(d.executor.clock().now()); };
    d.desktop.onRead = [&](const std::string& id, std::string_view reader) {
        if (id == d.zenityDialog && reader == "extents") frames.push_back(d.executor.clock().now());
        if (id == table && reader == "selectedRowIndices") selections.push_back(d.executor.clock().now());
    };
    d.start();
    d.advance(1s);
    const TimePoint zero{};
    ASSERT_GE(ticks.size(), 7u);
    for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_EQ(ticks[i], zero + i * 150ms);
    ASSERT_GE(selections.size(), 7u);
    // The first right after the attach, then at the first frame pass 0.15 s after the last.
    EXPECT_EQ(selections[0], zero);
    for (std::size_t i = 1; i < selections.size(); ++i) {
        EXPECT_GE(selections[i] - selections[i - 1], 150ms);
        EXPECT_LT(selections[i] - selections[i - 1], 150ms + std::chrono::nanoseconds(8'333'333));
    }
    // The following loop's reads, leaving out the attaching tick's own frame read.
    std::vector<TimePoint> following;
    for (TimePoint at : frames) {
        if (std::find(ticks.begin(), ticks.end(), at) == ticks.end()) following.push_back(at);
    }
    ASSERT_GE(following.size(), 119u);
    for (std::size_t k = 1; k < following.size(); ++k) {
        EXPECT_EQ(following[k] - following[k - 1], std::chrono::nanoseconds(8'333'333)) << k;
    }

    // The program in front is looked up on the bus once, not at every tick.
    EXPECT_EQ(d.desktop.applicationLookups, 1u);

    ticks.clear();
    d.watcher->setEnabled(false);
    d.desktop.setAvailability(AccessibilityReason::accessibilityOff);
    d.advance(3s);
    EXPECT_EQ(d.take(), Events{});
}

// Where the window system tells of the dialog's window, its frame is read when it tells of a
// change, so the bar moves with the dialog at once, and otherwise only with the selection rather
// than at every frame of the display; the watch ends with the attachment.
TEST(DialogWatcher, TheWindowSystemsNoticesAreFollowedRatherThanEveryFrame) {
    Desktop d;
    d.desktop.tellsWindowChanges = true;
    std::size_t frameReads = 0;
    d.desktop.onRead = [&](const std::string& id, std::string_view reader) {
        if (id == d.zenityDialog && reader == "extents") ++frameReads;
    };
    ASSERT_EQ(d.start(), (Events{"permission(true)", d.zenityAttached(), d.selectedA()}));
    EXPECT_EQ(d.desktop.windowWatchCount(zenity), 1u);
    frameReads = 0;
    d.advance(3s);
    EXPECT_LE(frameReads, std::size_t(3s / DialogWatcher::selectionPeriod) + 1);

    // Moved: told, and followed with no time passing; a burst of notices is one reading.
    d.raw.clear();
    frameReads = 0;
    d.desktop.node(d.zenityDialog).extents = Rect{111, 58, 1098, 847};
    for (int i = 0; i < 5; ++i) d.desktop.windowChanged(zenity);
    d.executor.runPending();
    EXPECT_EQ(frameReads, 1u);
    EXPECT_EQ(d.take(), Events{"moved(111,58,1098,847)"});

    // Closed: the frame reads fail at the turns that follow, and the dialog is let go.
    d.desktop.node(d.zenityDialog).gone = true;
    d.desktop.windowChanged(zenity);
    d.focusNothing();
    EXPECT_EQ(d.advance(1s), Events{"detached(false)"});
    EXPECT_EQ(d.desktop.windowWatchCount(zenity), 0u);
}

// A selection too slow to read in one pass (hundreds of files of a busy program) is read over
// several, each going on where the last stopped; meanwhile the bar hears that it is being read:
// never that it can't be, never the file it showed before, nor a part of the new selection.
TEST(DialogWatcher, ASelectionReadOverSeveralPassesIsNeverGivenInPart) {
    Desktop d;
    d.start();
    const std::string table = *d.desktop.find(d.zenityDialog, "table");
    std::set<std::string> cells;
    for (const std::string& cell : *d.desktop.node(table).rows) {
        cells.insert(cell);
        for (const std::string& part : d.desktop.node(cell).children) cells.insert(part);
    }
    // 600 more photos, each a row as GTK shows it: a cell holding an icon and the name.
    std::vector<std::string> expected = {d.file("a.jpg"), d.file("b.png"), d.file("c.jpg")};
    for (int i = 0; i < 600; ++i) {
        const std::string name = "f" + std::to_string(1000 + i) + ".jpg";
        testing::touch(d.folder.path() / name);
        expected.push_back(d.file(name.c_str()));
        FakeAccessibility::Node cell;
        cell.role = "table cell";
        cell.pid = zenity;
        const std::string id = d.desktop.add(cell, table);
        FakeAccessibility::Node icon = cell;
        FakeAccessibility::Node text = cell;
        text.name = name;
        cells.insert({id, d.desktop.add(icon, id), d.desktop.add(text, id)});
        d.desktop.node(table).rows->push_back(id);
    }
    FakeClock& clock = d.executor.fakeClock();
    d.desktop.onRead = [&](const std::string& id, std::string_view reader) {
        if (reader == "name" && cells.contains(id)) clock.advance(DialogWatcher::passTime / 1000);
    };
    std::vector<std::size_t> all(d.desktop.node(table).rows->size());
    std::iota(all.begin(), all.end(), 0);
    d.desktop.node(table).selectedRows = all;
    d.desktop.node(table).selectedChildren.clear();
    const Events events = d.advance(10s);
    std::string whole = "selection(files([";
    for (const std::string& file : expected) whole += (file == expected.front() ? "" : ", ") + file;
    whole += "]))";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "selection(reading)");
    EXPECT_EQ(events.back(), whole);
    for (const std::string& event : events) {
        if (event.starts_with("selection(")) {
            EXPECT_TRUE(event == whole || event == "selection(reading)") << event.substr(0, 200);
        }
    }
}

bool hasControl(const std::vector<BarPlacement::Control>& controls, const Rect& frame) {
    return std::any_of(controls.begin(), controls.end(),
                       [&](const BarPlacement::Control& control) { return control.frame == frame; });
}

// A dialog whose file list lets several files be chosen (zenity --multiple) is attached as one that
// takes several; GTK's list for one file says nothing of it.
TEST(DialogWatcher, TellsWhetherTheDialogsListLetsSeveralFilesBeChosen) {
    for (const bool several : {false, true}) {
        SCOPED_TRACE(several);
        Desktop d;
        if (several) d.desktop.node(*d.desktop.find(d.zenityDialog, "table")).states.add(ElementState::multiselectable);
        d.start();
        d.advance(200ms);
        const auto event = std::find_if(d.raw.begin(), d.raw.end(), [](const DialogWatcher::Event& e) {
            return std::holds_alternative<DialogWatcher::Attached>(e);
        });
        ASSERT_NE(event, d.raw.end());
        EXPECT_EQ(std::get<DialogWatcher::Attached>(*event).takesSeveralFiles, several);
    }

    // A program slow to fill its dialog shows its list only after the attach: it is told then.
    Desktop d;
    const std::string table = *d.desktop.find(d.zenityDialog, "table");
    d.desktop.node(table).role = "filler";
    d.start();
    d.advance(200ms);
    const auto attached = std::find_if(d.raw.begin(), d.raw.end(), [](const DialogWatcher::Event& e) {
        return std::holds_alternative<DialogWatcher::Attached>(e);
    });
    ASSERT_NE(attached, d.raw.end());
    EXPECT_FALSE(std::get<DialogWatcher::Attached>(*attached).takesSeveralFiles);
    d.desktop.node(table).role = "table";
    d.desktop.node(table).states.add(ElementState::multiselectable);
    const Events later = d.advance(DialogWatcher::listsSearchPeriod);
    EXPECT_EQ(std::count(later.begin(), later.end(), "listed(takes several files)"), 1)
        << ::testing::PrintToString(later);
}

// The attached bar keeps clear of the dialog's controls: the watcher reports where they are at the
// attach, moves them with the dialog and reads them again after a change of size.
TEST(DialogWatcher, ReportsTheDialogsControlsAndFollowsThem) {
    Desktop d;
    d.start();
    d.advance(200ms);
    const Rect cancel{1006, 890, 86, 34};
    const auto isAttached = [](const DialogWatcher::Event& e) {
        return std::holds_alternative<DialogWatcher::Attached>(e);
    };
    const auto event = std::find_if(d.raw.begin(), d.raw.end(), isAttached);
    ASSERT_NE(event, d.raw.end());
    const auto* attached = &std::get<DialogWatcher::Attached>(*event);
    EXPECT_TRUE(hasControl(attached->controls, cancel));
    const std::size_t count = attached->controls.size();

    d.raw.clear();
    d.desktop.node(d.zenityDialog).extents = Rect{111, 58, 1098, 847};  // moved by (20, -30)
    d.advance(20ms);
    ASSERT_FALSE(d.raw.empty());
    const auto* moved = std::get_if<DialogWatcher::Moved>(&d.raw.back());
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->controls.size(), count);
    const Rect shifted{1026, 860, 86, 34};
    EXPECT_TRUE(hasControl(moved->controls, shifted));

    // A new size moves the buttons within the dialog: they are read again where it has them now.
    d.raw.clear();
    d.desktop.node(d.zenityDialog).extents = Rect{91, 88, 1110, 847};
    const Rect movedCancel{1018, 890, 86, 34};
    d.desktop.node(*d.desktop.find(d.zenityDialog, "push button", "Cancel")).extents = movedCancel;
    d.advance(400ms);
    ASSERT_FALSE(d.raw.empty());
    moved = std::get_if<DialogWatcher::Moved>(&d.raw.back());
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->frame, (Rect{91, 88, 1110, 847}));
    EXPECT_TRUE(hasControl(moved->controls, movedCancel));
    EXPECT_EQ(moved->controls.size(), count);
}

// An expander opened in a dialog that keeps its size: the file list makes room for what it shows,
// and the watcher reports the controls shown now.
TEST(DialogWatcher, ControlsShownInADialogOfTheSameSizeAreReported) {
    Desktop d;
    d.start();
    d.advance(200ms);
    const std::string table = *d.desktop.find(d.zenityDialog, "table");
    const std::string holder = d.desktop.node(table).parent;
    FakeAccessibility::Node check;
    check.role = "check box";
    check.name = "Show hidden files";
    check.pid = zenity;
    check.states.add(ElementState::showing).add(ElementState::focusable);
    check.extents = Rect{400, 760, 160, 24};
    ASSERT_TRUE(d.desktop.node(table).extents);
    d.raw.clear();
    d.desktop.node(table).extents->height -= 60;
    d.desktop.add(check, holder);
    d.advance(400ms);
    const auto reports = [&](const DialogWatcher::Event& event) {
        const auto* moved = std::get_if<DialogWatcher::Moved>(&event);
        return moved && moved->frame == Rect{91, 88, 1098, 847} && hasControl(moved->controls, *check.extents);
    };
    EXPECT_TRUE(std::any_of(d.raw.begin(), d.raw.end(), reports)) << "the check box shown was never reported";
}

// A dialog just mapped may not show its buttons yet: it is announced once they show, so that the bar
// is placed clear of them from the start, and after a grace all the same when they never do.
TEST(DialogWatcher, ADialogIsAnnouncedOnceItShowsItsButtons) {
    const auto setShowing = [](Desktop& d, bool showing) {
        for (const char* name : {"Cancel", "OK", "Up Path", "Down Path"}) {
            ElementStates& states = d.desktop.node(*d.desktop.find(d.zenityDialog, "push button", name)).states;
            const std::uint32_t bit = 1u << static_cast<unsigned>(ElementState::showing);
            states.bits = showing ? states.bits | bit : states.bits & ~bit;
        }
    };
    {
        Desktop d;
        setShowing(d, false);
        EXPECT_EQ(d.start(), Events{"permission(true)"});
        EXPECT_EQ(d.advance(600ms), Events{});
        setShowing(d, true);
        d.advance(150ms);
        ASSERT_FALSE(d.raw.empty());
        const auto* attached = std::get_if<DialogWatcher::Attached>(&d.raw.back() - 1);
        ASSERT_NE(attached, nullptr) << describe(d.raw.back());
        EXPECT_TRUE(hasControl(attached->controls, {1006, 890, 86, 34}));
    }
    {
        Desktop d;
        setShowing(d, false);
        d.start();
        EXPECT_EQ(d.advance(1800ms), Events{});
        const Events later = d.advance(300ms);
        ASSERT_FALSE(later.empty());
        EXPECT_EQ(later.front(), d.zenityAttached());
        // Attached without its buttons, the dialog is read again until it shows them.
        setShowing(d, true);
        d.raw.clear();
        d.advance(1s);
        const auto moved = std::find_if(d.raw.begin(), d.raw.end(), [](const DialogWatcher::Event& event) {
            const auto* move = std::get_if<DialogWatcher::Moved>(&event);
            return move && hasControl(move->controls, {1006, 890, 86, 34});
        });
        EXPECT_NE(moved, d.raw.end()) << "the buttons shown late were never read";
    }
}

// The attach with the number of lists, each selection told and each reading held back, by kind and
// number of files: never a file's name.
TEST(DialogWatcher, LogsTheAttachAndEachSelectionWithoutNames) {
    auto sink = std::make_shared<log::CapturingSink>();
    std::shared_ptr<log::Sink> previous = log::setSink(sink);
    log::setMinimumLevel(log::Level::debug);
    Desktop d;
    d.start();
    d.desktop.selectRows(*d.desktop.find(d.zenityDialog, "table"), {3});
    d.advance(400ms);
    log::setSink(previous);
    log::setMinimumLevel(log::Level::info);
    EXPECT_TRUE(sink->contains("watcher", log::Level::debug, "attached, 1 file lists"));
    EXPECT_TRUE(sink->contains("watcher", log::Level::debug, "selection: 1 file"));
    EXPECT_TRUE(
        sink->contains("watcher", log::Level::debug, "selection: a reading with fewer files waits for the next"));
    EXPECT_TRUE(sink->contains("watcher", log::Level::debug, "selection: none"));
    EXPECT_TRUE(sink->contains("watcher", log::Level::debug,
                               "the window system tells nothing of the dialog's moves: its frame is polled"));
    EXPECT_EQ(sink->records().size(), 5u);
}

// Zenity's chooser as the hand-off meets it: Ctrl+L shows the location field (and closes it again),
// OK ends the dialog.
struct HandoffDesktop : Desktop {
    testing::TempFolder ready;
    std::filesystem::path readyFile = ready / "c.jpg";
    std::optional<std::string> accepted;
    std::string location;
    std::optional<HandoffOutcome> outcome;

    HandoffDesktop() {
        testing::touch(readyFile);
        poster.onChord = [this](KeyChord chord) {
            if (chord != KeyChord{Key::l, true}) return;
            if (!this->location.empty()) {
                desktop.node(this->location).gone = true;
                return;
            }
            desktop.node(*desktop.find(zenityDialog, "table")).states = {};
            FakeAccessibility::Node location;
            location.role = "text";
            location.pid = zenity;
            location.text = "";
            location.editableText = true;
            location.states.add(ElementState::editable).add(ElementState::singleLine).add(ElementState::focused);
            this->location = desktop.add(location, *desktop.find(zenityDialog, "filler", "PathBar Layer"));
        };
        desktop.onAction = [this](const std::string& id, std::string_view action) {
            if (id != *desktop.find(zenityDialog, "push button", "OK") || action != "click") return false;
            accepted = desktop.node(this->location).text;
            desktop.node(zenityDialog).gone = true;
            return true;
        };
    }
    void handOff(bool mayFocus, Handoff::StillCurrent stillCurrent = {}) {
        watcher->handOff(
            readyFile, mayFocus, [this](HandoffOutcome result) { outcome = result; }, std::move(stillCurrent));
    }
    void runToOutcome() {
        for (int i = 0; i < 1000 && !outcome; ++i) executor.advance(5ms);
    }
};

TEST(DialogWatcher, HandsTheFileToTheAttachedDialog) {
    HandoffDesktop d;
    d.start();
    d.handOff(true);
    EXPECT_TRUE(d.watcher->isPaused());
    d.handOff(true);
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(*d.outcome, HandoffOutcome::notDelivered(HandoffOutcome::Problem::dialogNotFocused))
        << "a second hand-off";
    d.outcome.reset();
    d.runToOutcome();
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(describe(*d.outcome), "opened");
    EXPECT_EQ(d.accepted, d.readyFile.string());
    EXPECT_EQ(d.poster.posted, Events{"ctrl+l"});
    EXPECT_FALSE(d.watcher->isPaused());
    EXPECT_EQ(d.watcher->frameFailures(), 0);
    // No move or selection events for what the hand-off did; the closed dialog detaches after,
    // before a second reading would confirm that it shows no file.
    EXPECT_EQ(d.take(), Events{});
    EXPECT_EQ(d.advance(300ms), (Events{"detached(false)"}));
}

// A hand-off that ends without Open pressed: while the path it left in the location field stays
// there, that file is what the dialog would open, and the selection; once the person empties the
// field, the lists' own selection is. A hand-off refused because the file changed takes its path out again and
// closes the field it opened: the copy is never the selection.
TEST(DialogWatcher, APathLeftInTheLocationFieldIsTheSelectionWhileItStays) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "left for the person");
        HandoffDesktop d;
        const std::string ok = *d.desktop.find(d.zenityDialog, "push button", "OK");
        d.start();
        d.advance(400ms);
        if (!refused) {
            ElementStates& states = d.desktop.node(ok).states;
            states.bits &= ~(1u << static_cast<unsigned>(ElementState::sensitive));
        }
        d.handOff(true, [refused] { return !refused; });
        d.runToOutcome();
        ASSERT_TRUE(d.outcome);
        if (refused) {
            EXPECT_EQ(*d.outcome, HandoffOutcome::notDelivered(HandoffOutcome::Problem::fileChanged));
            EXPECT_EQ(d.desktop.node(d.location).text, "");
            EXPECT_EQ(d.poster.posted, (Events{"ctrl+l", "ctrl+l"})) << "the field it opened, closed";
            for (const std::string& event : d.advance(1s)) EXPECT_EQ(event.find("c.jpg"), std::string::npos) << event;
            continue;
        }
        EXPECT_EQ(*d.outcome, HandoffOutcome::leftForUser(HandoffOutcome::Problem::openButtonDisabled));
        EXPECT_EQ(d.advance(300ms), Events{"selection(files([" + d.readyFile.string() + "]))"});
        EXPECT_EQ(d.advance(1s), Events{});
        d.desktop.node(d.location).text = "";
        const Events after = d.advance(1s);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_TRUE(after[0].starts_with("selection(")) << after[0];
        EXPECT_EQ(after[0].find("c.jpg"), std::string::npos) << "the lists' own selection again: " << after[0];
    }
}

TEST(DialogWatcher, NoHandOffWithoutADialogOrInTheBackground) {
    HandoffDesktop d;
    d.handOff(true);
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(*d.outcome, HandoffOutcome::notDelivered(HandoffOutcome::Problem::dialogNotFocused));

    d.outcome.reset();
    d.start();
    d.focus(gedit, d.geditMain);
    d.handOff(false);
    d.runToOutcome();
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(*d.outcome, HandoffOutcome::notDelivered(HandoffOutcome::Problem::dialogNotFocused));
    EXPECT_TRUE(d.poster.posted.empty());
}

TEST(DialogWatcher, ADialogThatVanishesMidHandOffIsNeverOpened) {
    HandoffDesktop d;
    d.desktop.onSetText = [&](const std::string&, const std::string&) {
        d.desktop.node(d.zenityDialog).gone = true;
        d.focus(gedit, d.geditMain);
        return true;
    };
    d.start();
    d.handOff(true);
    d.runToOutcome();
    ASSERT_TRUE(d.outcome);
    EXPECT_EQ(*d.outcome, HandoffOutcome::notDelivered(HandoffOutcome::Problem::pathNotEntered));
    EXPECT_EQ(d.poster.posted, Events{"ctrl+l"});
    EXPECT_TRUE(std::filesystem::exists(d.readyFile));
}

TEST(AccessibilityActor, OneNamedQueueForTheProcess) {
    SerialQueue& queue = AccessibilityActor::shared();
    EXPECT_EQ(&queue, &AccessibilityActor::shared());
    EXPECT_EQ(queue.name(), "app.vandrel.accessibility");
    bool ranThere = false;
    EXPECT_TRUE(queue.sync([&] { ranThere = queue.isCurrent(); }));
    EXPECT_TRUE(ranThere);
}

TEST(DialogWatcher, RaisingAsksForTheDialogsWindow) {
    Desktop d;
    std::optional<std::pair<pid_t, std::string>> asked;
    d.desktop.onActivate = [&](pid_t pid, const std::string& title) {
        asked.emplace(pid, title);
        return true;
    };
    d.watcher->raiseDialog();
    EXPECT_FALSE(asked);
    d.start();
    d.watcher->raiseDialog();
    EXPECT_EQ(asked, (std::pair<pid_t, std::string>{zenity, ""}));
}

}  // namespace
}  // namespace vandrel
