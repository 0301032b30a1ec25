#include "other_dialogs/handoff.h"

#include "other_dialogs/dialog_selection.h"
#include "platform/log/log.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

namespace vandrel {

std::string_view rawValue(HandoffOutcome::Problem problem) {
    using Problem = HandoffOutcome::Problem;
    switch (problem) {
        case Problem::none: return "none";
        case Problem::dialogNotFocused: return "dialogNotFocused";
        case Problem::noLocationField: return "noLocationField";
        case Problem::pathNotEntered: return "pathNotEntered";
        case Problem::focusLeftField: return "focusLeftField";
        case Problem::notConfirmed: return "notConfirmed";
        case Problem::openButtonMissing: return "openButtonMissing";
        case Problem::openButtonDisabled: return "openButtonDisabled";
        case Problem::openNotPressed: return "openNotPressed";
        case Problem::fileChanged: return "fileChanged";
    }
    return {};
}

std::string describe(const HandoffOutcome& outcome) {
    switch (outcome.kind) {
        case HandoffOutcome::Kind::opened: return "opened";
        case HandoffOutcome::Kind::notDelivered: return "notDelivered(" + std::string(rawValue(outcome.problem)) + ")";
        case HandoffOutcome::Kind::leftForUser: return "leftForUser(" + std::string(rawValue(outcome.problem)) + ")";
    }
    return {};
}

namespace Handoff {
namespace {

using Problem = HandoffOutcome::Problem;

// Each step is noted, so that a hand-off that ends badly or never ends tells where it stood.
const log::Logger& stepLog() {
    static const log::Logger logger("handoff");
    return logger;
}

Task<void> pause(Duration duration) {
    if (duration > Duration::zero()) co_await sleepFor(duration);
}

Task<bool> waitUntil(Duration timeout, Duration period, const Clock& clock, std::function<bool()> condition) {
    const TimePoint deadline = clock.now() + timeout;
    while (true) {
        const bool inTime = clock.now() < deadline;
        if (condition()) co_return true;
        if (!inTime) co_return false;
        co_await pause(period);
    }
}

bool begins(const std::string& text, const std::string& beginning) {
    return text.starts_with(beginning) || nfc(text).starts_with(nfc(beginning));
}

// Whether the field holds the path entered, or that path with what GTK's inline completion added
// to it.
bool holdsPath(const std::optional<std::string>& text, const std::string& path) {
    return text && !text->empty() && begins(*text, path);
}

// Whether the field holds nothing the person typed: it is empty, or holds the path entered, or the
// beginning of the name of the file handed over or of a file the lists selected before. GTK writes
// there the name of the file a list selects, also when that file's row changes (a file saved anew);
// and it completes a field emptied with the beginning all the names in the folder it completes in
// share (`IMG_000` where the photos are `IMG_0001.jpg`…), which the names of the files selected
// there begin with too.
bool holdsNoPath(const std::string& text, const std::string& path, const std::vector<std::string>& selectedBefore) {
    if (text.empty() || begins(text, path)) return true;
    const auto named = [&](const std::string& name) { return begins(name, text); };
    return named(std::filesystem::path(path).filename().string()) ||
           std::any_of(selectedBefore.begin(), selectedBefore.end(), named);
}

// The path is taken out of the location field while the field holds it, with or without GTK's
// completion of it: text the person typed since stays. A field the steps opened is closed once it
// holds no path: closed with a path in it, GTK goes to that path's folder, and the person would no
// longer find the dialog as they had it; closed, it no longer answers Open with a beginning GTK
// completed there. The lists' selection, which the entered path took away, comes back then: a row
// selected while the field is open writes its name there, over what the person may have typed.
Task<HandoffOutcome> withdraw(const std::string& path, const std::vector<std::string>& selectedBefore,
                              HandoffDriver& driver, bool openedField, Timing timing, const Clock& clock) {
    const auto refused = HandoffOutcome::notDelivered(Problem::fileChanged);
    const auto left = HandoffOutcome::leftForUser(Problem::fileChanged);
    std::optional<std::string> text = driver.fieldText();
    if (!text) {
        stepLog().debug("the location field can't be read: the path may stay in it");
        co_return left;
    }
    if (holdsPath(text, path)) {
        driver.clearField();
        const bool cleared = co_await waitUntil(timing.confirmation, timing.poll, clock, [&] {
            text = driver.fieldText();
            return text && !holdsPath(text, path);
        });
        if (!cleared) {
            stepLog().debug("the path stays in the location field");
            co_return left;
        }
    }
    if (!holdsNoPath(*text, path, selectedBefore)) {
        stepLog().debug("the location field holds what the person typed: it stays");
        co_return refused;
    }
    if (openedField && driver.fieldFocused()) {
        driver.closeLocationField();
        if (!co_await waitUntil(timing.confirmation, timing.poll, clock, [&] { return !driver.fieldShown(); })) {
            stepLog().debug("the location field stays open");
        }
    }
    // GTK takes a list's selection away again a moment after its location field changed, and a file
    // saved anew leaves its list for a moment: the files are selected again while that lasts.
    const TimePoint until = clock.now() + timing.confirmation;
    bool listed = false;
    while (true) {
        listed = driver.restoreListSelection() || listed;
        if (clock.now() >= until) break;
        co_await pause(timing.poll);
    }
    if (!listed) stepLog().debug("the files selected before are not listed again: the lists select nothing");
    co_return refused;
}

}  // namespace

bool isDeliverable(const std::filesystem::path& file) {
    const std::string& text = file.native();
    if (!file.is_absolute() || text.size() > PATH_MAX) return false;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return false;
    }
    struct stat info {};
    return ::stat(text.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool selectsOnly(const std::optional<std::vector<std::filesystem::path>>& selection,
                 const std::filesystem::path& file) {
    if (!selection || selection->size() != 1) return false;
    return fileKey(selection->front()) == fileKey(file);
}

Task<HandoffOutcome> run(std::filesystem::path file, HandoffDriver& driver, bool mayFocus, Timing timing,
                         const Clock& clock, StillCurrent stillCurrent) {
    if (!isDeliverable(file)) co_return HandoffOutcome::notDelivered(Problem::pathNotEntered);
    const std::vector<std::string> selectedBefore = stillCurrent ? driver.keepListSelection()
                                                                 : std::vector<std::string>{};

    if (!driver.dialogFocused()) {
        stepLog().debug(mayFocus ? "dialog not focused: raising it" : "dialog not focused");
        if (!mayFocus) co_return HandoffOutcome::notDelivered(Problem::dialogNotFocused);
        driver.focus();
        if (!co_await waitUntil(timing.focus, timing.poll, clock, [&] { return driver.dialogFocused(); })) {
            co_return HandoffOutcome::notDelivered(Problem::dialogNotFocused);
        }
    }

    // A path left in the location field by an earlier hand-off keeps the field open and focused; the
    // key that opens it would close it again.
    const bool openedField = !driver.findLocationField();
    if (openedField) {
        stepLog().debug("dialog focused: opening the location field");
        driver.openLocationField();
        if (!co_await waitUntil(timing.locationField, timing.poll, clock, [&] { return driver.findLocationField(); })) {
            co_return HandoffOutcome::notDelivered(Problem::noLocationField);
        }
    }

    stepLog().debug("location field focused: entering the path");
    if (!driver.enterPath(file.string())) co_return HandoffOutcome::notDelivered(Problem::pathNotEntered);

    co_await pause(timing.settle);
    if (!driver.fieldFocused()) co_return HandoffOutcome::notDelivered(Problem::focusLeftField);

    stepLog().debug("path entered: confirming");
    driver.confirm();
    co_await pause(timing.dialogBusy);

    const TimePoint deadline = clock.now() + timing.confirmation;
    while (true) {
        const bool inTime = clock.now() < deadline;
        if (selectsOnly(driver.selectedFiles(), file)) break;
        if (!inTime) co_return HandoffOutcome::leftForUser(Problem::notConfirmed);
        co_await pause(timing.poll);
    }

    stepLog().debug("dialog selects the file: pressing open");
    switch (driver.openButtonState()) {
        case OpenButtonState::missing: co_return HandoffOutcome::leftForUser(Problem::openButtonMissing);
        case OpenButtonState::disabled: co_return HandoffOutcome::leftForUser(Problem::openButtonDisabled);
        case OpenButtonState::enabled: break;
    }
    if (!selectsOnly(driver.selectedFiles(), file)) co_return HandoffOutcome::leftForUser(Problem::notConfirmed);
    // The file may have changed while the steps ran: the dialog never gets a copy of a version gone.
    if (stillCurrent && !stillCurrent()) {
        stepLog().debug("the file changed during the hand-off: open not pressed, the path taken out");
        co_return co_await withdraw(file.string(), selectedBefore, driver, openedField, timing, clock);
    }
    co_return driver.pressOpen() ? HandoffOutcome::opened() : HandoffOutcome::leftForUser(Problem::openNotPressed);
}

}  // namespace Handoff
}  // namespace vandrel
