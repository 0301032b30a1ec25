#pragma once

// Watching for other programs' Open dialogs and following the one the bar is
// attached to.

#include "other_dialogs/app_exclusions.h"
#include "other_dialogs/dialog_selection.h"
#include "other_dialogs/handoff.h"
#include "other_dialogs/live_handoff_driver.h"
#include "other_dialogs/open_dialog.h"
#include "platform/accessibility/accessibility_backend.h"
#include "platform/accessibility/input_poster.h"
#include "platform/async/executor.h"
#include "platform/async/task.h"
#include "platform/process/process_identity.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vandrel {

// Notices when the program in front shows an Open dialog, attaches to it, follows its frame and
// selection, notices when it goes, and reports all of it as events; and hands a file to the
// attached dialog. It polls, but for the dialog's frame where the window system tells of its moves. Every operation but construction runs on the accessibility actor (the
// executor given), and events are delivered there, synchronously.
class DialogWatcher : public std::enable_shared_from_this<DialogWatcher> {
public:
    struct FrontApp {
        pid_t pid = 0;
        std::string name;  // the accessibility bus's application name, or "this app"
        bool isExcluded = false;
        std::optional<AXElement> application;  // its element on the bus, once looked up
        bool operator==(const FrontApp&) const = default;
    };

    struct Permission {
        bool trusted = false;
        bool operator==(const Permission&) const = default;
    };
    struct Attached {
        AXElement dialog;
        std::string appName;
        Rect frame;  // X root coordinates: origin top left, y down
        // The dialog's controls, as OpenDialog::controls finds them.
        std::vector<BarPlacement::Control> controls;
        // Its file list lets several files be chosen at once.
        bool takesSeveralFiles = false;
        bool operator==(const Attached&) const = default;
    };
    // The dialog moved or changed size, or its controls moved within it.
    struct Moved {
        Rect frame;
        std::vector<BarPlacement::Control> controls;
        bool operator==(const Moved&) const = default;
    };
    struct Selection {
        DialogSelection selection;
        bool operator==(const Selection&) const = default;
    };
    struct Detached {
        bool stillOpen = false;  // the dialog may still exist but is not in front
        bool operator==(const Detached&) const = default;
    };
    // The attached dialog's program told its name after the attach, which named it "this app".
    struct Named {
        std::string appName;
        bool operator==(const Named&) const = default;
    };
    // The attached dialog's file list, found only after the attach (a program slow to fill its
    // dialog), lets several files be chosen where the attach told it doesn't, or the other way.
    struct Listed {
        bool takesSeveralFiles = false;
        bool operator==(const Listed&) const = default;
    };
    using Event = std::variant<Permission, Attached, Moved, Selection, Detached, Named, Listed>;

    // Everything the watcher reaches; the defaults are the real ones.
    struct Environment {
        Executor& actor;
        AccessibilityBackend& backend;
        InputPoster& poster;
        std::function<std::vector<std::string>(pid_t)> identities = ProcessIdentity::of;
        pid_t ownPID = ::getpid();
        OpenDialog::Places places = OpenDialog::userPlaces();
        SelectionResolver::Lookup lookup = fileSystemLookup;
        Handoff::Timing timing = Handoff::Timing::standard();
    };

    static constexpr Duration enabledInterval = std::chrono::milliseconds(150);
    static constexpr Duration disabledInterval = std::chrono::seconds(1);
    // The dialog's frame is read this often where the window system does not tell of its moves.
    static constexpr Duration framePeriod = std::chrono::nanoseconds(8'333'333);
    static constexpr Duration selectionPeriod = std::chrono::milliseconds(150);
    // The file lists found are looked at this often, and looked for again through the whole dialog
    // (hundreds of reads) when one no longer shows as a list, or after the longer while in case
    // another shows beside them.
    static constexpr Duration listsLifetime = std::chrono::milliseconds(500);
    static constexpr Duration listsSearchPeriod = std::chrono::seconds(5);
    static constexpr Duration notDialogLifetime = std::chrono::seconds(1);
    static constexpr Duration nameGrace = std::chrono::milliseconds(500);
    // How long a dialog just mapped may show no default button before it is announced all the same.
    static constexpr Duration buttonsGrace = std::chrono::seconds(2);
    // What one pass (a detection tick, a following turn) may read of other programs' trees. GTK's
    // Open dialog is recognised, placed and read in a few thousand reads; a program with a huge
    // tree, or one that no longer answers, holds the watcher no longer than this, and a pass cut
    // short concludes nothing.
    static constexpr std::size_t passReads = 10000;
    static constexpr Duration passTime = std::chrono::seconds(2);
    // A selection of thousands of files takes a few reads of each selected row; what a pass could
    // not read, the next goes on with.
    static constexpr std::size_t selectionReads = 25 * OpenDialog::selectionRowLimit;

    // Starts nothing.
    static std::shared_ptr<DialogWatcher> make(Environment environment, AppExclusions exclusions,
                                               std::function<void(const Event&)> onEvent);
    ~DialogWatcher();

    void start();
    void stop();
    // From any thread: the reads under way and all that follow fail at once, so that a stop posted
    // next runs without waiting for a slow program; start reads again.
    void interruptReads() { env_.backend.readBudget().interrupt(); }
    void setEnabled(bool enabled);
    void setExclusions(AppExclusions exclusions);
    void requestPermission();
    void raiseDialog();
    // Calls completion on the actor with the outcome; a hand-off always runs to one. `stillCurrent`,
    // when given, is asked on the actor right before Open is pressed.
    void handOff(std::filesystem::path file, bool mayFocus, std::function<void(HandoffOutcome)> completion,
                 Handoff::StillCurrent stillCurrent = {});

    // Why the desktop cannot be watched, as last seen.
    AccessibilityReason reason() const { return reason_; }
    bool isPaused() const { return paused_; }
    int frameFailures() const { return frameFailures_; }

private:
    DialogWatcher(Environment environment, AppExclusions exclusions, std::function<void(const Event&)> onEvent);

    static Task<void> detectionLoop(std::weak_ptr<DialogWatcher> weak);
    static Task<void> followingLoop(std::weak_ptr<DialogWatcher> weak);
    static Task<void> runHandOff(std::shared_ptr<DialogWatcher> self, std::shared_ptr<LiveHandoffDriver> driver,
                                 std::filesystem::path file, bool mayFocus, Handoff::StillCurrent stillCurrent,
                                 std::function<void(HandoffOutcome)> completion);

    void detect();
    // Whether the pass ran out of its reads: what it read is incomplete.
    bool passCutShort() { return env_.backend.readBudget().isSpent(); }
    // A pass that concluded nothing: the attached dialog's program keeps it through a gap, another
    // program in front takes the bar away.
    void inconclusive(bool sameProcess);
    void focusGap();
    const FrontApp& frontApp(const ActiveWindow& window);
    std::optional<AXElement> frontApplication();
    void attach(const AXElement& dialog, pid_t pid, const std::string& appName, const Rect& frame,
                OpenDialog::Controls controls);
    // Has the window system tell of the attached dialog's window, where it can.
    void watchWindow(pid_t pid, const Rect& frame);
    // The window system told that the dialog of that attachment moved, or changed otherwise.
    void windowChanged(std::uint64_t attachment);
    bool isStillMapping(const AXElement& dialog);
    void detach(bool stillOpen);
    void followFrame();
    void followName(const FrontApp& front);
    void followControls();
    // Whether a file list took another size since the last look: an expander or a row shown or
    // hidden in a dialog that kept its size gives it less room or more.
    bool listsReshaped();
    void followSelection();
    // A path a hand-off left in the location field is what the dialog would open, whatever its lists
    // select: the selection for as long as the field holds it. A click on a file puts that file's
    // name there instead.
    DialogSelection withPathLeft(DialogSelection read);
    // Whether `after` names no file that `before` did not: none, unreadable or fewer files.
    static bool losesFiles(const DialogSelection& before, const DialogSelection& after);
    bool isKnownNotDialog(const AXElement& window);
    void post(const Event& event) const { onEvent_(event); }

    Environment env_;
    AppExclusions exclusions_;
    std::function<void(const Event&)> onEvent_;
    std::optional<TaskHandle<void>> detection_;
    std::optional<TaskHandle<void>> following_;
    std::optional<bool> trusted_;
    AccessibilityReason reason_ = AccessibilityReason::available;
    bool started_ = false;
    bool paused_ = false;
    bool isEnabled_ = true;
    std::optional<AXElement> dialog_;
    std::optional<pid_t> dialogPID_;
    std::string dialogAppName_;
    std::optional<Rect> lastFrame_;
    std::vector<BarPlacement::Control> controls_;
    // The dialog changed size since its controls were read: they are read again with the
    // selection, not at every frame of a resize.
    bool controlsStale_ = false;
    bool controlsShowButtons_ = false;  // the last read found the dialog's default button
    // The file lists' sizes as last seen (at 0,0).
    std::vector<Rect> listSizes_;
    TimePoint controlsReadAt_;
    // A dialog in front that showed no default button yet, and since when.
    std::optional<std::pair<AXElement, TimePoint>> mapping_;
    int frameFailures_ = 0;
    int focusGaps_ = 0;
    std::optional<FrontApp> front_;
    bool nameUnknown_ = false;
    TimePoint frontSeenAt_;
    std::vector<AXElement> lists_;
    bool takesSeveralFiles_ = false;  // as told of the attached dialog
    TimePoint listsFoundAt_;
    TimePoint listsCheckedAt_;
    OpenDialog::SelectionReader selectionReader_;
    std::optional<DialogSelection> selection_;
    // The window system's watch on the attached dialog's window: with one, its frame is read when
    // the window system tells of a change, not at every frame of the display.
    std::unique_ptr<WindowWatch> windowWatch_;
    std::uint64_t attachment_ = 0;
    // The location field a hand-off left its file's path in, its dialog, and that file.
    struct PathLeft {
        AXElement dialog;
        AXElement field;
        std::filesystem::path file;
    };
    std::optional<PathLeft> pathLeft_;
    // A reading with fewer files than the last one told, waiting for the next to agree.
    std::optional<DialogSelection> doubtedSelection_;
    TimePoint selectionDue_;
    std::vector<std::pair<AXElement, TimePoint>> notDialogs_;
};

// "permission(true)", "attached(zenity, 10,20,300,200)", "moved(...)", "selection(none)",
// "detached(false)", "named(zenity)"
std::string describe(const DialogWatcher::Event& event);

}  // namespace vandrel
