/*
 * Tests the hand-off of a file to another program's file dialog at two levels. The first group
 * runs the steps of Handoff::run through runSteps on fake time against a ScriptedDriver, whose
 * flags decide each answer and whose call log shows what the steps did or left undone. The second
 * group builds a FieldDialog, a small fake accessibility tree with a recording input poster, and
 * calls LiveHandoffDriver on it directly. One test joins the two and runs the whole steps through
 * the live driver. Tests that enter, empty or close the field directly call findLocationField
 * first.
 */
#include "other_dialogs/handoff.h"

#include "other_dialogs/live_handoff_driver.h"
#include "platform/accessibility/fake_accessibility.h"
#include "platform/async/manual_executor.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace vandrel {
namespace {

using namespace std::chrono_literals;
using Path = std::filesystem::path;
using Problem = HandoffOutcome::Problem;

// Runs the steps on a manual executor until they end; gives the outcome and the fake time taken.
struct StepsRun {
    HandoffOutcome outcome;
    Duration took;
};

// Without a stillCurrent function the steps still press Open, as the outcome table below shows;
// with one, its answer decides at the end. Each call makes its own executor, so the times of two
// runs do not add up.
StepsRun runSteps(const Path& file, HandoffDriver& driver, bool mayFocus, Handoff::StillCurrent stillCurrent = {}) {
    ManualExecutor executor;
    const TimePoint start = executor.clock().now();
    TaskHandle<HandoffOutcome> handle = spawn(executor,
                                              Handoff::run(file, driver, mayFocus, Handoff::Timing::standard(),
                                                           executor.clock(), std::move(stillCurrent)));
    // Runs what is ready at the start before any fake time passes, so steps refused at once end
    // without the clock moving.
    executor.runPending();
    // Moves time in 5 ms steps, at most 10000 of them, which is 50 s of fake time. That is well
    // above the longest wait tested here, about 10 s, and keeps steps that never end from hanging
    // the test run.
    for (int i = 0; i < 10000 && !handle.isDone(); ++i) executor.advance(5ms);
    EXPECT_TRUE(handle.isDone());
    // Steps without a result give leftForUser with Problem::none, which no case here expects, so
    // such a run cannot pass for a good one.
    return {handle.result().value_or(HandoffOutcome::leftForUser(Problem::none)), executor.clock().now() - start};
}

// A dialog whose answers each case sets; every call is noted.
struct ScriptedDriver final : HandoffDriver {
    // Holds names in call order. The looks findLocationField, fieldFocused, fieldShown,
    // selectedFiles, openButtonState and fieldText leave no entry, so a test can compare the exact
    // list without depending on how often the steps look.
    std::vector<std::string> calls;
    bool focused = true;
    bool focusWorks = true;
    bool fieldAppears = true;
    // Set by openLocationField and not reset by closeLocationField, which drops stillFocused
    // instead.
    bool fieldOpened = false;
    bool fieldLeftOpen = false;  // open and focused, a path left in it by an earlier hand-off
    std::size_t fieldLooksBeforeItShows = 0;
    std::size_t fieldLooks = 0;
    bool entered = true;
    // Answers both fieldFocused and fieldShown, so in this dialog a field without the focus also
    // counts as not shown.
    bool stillFocused = true;
    // An empty vector means nothing is selected, nullopt that the selection could not be read. At
    // least one entry must be there before the first look, since selectedFiles takes size() - 1 as
    // its highest index and that wraps round for an empty list.
    std::vector<std::optional<std::vector<Path>>> selections;  // one per look; the last repeats
    OpenButtonState button = OpenButtonState::enabled;
    bool pressWorks = true;
    std::size_t looks = 0;
    // With nullopt the field cannot be read, and enterPath and clearField then leave it that way.
    std::optional<std::string> text = "";  // the field's
    bool clearWorks = true;
    std::string completion;                   // what GTK completes an emptied field with
    std::function<void()> onLook;             // at each look at the selection
    std::vector<std::string> selectedBefore;  // the names of the files the lists selected

    bool dialogFocused() override {
        calls.push_back("dialogFocused");
        return focused;
    }
    void focus() override {
        calls.push_back("focus");
        focused = focusWorks;
    }
    void openLocationField() override {
        calls.push_back("openLocationField");
        fieldOpened = true;
    }
    bool findLocationField() override {
        // Before the field is opened the answer is no and the look is not counted, so
        // fieldLooksBeforeItShows counts only from the opening.
        if (!fieldOpened && !fieldLeftOpen) return false;
        // The counter is compared before it goes up: with fieldLooksBeforeItShows at 2, the looks
        // numbered 0 and 1 fail and the third succeeds. When fieldAppears is false the counter
        // stays where it is.
        return fieldAppears && fieldLooks++ >= fieldLooksBeforeItShows;
    }
    bool enterPath(const std::string& path) override {
        calls.push_back("enterPath");
        // A refused entry leaves the old text in place, so the field never shows a path that was
        // reported as not entered.
        if (entered && text) text = path;
        return entered;
    }
    bool fieldFocused() override { return stillFocused; }
    void confirm() override { calls.push_back("confirm"); }
    std::optional<std::vector<Path>> selectedFiles() override {
        // Look n gets entry n, and looks past the end get the last one. With two entries, looks 0,
        // 1 and 2 give entries 0, 1 and 1.
        const std::size_t index = std::min(looks++, selections.size() - 1);
        // Runs after the look is counted and before the answer goes back, so a case can change the
        // field's text in the middle of the steps, as a person typing would.
        if (onLook) onLook();
        return selections[index];
    }
    OpenButtonState openButtonState() override { return button; }
    bool pressOpen() override {
        calls.push_back("pressOpen");
        return pressWorks;
    }
    std::optional<std::string> fieldText() override { return text; }
    void clearField() override {
        calls.push_back("clearField");
        // Emptying leaves the completion in the field, which is the empty string unless a case
        // sets it. With clearWorks off the entered path stays, and the steps can learn that only
        // by reading the field again.
        if (clearWorks && text) text = completion;
    }
    void closeLocationField() override {
        calls.push_back("closeLocationField");
        stillFocused = false;
    }
    bool fieldShown() override { return stillFocused; }
    std::vector<std::string> keepListSelection() override {
        calls.push_back("keepListSelection");
        return selectedBefore;
    }
    bool restoreListSelection() override {
        // Repeated calls in a row are noted once, so the expected lists hold however often the
        // steps ask again.
        if (calls.empty() || calls.back() != "restoreListSelection") calls.push_back("restoreListSelection");
        return true;
    }
    bool called(const std::string& name) const { return std::find(calls.begin(), calls.end(), name) != calls.end(); }
};

// The file the copy was made from changes while the steps run: the last look before Open finds it,
// and Open is not pressed. Unchanged, the look lets the steps press Open. It is looked at once,
// after the dialog selected the copy.
TEST(Handoff, AFileChangedDuringTheStepsIsNeverOpened) {
    testing::TempFolder folder;
    const Path file = folder / "copy.jpg";
    std::ofstream(file) << "x";
    for (const bool current : {false, true}) {
        SCOPED_TRACE(current ? "unchanged" : "changed");
        ScriptedDriver driver;
        // Look 1 finds nothing and look 2 finds the copy. Look 3 repeats the last entry and is the
        // second check before Open, so the count stands at 3 when stillCurrent is asked.
        driver.selections = {std::vector<Path>{}, std::vector{file}};
        std::vector<std::size_t> looked;
        const StepsRun run = runSteps(file, driver, false, [&] {
            // Notes the number of selection looks made so far, which shows both how often and at
            // what point the steps ask.
            looked.push_back(driver.looks);
            return current;
        });
        EXPECT_EQ(run.outcome, current ? HandoffOutcome::opened() : HandoffOutcome::notDelivered(Problem::fileChanged));
        EXPECT_EQ(driver.called("pressOpen"), current);
        EXPECT_EQ(looked, std::vector<std::size_t>{3}) << "once, after the dialog selected the copy";
    }
}

// After such a refusal no key or button of the dialog hands the copy over: its path is taken out of
// the location field, with whatever GTK completed it with, and the field is closed when the steps
// opened it, also when GTK completes the emptied field with the beginning the names in its folder
// share; what the person typed there since stays. Where the path cannot be taken out, the outcome
// says it was left.
TEST(Handoff, ARefusedCopyIsTakenOutOfTheDialogAgain) {
    testing::TempFolder folder;
    const Path file = folder / "copy.jpg";
    std::ofstream(file) << "x";
    struct Case {
        const char* what;
        // The members with defaults at the end may be left out of a row, which is why the shorter
        // rows below stop after the list of calls.
        bool fieldLeftOpen = false;
        bool clearWorks = true;
        std::optional<std::string> typedMeanwhile;  // by the person, while the steps looked
        bool unreadable = false;
        HandoffOutcome outcome;
        std::optional<std::string> text;  // the field's, at the end
        std::vector<std::string> calls;   // after pressOpen would have come
        std::vector<std::string> selectedBefore = {};
        std::string completion = "";  // of the emptied field
    };
    // What the field holds after the look decides the clean-up. The entered path, or text that
    // begins with it, is cleared. A name from selectedBefore is left in place, but the field is
    // closed and the list restored. Other text counts as the person's and nothing is touched. A
    // field that cannot be read, or that keeps the path, ends as leftForUser; the other rows end
    // as notDelivered.
    const std::vector<Case> cases = {
        {"the steps opened the field",
         false,
         true,
         std::nullopt,
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "",
         {"clearField", "closeLocationField", "restoreListSelection"}},
        {"the field was open already",
         true,
         true,
         std::nullopt,
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "",
         {"clearField", "restoreListSelection"}},
        {"the field refuses to be emptied",
         false,
         false,
         std::nullopt,
         false,
         HandoffOutcome::leftForUser(Problem::fileChanged),
         file.string(),
         {"clearField"}},
        {"the dialog wrote the name of the file selected before over the path",
         false,
         true,
         "mine.jpg",
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "mine.jpg",
         {"closeLocationField", "restoreListSelection"},
         {"mine.jpg"}},
        {"the person typed over the path",
         false,
         true,
         "/home/me/mine.jpg",
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "/home/me/mine.jpg",
         {}},
        {"the field cannot be read",
         false,
         true,
         std::nullopt,
         true,
         HandoffOutcome::leftForUser(Problem::fileChanged),
         std::nullopt,
         {}},
        {"the dialog completed the emptied field with the beginning of the names of the photos selected before",
         false,
         true,
         std::nullopt,
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "IMG_000",
         {"clearField", "closeLocationField", "restoreListSelection"},
         {"IMG_0002.jpg", "IMG_0003.jpg"},
         "IMG_000"},
        {"the dialog completed the emptied field with the beginning of the copy's name",
         false,
         true,
         std::nullopt,
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "cop",
         {"clearField", "closeLocationField", "restoreListSelection"},
         {},
         "cop"},
        {"the dialog completed the emptied field it had open before",
         true,
         true,
         std::nullopt,
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "IMG_",
         {"clearField", "restoreListSelection"},
         {"IMG_0002.jpg"},
         "IMG_"},
        {"the dialog completed the path entered",
         false,
         true,
         file.string() + ".bak",
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "",
         {"clearField", "closeLocationField", "restoreListSelection"}},
        {"the person typed a name of their own",
         false,
         true,
         "holiday.jpg",
         false,
         HandoffOutcome::notDelivered(Problem::fileChanged),
         "holiday.jpg",
         {},
         {"IMG_0002.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDriver driver;
        driver.fieldLeftOpen = c.fieldLeftOpen;
        driver.clearWorks = c.clearWorks;
        driver.selectedBefore = c.selectedBefore;
        driver.completion = c.completion;
        // The copy is selected from the first look on, so each case gets as far as the
        // stillCurrent check and is refused there.
        driver.selections = {std::vector{file}};
        // The looks come after enterPath, so this replaces the entered path before the steps clean
        // up. Rows that set neither member keep the path in the field.
        driver.onLook = [&] {
            if (c.typedMeanwhile) driver.text = c.typedMeanwhile;
            if (c.unreadable) driver.text.reset();
        };
        const StepsRun run = runSteps(file, driver, false, [] { return false; });
        EXPECT_EQ(run.outcome, c.outcome);
        EXPECT_EQ(driver.text, c.text);
        EXPECT_FALSE(driver.called("pressOpen"));
        // What follows confirm is the clean-up alone. Comparing that part exactly also shows that
        // keepListSelection is not called there, when the entered path could already have changed
        // the list.
        const auto entered = std::find(driver.calls.begin(), driver.calls.end(), "confirm");
        // Must stop the test here, as entered + 1 below would step past the end if confirm was
        // never called.
        ASSERT_NE(entered, driver.calls.end());
        EXPECT_EQ(std::vector<std::string>(entered + 1, driver.calls.end()), c.calls);
        // A field that was open already must not get the opening key, which would close it.
        EXPECT_EQ(driver.called("openLocationField"), !c.fieldLeftOpen);
    }
}

TEST(Handoff, StepsEndInTheRightOutcome) {
    testing::TempFolder folder;
    // The name holds é as the single code point U+00E9, while decomposed spells it as e followed
    // by the combining accent U+0301. The bytes differ and the text is the same.
    const Path file = folder / "caf\xC3\xA9.jpg";
    std::ofstream(file) << "x";
    const Path decomposed = folder / "cafe\xCC\x81.jpg";
    // The link points back at its own folder, so viaLink is a second path to the same existing
    // file.
    std::filesystem::create_symlink(folder.path(), folder / "link");
    const Path viaLink = folder / "link" / file.filename();
    const Path other = folder / "other.jpg";

    struct Case {
        const char* what;
        // Applied to a fresh driver whose selection is empty, so a row sets only what differs from
        // a focused dialog that works but selects nothing.
        std::function<void(ScriptedDriver&)> script;
        bool mayFocus;
        HandoffOutcome expected;
        std::vector<std::string> calledAlso;
        // Often the more important half of a row: after a failure the later keys and the press of
        // Open must not happen, since they would act on a dialog in an unknown state.
        std::vector<std::string> neverCalled;
    };
    const std::vector<Case> cases = {
        {"a focused dialog opens the file",
         [&](ScriptedDriver& d) { d.selections = {std::vector{file}}; },
         false,
         HandoffOutcome::opened(),
         {"openLocationField", "enterPath", "confirm", "pressOpen"},
         {"focus"}},
        {"not focused and may not focus",
         [&](ScriptedDriver& d) { d.focused = false; },
         false,
         HandoffOutcome::notDelivered(Problem::dialogNotFocused),
         {},
         {"focus", "openLocationField"}},
        {"focused on request",
         [&](ScriptedDriver& d) {
             d.focused = false;
             d.selections = {std::vector{file}};
         },
         true,
         HandoffOutcome::opened(),
         {"focus"},
         {}},
        {"never becomes focused",
         [&](ScriptedDriver& d) {
             // With focusWorks off, focus() is called but dialogFocused still answers false, so
             // the steps must look again after asking instead of relying on the request.
             d.focused = false;
             d.focusWorks = false;
         },
         true,
         HandoffOutcome::notDelivered(Problem::dialogNotFocused),
         {"focus"},
         {"openLocationField"}},
        {"a location field left open and focused by an earlier hand-off is used as it is",
         [&](ScriptedDriver& d) {
             d.fieldLeftOpen = true;
             d.selections = {std::vector{file}};
         },
         false,
         HandoffOutcome::opened(),
         {"enterPath", "pressOpen"},
         {"openLocationField"}},
        {"no location field",
         [&](ScriptedDriver& d) { d.fieldAppears = false; },
         false,
         HandoffOutcome::notDelivered(Problem::noLocationField),
         {"openLocationField"},
         {"enterPath"}},
        {"a location field shown three seconds late, as a busy screen reader lets it",
         [&](ScriptedDriver& d) {
             // The first 120 looks after the opening fail and the next one finds the field, which
             // still has to fall within the wait for it.
             d.fieldLooksBeforeItShows = 120;
             d.selections = {std::vector{file}};
         },
         false,
         HandoffOutcome::opened(),
         {"openLocationField", "enterPath", "pressOpen"},
         {}},
        {"path not entered",
         [&](ScriptedDriver& d) { d.entered = false; },
         false,
         HandoffOutcome::notDelivered(Problem::pathNotEntered),
         {},
         {"confirm"}},
        {"focus left the field",
         [&](ScriptedDriver& d) { d.stillFocused = false; },
         false,
         HandoffOutcome::notDelivered(Problem::focusLeftField),
         {"enterPath"},
         {"confirm"}},
        {"selected under a symbolic link",
         [&](ScriptedDriver& d) { d.selections = {std::vector{viaLink}}; },
         false,
         HandoffOutcome::opened(),
         {},
         {}},
        {"selected with another normalisation",
         [&](ScriptedDriver& d) { d.selections = {std::vector{decomposed}}; },
         false,
         HandoffOutcome::opened(),
         {},
         {}},
        {"selected late",
         [&](ScriptedDriver& d) {
             // Neither an empty selection nor an unreadable one ends the wait. Both are looked at
             // again until the third look shows the file.
             d.selections = {std::vector<Path>{}, std::nullopt, std::vector{file}};
         },
         false,
         HandoffOutcome::opened(),
         {},
         {}},
        {"selected with another file",
         [&](ScriptedDriver& d) {
             // The file being among the selected ones is not enough: with a second file selected,
             // Open would hand over both.
             d.selections = {std::vector{file, other}};
         },
         false,
         HandoffOutcome::leftForUser(Problem::notConfirmed),
         {"confirm"},
         {"pressOpen"}},
        {"selection unreadable",
         [&](ScriptedDriver& d) { d.selections = {std::nullopt}; },
         false,
         HandoffOutcome::leftForUser(Problem::notConfirmed),
         {},
         {"pressOpen"}},
        {"no default button",
         [&](ScriptedDriver& d) {
             // The selection is right in this row, so only the missing button keeps Open from
             // being pressed. The disabled row below works the same way.
             d.selections = {std::vector{file}};
             d.button = OpenButtonState::missing;
         },
         false,
         HandoffOutcome::leftForUser(Problem::openButtonMissing),
         {},
         {"pressOpen"}},
        {"default button disabled",
         [&](ScriptedDriver& d) {
             d.selections = {std::vector{file}};
             d.button = OpenButtonState::disabled;
         },
         false,
         HandoffOutcome::leftForUser(Problem::openButtonDisabled),
         {},
         {"pressOpen"}},
        {"selection changed before Open",
         [&](ScriptedDriver& d) {
             // The first look agrees and the second shows another file. This row fails if the
             // steps press Open on the first match without looking again.
             d.selections = {std::vector{file}, std::vector{other}};
         },
         false,
         HandoffOutcome::leftForUser(Problem::notConfirmed),
         {},
         {"pressOpen"}},
        {"press refused",
         [&](ScriptedDriver& d) {
             d.selections = {std::vector{file}};
             // Here pressOpen is called and reports failure. The outcome is leftForUser and not
             // notDelivered, because the path is already in the dialog.
             d.pressWorks = false;
         },
         false,
         HandoffOutcome::leftForUser(Problem::openNotPressed),
         {"pressOpen"},
         {}},
    };
    for (const Case& c : cases) {
        ScriptedDriver driver;
        // Gives selectedFiles an entry to return in rows that set no selection of their own. It
        // must come before the script, which may replace it.
        driver.selections = {std::vector<Path>{}};
        c.script(driver);
        StepsRun run = runSteps(file, driver, c.mayFocus);
        EXPECT_EQ(run.outcome, c.expected) << c.what << ": " << describe(run.outcome);
        for (const std::string& call : c.calledAlso) EXPECT_TRUE(driver.called(call)) << c.what << ": " << call;
        for (const std::string& call : c.neverCalled) EXPECT_FALSE(driver.called(call)) << c.what << ": " << call;
    }
}

// Checks how long the steps wait before they give up, with a lower and an upper bound. The upper
// one leaves 100 ms of room, as fake time moves in steps of 5 ms.
TEST(Handoff, WaitsTakeTheirTime) {
    testing::TempFolder folder;
    const Path file = folder / "a.jpg";
    std::ofstream(file) << "x";
    // No selections are needed here: the steps give up on the field before they look at the
    // selection.
    ScriptedDriver noField;
    noField.fieldAppears = false;
    StepsRun run = runSteps(file, noField, false);
    EXPECT_GE(run.took, 10s);
    EXPECT_LT(run.took, 10100ms);

    ScriptedDriver neverSelects;
    // The field and the path work and only the selection stays empty, so the time covers the
    // earlier pauses and the whole wait for the selection.
    neverSelects.selections = {std::vector<Path>{}};
    run = runSteps(file, neverSelects, false);
    EXPECT_EQ(run.outcome, HandoffOutcome::leftForUser(Problem::notConfirmed));
    // The parts add up to 1880 ms, and the run must end before 1980 ms. A change to the standard
    // timing has to be followed here.
    EXPECT_GE(run.took, 40ms + 340ms + 1500ms);
    EXPECT_LT(run.took, 40ms + 340ms + 1600ms);
}

// A path that cannot be handed over is refused before the dialog is touched, though the steps may
// focus it and it would select that very path.
TEST(Handoff, OnlyAReadyRegularFileIsHandedOver) {
    testing::TempFolder folder;
    std::ofstream(folder / "ok.jpg") << "x";
    std::ofstream(folder / "new\nline.jpg") << "x";
    std::filesystem::create_directory(folder / "dir");
    // These fail for different reasons: one is relative, one does not exist, one is a folder and
    // /dev/null is a device. The file with a line break in its name does exist, so there the name
    // itself is the reason.
    const std::vector<Path> bad = {
        "relative.jpg",
        folder / "gone.jpg",
        folder / "dir",
        folder / "new\nline.jpg",
        "/dev/null",
        folder / ("tab\tname.jpg"),
        Path("/" + std::string(5000, 'a')),
    };
    for (const Path& path : bad) {
        ScriptedDriver driver;
        // Makes the dialog agree with the path, so a refusal cannot come from a selection that
        // does not match.
        driver.selections = {std::vector{path}};
        EXPECT_EQ(runSteps(path, driver, true).outcome, HandoffOutcome::notDelivered(Problem::pathNotEntered)) << path;
        // The log stays wholly empty, without even dialogFocused, so the file is checked before
        // the first question to the dialog.
        EXPECT_TRUE(driver.calls.empty()) << path;
    }
    EXPECT_TRUE(Handoff::isDeliverable(folder / "ok.jpg"));
}

// The text is the kind of outcome with its problem in brackets; opened has no problem and so no
// brackets.
TEST(HandoffOutcome, TextForms) {
    EXPECT_EQ(describe(HandoffOutcome::opened()), "opened");
    EXPECT_EQ(describe(HandoffOutcome::notDelivered(Problem::noLocationField)), "notDelivered(noLocationField)");
    EXPECT_EQ(describe(HandoffOutcome::leftForUser(Problem::openButtonDisabled)), "leftForUser(openButtonDisabled)");
}

// A dialog with a location field, as GTK shows one after Ctrl+L.
struct FieldDialog {
    static constexpr pid_t pid = 700;
    FakeAccessibility desktop;
    FakeInputPoster poster;
    // Only its clock is handed to the driver, and no test here advances it, so time stands still
    // for the driver even while runSteps moves its own executor.
    ManualExecutor executor;
    // This and the two below are ids of nodes in desktop. Tests use them to change a node after
    // the driver was made, and the driver sees the change.
    std::string dialog;
    std::string field;
    std::string button;

    // Builds a dialog in which everything works: the window is active, the keyboard belongs to its
    // process, the field is focused and empty, and the default button can be pressed. Each test
    // then takes away the one condition it is about.
    FieldDialog() {
        std::string app = desktop.addApplication(pid, "zenity");
        FakeAccessibility::Node window;
        window.role = "file chooser";
        window.name = "Select a File";
        window.states.add(ElementState::active);
        window.pid = pid;
        dialog = desktop.add(window, app);
        FakeAccessibility::Node text;
        text.role = "text";
        text.pid = pid;
        text.states.add(ElementState::editable).add(ElementState::singleLine).add(ElementState::focused);
        // An engaged empty string, so the field reads as empty and not as unreadable.
        text.text = "";
        field = desktop.add(text, dialog);
        FakeAccessibility::Node ok;
        ok.role = "push button";
        ok.name = "OK";
        ok.pid = pid;
        ok.actions = {"click"};
        ok.states.add(ElementState::isDefault).add(ElementState::sensitive);
        button = desktop.add(ok, dialog);
        // The active window and the process with the input focus are set separately, so a test can
        // move the keyboard to another process while the dialog still counts as active.
        desktop.setActiveWindow(ActiveWindow{1, pid, std::nullopt, 0, "Select a File"});
        desktop.setInputFocusProcess(pid);
        // The callback holds this, so a FieldDialog must stay where it was built: in a copy it
        // would still write to the first one's field.
        poster.onCharacter = [this](char32_t) {
            // The typed text lands in the field (ASCII here).
            desktop.node(field).text = desktop.node(field).text.value_or("") + lastTyped();
        };
    }
    // The poster joins typed characters into one entry such as type:/tmp, so the last byte of the
    // newest entry is the character just typed. This holds for ASCII only, where a character is
    // one byte, and needs at least one entry.
    std::string lastTyped() const {
        const std::string& group = poster.posted.back();
        return group.substr(group.size() - 1);
    }
    // The driver works on this object's desktop, poster and clock, so the FieldDialog has to
    // outlive it. The tests declare it first for that reason.
    LiveHandoffDriver driver() {
        return LiveHandoffDriver(desktop.element(dialog), pid, desktop, poster, executor.clock(),
                                 {"/nonexistent", "/nonexistent/Pictures"});
    }
};

// A set that was accepted but reads back differently fails at once. Typing after it would add keys
// to a field that something else is changing.
TEST(LiveHandoffDriver, SetTextThatReadsBackOtherwiseTypesNothing) {
    FieldDialog d;
    // Reports success while the field ends up with another text, so only reading it back reveals
    // the difference.
    d.desktop.onSetText = [&](const std::string& id, const std::string&) {
        d.desktop.node(id).text = "/something/else";
        return true;
    };
    LiveHandoffDriver driver = d.driver();
    ASSERT_TRUE(driver.findLocationField());
    EXPECT_FALSE(driver.enterPath("/tmp/a.jpg"));
    EXPECT_TRUE(d.poster.posted.empty());
}

// The path goes in with é as one code point and reads back as e with a combining accent. Comparing
// bytes would take that for a failure, so the comparison has to allow for normalisation.
TEST(LiveHandoffDriver, AReadBackInAnotherNormalisationCountsAsEntered) {
    FieldDialog d;
    d.desktop.onSetText = [&](const std::string& id, const std::string&) {
        d.desktop.node(id).text = "/tmp/cafe\xCC\x81.jpg";
        return true;
    };
    LiveHandoffDriver driver = d.driver();
    ASSERT_TRUE(driver.findLocationField());
    EXPECT_TRUE(driver.enterPath("/tmp/caf\xC3\xA9.jpg"));
}

TEST(LiveHandoffDriver, ARefusedSetIsTypedInChunksEachAfterAFocusCheck) {
    FieldDialog d;
    // 5 characters, 34 and 6 make 45, which gives two full chunks of 20 and a last one of 5.
    const std::string path = "/tmp/" + std::string(34, 'p') + "/a.jpg";  // 45 UTF-16 units
    ASSERT_EQ(path.size(), 45u);
    std::vector<std::size_t> focusQueriesAtKey;
    // Replaces the callback of FieldDialog and notes how many focus queries had been made when
    // each key arrived. The count rises between two keys only where the driver looked at the focus
    // again.
    d.poster.onCharacter = [&](char32_t c) {
        focusQueriesAtKey.push_back(d.desktop.focusQueries);
        d.desktop.node(d.field).text = d.desktop.node(d.field).text.value_or("") + static_cast<char>(c);
    };
    LiveHandoffDriver driver = d.driver();
    ASSERT_TRUE(driver.findLocationField());
    EXPECT_TRUE(driver.enterPath(path));
    EXPECT_EQ(d.poster.posted, (std::vector<std::string>{"ctrl+a", "type:" + path}));
    ASSERT_EQ(focusQueriesAtKey.size(), 45u);
    // The field's focus is looked at again before keys 0, 20 and 40 only.
    std::vector<std::size_t> checkedBefore;
    // Starts at 1 because key 0 has no key before it to compare with, so the check before the
    // first chunk does not appear in the result.
    for (std::size_t i = 1; i < focusQueriesAtKey.size(); ++i) {
        if (focusQueriesAtKey[i] != focusQueriesAtKey[i - 1]) checkedBefore.push_back(i);
    }
    EXPECT_EQ(checkedBefore, (std::vector<std::size_t>{20, 40}));
}

// Focus is lost inside the first chunk's last key, and the check before key 20 must notice it.
// Exactly 20 of the 45 characters land in the field and enterPath reports failure.
TEST(LiveHandoffDriver, FocusLostBeforeTheSecondChunkStopsTyping) {
    FieldDialog d;
    const std::string path = "/tmp/" + std::string(34, 'p') + "/a.jpg";
    d.poster.onCharacter = [&](char32_t c) {
        std::string& text = *d.desktop.node(d.field).text;
        text += static_cast<char>(c);
        // Replaces the whole set of states, leaving the field editable but without the focus.
        if (text.size() == 20) d.desktop.node(d.field).states = ElementStates().add(ElementState::editable);
    };
    LiveHandoffDriver driver = d.driver();
    ASSERT_TRUE(driver.findLocationField());
    EXPECT_FALSE(driver.enterPath(path));
    EXPECT_EQ(d.desktop.node(d.field).text->size(), 20u);
}

TEST(LiveHandoffDriver, NoKeyWhenTheKeyboardIsElsewhere) {
    FieldDialog d;
    // The dialog is still the active window, but another process has the keyboard. The field is
    // found all the same, since finding it needs no key, while opening it and typing are held
    // back.
    d.desktop.setInputFocusProcess(999);
    LiveHandoffDriver driver = d.driver();
    driver.openLocationField();
    ASSERT_TRUE(driver.findLocationField());
    EXPECT_FALSE(driver.enterPath("/tmp/a.jpg"));
    d.desktop.setInputFocusProcess(FieldDialog::pid);
    // The reverse case: the keyboard is back with the dialog's process, but the window no longer
    // counts as active, and Ctrl+L is again held back.
    d.desktop.node(d.dialog).states = {};
    driver.openLocationField();
    EXPECT_TRUE(d.poster.posted.empty());
}

TEST(LiveHandoffDriver, CharactersOffTheKeyboardMapEndTyping) {
    FieldDialog d;
    LiveHandoffDriver driver = d.driver();
    ASSERT_TRUE(driver.findLocationField());
    // The three bytes are the euro sign. The five characters before it are typed, then typing
    // ends, so nothing after it reaches the field and enterPath reports failure.
    EXPECT_FALSE(driver.enterPath("/tmp/\xE2\x82\xAC.jpg"));
    EXPECT_EQ(d.desktop.node(d.field).text, "/tmp/");
}

// The field is emptied through its editable text; where that is refused, by Ctrl+A and BackSpace,
// and only while the field has the keyboard: elsewhere BackSpace would act on another part of the
// dialog. Ctrl+L closes the field only while it has the focus, as it would open it otherwise.
TEST(LiveHandoffDriver, TheFieldIsEmptiedAndClosedOnlyWhileItHasTheKeyboard) {
    {
        FieldDialog d;
        // Lets the text be set directly, so emptying needs no key and the poster stays empty.
        d.desktop.node(d.field).editableText = true;
        d.desktop.node(d.field).text = "/tmp/a.jpg";
        LiveHandoffDriver driver = d.driver();
        ASSERT_TRUE(driver.findLocationField());
        driver.clearField();
        EXPECT_EQ(driver.fieldText(), "");
        EXPECT_TRUE(d.poster.posted.empty());
    }
    {
        FieldDialog d;
        d.desktop.node(d.field).text = "/tmp/a.jpg";
        LiveHandoffDriver driver = d.driver();
        ASSERT_TRUE(driver.findLocationField());
        driver.clearField();
        // Without editable text the driver falls back to keys. Ctrl+A comes first so that one
        // BackSpace removes the whole text and not just its last character.
        EXPECT_EQ(d.poster.posted, (std::vector<std::string>{"ctrl+a", "backspace"}));
        driver.closeLocationField();
        EXPECT_EQ(d.poster.posted.back(), "ctrl+l");
    }
    // Two separate conditions are tried, as the field can keep its focus state while another
    // program has the keyboard, and can lose it while the dialog's process still has it. Either
    // one must hold back all keys and leave the text as it was.
    for (const bool keyboardElsewhere : {true, false}) {
        SCOPED_TRACE(keyboardElsewhere ? "the keyboard in another program" : "the field lost the focus");
        FieldDialog d;
        d.desktop.node(d.field).text = "/tmp/a.jpg";
        LiveHandoffDriver driver = d.driver();
        ASSERT_TRUE(driver.findLocationField());
        if (keyboardElsewhere) {
            d.desktop.setInputFocusProcess(999);
        } else {
            d.desktop.node(d.field).states = ElementStates().add(ElementState::editable);
        }
        driver.clearField();
        driver.closeLocationField();
        EXPECT_TRUE(d.poster.posted.empty());
        EXPECT_EQ(driver.fieldText(), "/tmp/a.jpg");
    }
}

// A path entered in the location field takes the list's selection away; after a refusal the files
// selected before are selected again, by name, only while the list selects nothing. A file saved
// anew is listed again a moment later, maybe in another row: until then the steps wait.
TEST(LiveHandoffDriver, TheFilesSelectedBeforeTheStepsAreSelectedAgain) {
    struct Case {
        const char* what;
        std::function<void(FieldDialog&, const std::string& table)> meanwhile;
        // What restoreListSelection returns: true when nothing is left to do, also when the
        // person's own selection is kept, and false when the file is not in the list yet and the
        // steps should ask again.
        bool done;
        std::vector<std::size_t> selectedAtTheEnd;
    };
    // Changes the name of the cell at a row and leaves the selection alone, which stands in for
    // the list being sorted or filled anew. A row outside the list throws.
    const auto rename = [](FieldDialog& d, const std::string& table, std::size_t row, const char* name) {
        d.desktop.node(d.desktop.node(table).rows->at(row)).name = name;
    };
    const std::vector<Case> cases = {
        {"the entered path took the selection away",
         [](FieldDialog& d, const std::string& table) { d.desktop.selectRows(table, {}); },
         true,
         {1}},
        {"the person selected another row",
         [](FieldDialog& d, const std::string& table) { d.desktop.selectRows(table, {2}); },
         true,
         {2}},
        {"the file is listed again in another row",
         [&](FieldDialog& d, const std::string& table) {
             d.desktop.selectRows(table, {});
             // After both renames row 1 is c.jpg and row 2 is b.jpg, so selecting the remembered
             // row number 1 would pick the wrong file. Only a search by name gives row 2.
             rename(d, table, 1, "c.jpg");
             rename(d, table, 2, "b.jpg");
         },
         true,
         {2}},
        {"the file is not listed yet",
         [&](FieldDialog& d, const std::string& table) {
             d.desktop.selectRows(table, {});
             // Now rows 1 and 2 are both c.jpg and b.jpg is nowhere, so nothing may be selected
             // and the answer is false.
             rename(d, table, 1, "c.jpg");
         },
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldDialog d;
        FakeAccessibility::Node list;
        list.role = "table";
        list.pid = FieldDialog::pid;
        const std::string table = d.desktop.add(list, d.dialog);
        std::vector<std::string> cells;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
            FakeAccessibility::Node cell;
            cell.role = "table cell";
            cell.name = name;
            cell.pid = FieldDialog::pid;
            cells.push_back(d.desktop.add(cell, table));
        }
        // The position in this list is the row number used by selectRows and rename.
        d.desktop.node(table).rows = cells;
        d.desktop.selectRows(table, {1});
        LiveHandoffDriver driver = d.driver();
        // Has to come before the selection changes, as it remembers the names that
        // restoreListSelection looks for. Here that is b.jpg, in row 1.
        driver.keepListSelection();
        c.meanwhile(d, table);
        EXPECT_EQ(driver.restoreListSelection(), c.done);
        EXPECT_EQ(d.desktop.element(table).selectedRowIndices(), c.selectedAtTheEnd);
    }
}

// Many rows selected before, as for a merge or a ZIP of many files, are all selected again, asked
// together.
TEST(LiveHandoffDriver, ManyFilesSelectedBeforeTheStepsAreAllSelectedAgain) {
    FieldDialog d;
    FakeAccessibility::Node list;
    list.role = "table";
    list.pid = FieldDialog::pid;
    const std::string table = d.desktop.add(list, d.dialog);
    std::vector<std::string> cells;
    std::vector<std::size_t> selected;
    for (std::size_t row = 0; row < 300; ++row) {
        FakeAccessibility::Node cell;
        cell.role = "table cell";
        cell.name = "IMG_" + std::to_string(1000 + row) + ".jpg";
        cell.pid = FieldDialog::pid;
        cells.push_back(d.desktop.add(cell, table));
        // Leaves out each third row: of 300 rows, 200 are selected, in pairs such as 1, 2 and 4,
        // 5. With these gaps, selecting one range from the first row to the last would not pass.
        if (row % 3 != 0) selected.push_back(row);
    }
    d.desktop.node(table).rows = cells;
    d.desktop.selectRows(table, selected);
    LiveHandoffDriver driver = d.driver();
    // One name comes back for each selected row, so a limit on how many are remembered would show
    // here and not only after the restore.
    EXPECT_EQ(driver.keepListSelection().size(), selected.size());
    d.desktop.selectRows(table, {});
    EXPECT_TRUE(driver.restoreListSelection());
    std::vector<std::size_t> selectedAgain = d.desktop.element(table).selectedRowIndices().value_or(
        std::vector<std::size_t>{});
    // Only the set of rows matters, so the order in which the list reports them is evened out
    // before the comparison.
    std::sort(selectedAgain.begin(), selectedAgain.end());
    EXPECT_EQ(selectedAgain, selected);
}

// A dialog in a folder of photos named as cameras name them: GTK completes its location field,
// emptied, with the beginning all the names share. After a refusal the field the steps opened is
// closed all the same, and the list selects the photos the person had selected, one or many.
TEST(LiveHandoffDriver, ARefusalInAFolderOfCameraNamesLeavesThePersonsPhotosSelected) {
    struct Case {
        const char* what;
        const char* copy;
        // Rows are numbered from 0 and the names from 1, so row 1 is IMG_0002.jpg. Nine photos run
        // to IMG_0009.jpg and share IMG_000, while ninety run to IMG_0090.jpg and share only
        // IMG_00.
        std::size_t photos;
        std::vector<std::size_t> selected;
        std::string completion;
    };
    std::vector<std::size_t> many;
    for (std::size_t row = 0; row < 90; ++row) many.push_back(row);
    // In the first case the copy has the name of the selected photo. In the second its name has
    // nothing in common with the completion, so the leftover text can be recognised only by the
    // names that were selected.
    const std::vector<Case> cases = {
        {"one photo", "IMG_0002.jpg", 9, {1}, "IMG_000"},
        {"a ZIP of many", "Photos.zip", 90, many, "IMG_00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder folder;
        const Path copy = folder / c.copy;
        std::ofstream(copy) << "x";
        FieldDialog d;
        // Takes away the focus FieldDialog gives the field, so the steps have to open it with
        // Ctrl+L and must close it themselves afterwards.
        d.desktop.node(d.field).states = ElementStates().add(ElementState::editable).add(ElementState::singleLine);
        FakeAccessibility::Node list;
        list.role = "table";
        list.pid = FieldDialog::pid;
        const std::string table = d.desktop.add(list, d.dialog);
        std::vector<std::string> cells;
        for (std::size_t row = 0; row < c.photos; ++row) {
            FakeAccessibility::Node cell;
            cell.role = "table cell";
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04zu.jpg", row + 1);
            cell.name = name;
            cell.pid = FieldDialog::pid;
            cells.push_back(d.desktop.add(cell, table));
        }
        d.desktop.node(table).rows = cells;
        d.desktop.selectRows(table, c.selected);
        // As GTK does: Ctrl+L opens the field and, while it has the focus, closes it; a path in it
        // takes the list's selection away; emptied, it is completed with what all the names begin with.
        d.poster.onChord = [&](KeyChord chord) {
            if (chord != KeyChord{Key::l, true}) return;
            FakeAccessibility::Node& field = d.desktop.node(d.field);
            if (field.states.has(ElementState::focused)) {
                field.states = ElementStates().add(ElementState::editable).add(ElementState::singleLine);
            } else {
                field.states.add(ElementState::focused).add(ElementState::showing);
            }
        };
        d.desktop.onSetText = [&](const std::string& id, const std::string& text) {
            // An emptied field does not read back as empty here but holds the completion, and the
            // steps must not take that for text the person typed.
            d.desktop.node(id).text = text.empty() ? c.completion : text;
            // Clears the list as soon as the path is entered, so the photos can be selected at the
            // end only if their names were kept before that.
            if (!text.empty()) d.desktop.selectRows(table, {});
            return true;
        };
        LiveHandoffDriver driver = d.driver();
        // The focused field with the path in it counts as the selection, so the steps get as far
        // as the stillCurrent check, which then refuses.
        const StepsRun run = runSteps(copy, driver, false, [] { return false; });
        EXPECT_EQ(run.outcome, HandoffOutcome::notDelivered(Problem::fileChanged));
        // The first chord opens the field and the second closes it. No typing or BackSpace stands
        // between them, since the text is set directly both times.
        EXPECT_EQ(d.poster.posted, (std::vector<std::string>{"ctrl+l", "ctrl+l"})) << "the field is closed";
        EXPECT_FALSE(d.desktop.node(d.field).states.has(ElementState::focused));
        std::vector<std::size_t> selectedAgain = d.desktop.element(table).selectedRowIndices().value_or(
            std::vector<std::size_t>{});
        std::sort(selectedAgain.begin(), selectedAgain.end());
        EXPECT_EQ(selectedAgain, c.selected);
    }
}

// Takes the button's properties away one after another: enabled needs both the default and the
// sensitive state, disabled is default alone, and without the default state the button counts as
// missing.
TEST(LiveHandoffDriver, DefaultButtonStateAndPress) {
    FieldDialog d;
    LiveHandoffDriver driver = d.driver();
    EXPECT_EQ(driver.openButtonState(), OpenButtonState::enabled);
    EXPECT_TRUE(driver.pressOpen());
    d.desktop.node(d.button).states = ElementStates().add(ElementState::isDefault);
    EXPECT_EQ(driver.openButtonState(), OpenButtonState::disabled);
    // A button that offers no action cannot be pressed, and pressOpen says so instead of reporting
    // a press that never took place.
    d.desktop.node(d.button).actions = {};
    EXPECT_FALSE(driver.pressOpen());
    d.desktop.node(d.button).states = {};
    EXPECT_EQ(driver.openButtonState(), OpenButtonState::missing);
    EXPECT_FALSE(driver.pressOpen());
}

// While the location field has the focus, its text is taken as the one selected file, whatever a
// list might show.
TEST(LiveHandoffDriver, TheFocusedLocationFieldIsTheSelection) {
    FieldDialog d;
    LiveHandoffDriver driver = d.driver();
    ASSERT_TRUE(driver.findLocationField());
    d.desktop.node(d.field).text = "/tmp/x/a.jpg";
    EXPECT_EQ(driver.selectedFiles(), std::vector<Path>{"/tmp/x/a.jpg"});
    d.desktop.node(d.field).text = "";
    // An empty field gives an empty list and not nullopt, so the steps can tell nothing selected
    // from a selection that could not be read.
    EXPECT_EQ(driver.selectedFiles(), std::vector<Path>{});
    // Once the dialog has vanished, the driver made earlier must answer no or missing for its
    // field, its focus and its button, although their nodes were found before.
    d.desktop.node(d.dialog).gone = true;
    EXPECT_FALSE(driver.fieldFocused());
    EXPECT_FALSE(driver.dialogFocused());
    EXPECT_EQ(driver.openButtonState(), OpenButtonState::missing);
}

}  // namespace
}  // namespace vandrel
