#pragma once

// Handing a fixed file to another program's Open dialog.

#include "platform/async/clock.h"
#include "platform/async/task.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// How a hand-off of one file to another program's Open dialog ended.
struct HandoffOutcome {
    enum class Kind { opened, notDelivered, leftForUser };
    enum class Problem {
        none,
        dialogNotFocused,
        noLocationField,
        pathNotEntered,
        focusLeftField,
        notConfirmed,
        openButtonMissing,
        openButtonDisabled,
        openNotPressed,
        // The file the copy was made from changed during the hand-off: Open was not pressed, and the
        // copy's path was taken out of the location field again (notDelivered) or could not be
        // (leftForUser).
        fileChanged,
    };

    Kind kind = Kind::opened;
    Problem problem = Problem::none;

    static HandoffOutcome opened() { return {Kind::opened, Problem::none}; }
    // Stopped before the path was confirmed: the dialog's selection was not changed.
    static HandoffOutcome notDelivered(Problem problem) { return {Kind::notDelivered, problem}; }
    // The path was confirmed but Open was not pressed: the user finishes by hand.
    static HandoffOutcome leftForUser(Problem problem) { return {Kind::leftForUser, problem}; }

    bool operator==(const HandoffOutcome&) const = default;
};

std::string_view rawValue(HandoffOutcome::Problem problem);
// "opened", "notDelivered(noLocationField)", "leftForUser(openButtonDisabled)"
std::string describe(const HandoffOutcome& outcome);

enum class OpenButtonState { missing, disabled, enabled };

// The operations the hand-off steps make on one dialog; called on the accessibility actor only.
class HandoffDriver {
public:
    virtual ~HandoffDriver() = default;

    virtual bool dialogFocused() = 0;
    virtual void focus() = 0;
    virtual void openLocationField() = 0;
    virtual bool findLocationField() = 0;
    virtual bool enterPath(const std::string& path) = 0;
    virtual bool fieldFocused() = 0;
    virtual void confirm() = 0;
    // Empty when nothing is selected; none when the selection cannot be read.
    virtual std::optional<std::vector<std::filesystem::path>> selectedFiles() = 0;
    virtual OpenButtonState openButtonState() = 0;
    virtual bool pressOpen() = 0;
    // The text of the location field found last; none when it cannot be read.
    virtual std::optional<std::string> fieldText() = 0;
    // Empties that field.
    virtual void clearField() = 0;
    // Closes the location field, which must have the keyboard focus and hold no path.
    virtual void closeLocationField() = 0;
    // Whether the location field found last still shows.
    virtual bool fieldShown() = 0;
    // Remembers which rows of the dialog's file lists are selected, before the steps change anything;
    // gives the names of the files they show.
    virtual std::vector<std::string> keepListSelection() = 0;
    // Selects those files again where their lists select nothing now and still show their folder: a
    // path entered in the location field takes the lists' selection away. False while one of them
    // is not listed (again) yet: a file saved anew leaves its list for a moment. Asked again and
    // again while the dialog settles.
    virtual bool restoreListSelection() = 0;
};

namespace Handoff {

struct Timing {
    Duration poll = std::chrono::milliseconds(25);
    Duration focus = std::chrono::milliseconds(500);
    // GTK holds each key until a screen reader has answered it: on a busy machine, with the screen
    // reader still reading the dialog just activated, Ctrl+L shows the field seconds later.
    Duration locationField = std::chrono::seconds(10);
    Duration settle = std::chrono::milliseconds(40);
    Duration dialogBusy = std::chrono::milliseconds(340);
    Duration confirmation = std::chrono::milliseconds(1500);

    static Timing standard() { return {}; }
    bool operator==(const Timing&) const = default;
};

// A file that may be handed over: an absolute path of an existing regular file, no control
// character (a typed newline would act as Return), at most PATH_MAX bytes.
bool isDeliverable(const std::filesystem::path& file);

// Whether the dialog selects exactly that one file (symbolic links and Unicode normalisation
// aside).
bool selectsOnly(const std::optional<std::vector<std::filesystem::path>>& selection, const std::filesystem::path& file);

// Whether what is being handed over is still made from the file as it is now; asked a last time
// right before Open is pressed.
using StillCurrent = std::function<bool()>;

// The steps: focus, the location field, the path, a check that the dialog selects exactly the file,
// a last look that the file it was made from is as it was (when `stillCurrent` is given), then
// Open. When that look finds the file changed, the path is taken out of the field again, with what
// GTK completed it with, the field closed when the steps opened it, and the rows the dialog's lists
// selected before selected again, so that no key of the dialog hands the copy over and the person
// finds the dialog as they had it. Runs on the executor of the task that awaits it, sleeping on
// `clock`; always runs to an outcome. The driver must outlive the task.
Task<HandoffOutcome> run(std::filesystem::path file, HandoffDriver& driver, bool mayFocus, Timing timing,
                         const Clock& clock, StillCurrent stillCurrent = {});

}  // namespace Handoff
}  // namespace vandrel
