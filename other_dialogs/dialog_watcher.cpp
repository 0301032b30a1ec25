#include "other_dialogs/dialog_watcher.h"

#include "other_dialogs/live_handoff_driver.h"
#include "platform/log/log.h"
#include "platform/texts/text_format.h"

#include <algorithm>
#include <charconv>

namespace vandrel {
namespace {

const log::Logger& logger() {
    static const log::Logger instance("watcher");
    return instance;
}

// The windows of the program in front looked through for its active one.
constexpr std::size_t windowsRead = 200;

std::string number(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string describe(const Rect& r) {
    return number(r.x) + "," + number(r.y) + "," + number(r.width) + "," + number(r.height);
}

}  // namespace

std::string describe(const DialogWatcher::Event& event) {
    struct Describer {
        std::string operator()(const DialogWatcher::Permission& e) const {
            return std::string("permission(") + (e.trusted ? "true" : "false") + ")";
        }
        std::string operator()(const DialogWatcher::Attached& e) const {
            return "attached(" + e.appName + ", " + describe(e.frame) +
                   (e.takesSeveralFiles ? ", takes several files" : "") + ")";
        }
        std::string operator()(const DialogWatcher::Moved& e) const { return "moved(" + describe(e.frame) + ")"; }
        std::string operator()(const DialogWatcher::Selection& e) const {
            return "selection(" + describe(e.selection) + ")";
        }
        std::string operator()(const DialogWatcher::Detached& e) const {
            return std::string("detached(") + (e.stillOpen ? "true" : "false") + ")";
        }
        std::string operator()(const DialogWatcher::Named& e) const { return "named(" + e.appName + ")"; }
        std::string operator()(const DialogWatcher::Listed& e) const {
            return std::string("listed(") + (e.takesSeveralFiles ? "takes several files" : "takes one file") + ")";
        }
    };
    return std::visit(Describer{}, event);
}

std::shared_ptr<DialogWatcher> DialogWatcher::make(Environment environment, AppExclusions exclusions,
                                                   std::function<void(const Event&)> onEvent) {
    return std::shared_ptr<DialogWatcher>(
        new DialogWatcher(std::move(environment), std::move(exclusions), std::move(onEvent)));
}

DialogWatcher::DialogWatcher(Environment environment, AppExclusions exclusions,
                             std::function<void(const Event&)> onEvent)
    : env_(std::move(environment)),
      exclusions_(std::move(exclusions)),
      onEvent_(std::move(onEvent)),
      listsFoundAt_(env_.actor.clock().now()),
      listsCheckedAt_(listsFoundAt_),
      selectionDue_(env_.actor.clock().now()) {}

DialogWatcher::~DialogWatcher() {
    if (detection_) detection_->cancel();
    if (following_) following_->cancel();
}

void DialogWatcher::start() {
    if (detection_) return;
    env_.backend.readBudget().resume();
    if (!started_) {
        env_.backend.start();
        started_ = true;
    }
    detection_ = spawn(env_.actor, detectionLoop(weak_from_this()));
}

void DialogWatcher::stop() {
    if (detection_) detection_->cancel();
    detection_.reset();
    detach(false);
}

void DialogWatcher::setEnabled(bool enabled) {
    isEnabled_ = enabled;
    if (!enabled) detach(false);
}

void DialogWatcher::setExclusions(AppExclusions exclusions) {
    exclusions_ = std::move(exclusions);
    front_.reset();
    nameUnknown_ = false;
}

void DialogWatcher::requestPermission() { env_.backend.requestPermission(); }

void DialogWatcher::raiseDialog() {
    if (dialog_ && dialogPID_) raiseDialogWindow(env_.backend, *dialog_, *dialogPID_);
}

void DialogWatcher::handOff(std::filesystem::path file, bool mayFocus, std::function<void(HandoffOutcome)> completion,
                            Handoff::StillCurrent stillCurrent) {
    if (!dialog_ || !dialogPID_ || paused_) {
        completion(HandoffOutcome::notDelivered(HandoffOutcome::Problem::dialogNotFocused));
        return;
    }
    paused_ = true;
    auto driver = std::make_shared<LiveHandoffDriver>(*dialog_, *dialogPID_, env_.backend, env_.poster,
                                                      env_.actor.clock(), env_.places, env_.lookup);
    // Its own stop source: nothing cancels a hand-off half way.
    spawn(env_.actor,
          runHandOff(shared_from_this(), std::move(driver), std::move(file), mayFocus, std::move(stillCurrent),
                     std::move(completion)),
          std::stop_source());
}

Task<void> DialogWatcher::runHandOff(std::shared_ptr<DialogWatcher> self, std::shared_ptr<LiveHandoffDriver> driver,
                                     std::filesystem::path file, bool mayFocus, Handoff::StillCurrent stillCurrent,
                                     std::function<void(HandoffOutcome)> completion) {
    HandoffOutcome outcome = co_await Handoff::run(file, *driver, mayFocus, self->env_.timing, self->env_.actor.clock(),
                                                   std::move(stillCurrent));
    // Whatever an earlier hand-off left in the field, this one entered its own path there or left
    // the dialog as it was.
    if (outcome.kind == HandoffOutcome::Kind::leftForUser && driver->field()) {
        self->pathLeft_ = PathLeft{driver->dialog(), *driver->field(), std::move(file)};
    } else if (outcome.kind == HandoffOutcome::Kind::opened ||
               outcome.problem == HandoffOutcome::Problem::fileChanged) {
        self->pathLeft_.reset();
    }
    self->paused_ = false;
    self->frameFailures_ = 0;
    completion(outcome);
}

Task<void> DialogWatcher::detectionLoop(std::weak_ptr<DialogWatcher> weak) {
    while (true) {
        Duration interval;
        {
            std::shared_ptr<DialogWatcher> self = weak.lock();
            if (!self) co_return;
            BudgetedPass pass(self->env_.backend.readBudget(), self->env_.actor.clock(), passReads, passTime);
            self->detect();
            interval = self->isEnabled_ ? enabledInterval : disabledInterval;
        }
        co_await sleepFor(interval);
    }
}

Task<void> DialogWatcher::followingLoop(std::weak_ptr<DialogWatcher> weak) {
    {
        std::shared_ptr<DialogWatcher> self = weak.lock();
        if (!self) co_return;
        self->selectionDue_ = self->env_.actor.clock().now();
    }
    while (true) {
        Duration period = framePeriod;
        {
            std::shared_ptr<DialogWatcher> self = weak.lock();
            if (!self) co_return;
            if (!self->paused_) {
                ReadBudget& budget = self->env_.backend.readBudget();
                const Clock& clock = self->env_.actor.clock();
                {
                    BudgetedPass pass(budget, clock, passReads, passTime);
                    self->followFrame();
                }
                if (self->dialog_ && clock.now() >= self->selectionDue_) {
                    {
                        BudgetedPass pass(budget, clock, selectionReads, passTime);
                        self->followSelection();
                    }
                    {
                        BudgetedPass pass(budget, clock, passReads, passTime);
                        self->followControls();
                    }
                    self->selectionDue_ = clock.now() + selectionPeriod;
                }
            }
            // Told of the frame's changes, the loop reads it only with the selection, in case a
            // notice was missed and to notice a dialog gone.
            period = self->windowWatch_ ? selectionPeriod : framePeriod;
        }
        co_await sleepFor(period);
    }
}

void DialogWatcher::inconclusive(bool sameProcess) {
    if (sameProcess) {
        focusGap();
    } else {
        detach(dialog_.has_value());
    }
}

void DialogWatcher::focusGap() {
    ++focusGaps_;
    if (focusGaps_ >= 2) detach(false);
}

void DialogWatcher::detect() {
    reason_ = env_.backend.availability();
    const bool trusted = reason_ == AccessibilityReason::available;
    if (trusted_ != trusted) {
        trusted_ = trusted;
        post(Permission{trusted});
    }
    if (!trusted || !isEnabled_) {
        detach(false);
        return;
    }
    if (paused_) return;

    std::optional<ActiveWindow> active = env_.backend.activeWindow();
    if (!active) {
        focusGap();
        return;
    }
    const pid_t pid = active->pid;
    if (pid == env_.ownPID) return;
    const bool sameProcess = dialogPID_ && *dialogPID_ == pid;
    const FrontApp& front = frontApp(*active);
    if (front.isExcluded) {
        detach(true);
        return;
    }
    // Another program is in front: the attached dialog may still be open behind it, unless it no
    // longer answers (it closed, and the window in front is the one it left behind).
    const auto stillOpen = [&] { return !sameProcess && dialog_ && dialog_->readFrame().has_value(); };
    std::optional<AXElement> application = frontApplication();
    if (passCutShort()) {
        inconclusive(sameProcess);
        return;
    }
    if (!application) {
        // The registry that answers the look-up can be too busy to answer in time; while the
        // attached dialog's own program is in front, that is a gap like a missing window.
        if (sameProcess) {
            focusGap();
        } else {
            detach(stillOpen());
        }
        return;
    }
    std::optional<AXElement> window;
    for (const AXElement& child : application->children(windowsRead)) {
        if (child.hasState(ElementState::active)) {
            window = child;
            break;
        }
    }
    if (passCutShort()) {
        inconclusive(sameProcess);
        return;
    }
    if (!window) {
        // Looked up afresh next time, in case the program left the bus and came back.
        front_->application.reset();
        focusGap();
        return;
    }
    focusGaps_ = 0;

    std::optional<AXElement> chosen;
    if (dialog_ && *window == *dialog_) {
        chosen = window;
    } else if (!isKnownNotDialog(*window)) {
        const bool isOpenDialog = OpenDialog::isOpenDialog(*window);
        if (passCutShort()) {
            inconclusive(sameProcess);
            return;
        }
        if (isOpenDialog) {
            chosen = window;
        } else {
            notDialogs_.emplace_back(*window, env_.actor.clock().now());
        }
    }
    if (!chosen) {
        detach(stillOpen());
        return;
    }
    // The attached dialog's frame is the following loop's, which lets a busy dialog miss a read or
    // two; one missed here would end the attachment at once.
    if (dialog_ && *chosen == *dialog_) {
        followName(front);
        return;
    }
    std::optional<Rect> frame = chosen->readFrame();
    if (!frame) {
        detach(stillOpen());
        return;
    }
    // A program busy starting up may not answer for its name yet; it gets a moment before the
    // dialog is announced under "this app".
    if (nameUnknown_ && env_.actor.clock().now() - frontSeenAt_ < nameGrace) return;
    // The bar is placed by the dialog's controls as it first shows: a dialog just mapped that
    // shows no default button yet is read again next time rather than announced and then moved.
    OpenDialog::Controls read = OpenDialog::controls(*chosen, *frame);
    if (passCutShort()) {
        inconclusive(sameProcess);
        return;
    }
    if (!read.showsDefaultButton && isStillMapping(*chosen)) return;
    attach(*chosen, pid, front.name, *frame, std::move(read));
}

bool DialogWatcher::isStillMapping(const AXElement& dialog) {
    const TimePoint now = env_.actor.clock().now();
    if (!mapping_ || mapping_->first != dialog) mapping_.emplace(dialog, now);
    return now - mapping_->second < buttonsGrace;
}

bool DialogWatcher::isKnownNotDialog(const AXElement& window) {
    const TimePoint now = env_.actor.clock().now();
    std::erase_if(notDialogs_, [&](const auto& entry) { return now - entry.second > notDialogLifetime; });
    for (const auto& entry : notDialogs_) {
        if (entry.first == window) return true;
    }
    return false;
}

const DialogWatcher::FrontApp& DialogWatcher::frontApp(const ActiveWindow& window) {
    if (front_ && front_->pid == window.pid && !nameUnknown_) return *front_;
    // Decided from the window system and /proc only: nothing of an excluded program is read.
    std::vector<std::string> identities = window.pid > 0 ? env_.identities(window.pid) : std::vector<std::string>{};
    if (window.applicationId) identities.push_back(*window.applicationId);
    if (window.transientForPid > 0 && window.transientForPid != window.pid) {
        for (std::string& identity : env_.identities(window.transientForPid)) identities.push_back(std::move(identity));
    }
    if (!front_ || front_->pid != window.pid) frontSeenAt_ = env_.actor.clock().now();
    FrontApp front{window.pid, "this app", exclusions_.containsAny(identities), std::nullopt};
    // A program that has only just started may not have told its name yet: asked again next time.
    nameUnknown_ = !front.isExcluded && window.pid > 0;
    if (nameUnknown_) {
        if (std::optional<AXElement> application = env_.backend.application(window.pid)) {
            front.application = application;
            if (std::optional<std::string> name = application->name(); name && !name->empty()) {
                front.name = *name;
                nameUnknown_ = false;
            }
        }
    }
    front_ = std::move(front);
    return *front_;
}

std::optional<AXElement> DialogWatcher::frontApplication() {
    if (!front_ || front_->pid <= 0) return std::nullopt;
    if (!front_->application) front_->application = env_.backend.application(front_->pid);
    return front_->application;
}

void DialogWatcher::attach(const AXElement& dialog, pid_t pid, const std::string& appName, const Rect& frame,
                           OpenDialog::Controls controls) {
    if (following_) following_->cancel();
    dialog_ = dialog;
    dialogPID_ = pid;
    dialogAppName_ = appName;
    lastFrame_ = frame;
    frameFailures_ = 0;
    selection_.reset();
    doubtedSelection_.reset();
    selectionReader_ = {};
    lists_ = OpenDialog::fileLists(dialog);
    listsFoundAt_ = env_.actor.clock().now();
    listsCheckedAt_ = listsFoundAt_;
    controls_ = std::move(controls.controls);
    controlsShowButtons_ = controls.showsDefaultButton;
    controlsReadAt_ = listsFoundAt_;
    mapping_.reset();
    controlsStale_ = false;
    listSizes_.clear();
    listsReshaped();
    takesSeveralFiles_ = OpenDialog::takesSeveralFiles(lists_);
    post(Attached{dialog, appName, frame, controls_, takesSeveralFiles_});
    logger().debug("attached, " + std::to_string(lists_.size()) + " file lists");
    watchWindow(pid, frame);
    following_ = spawn(env_.actor, followingLoop(weak_from_this()));
}

void DialogWatcher::watchWindow(pid_t pid, const Rect& frame) {
    windowWatch_.reset();
    const std::uint64_t attachment = ++attachment_;
    // A burst of notices (a drag) waits on the actor as one reading at most.
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    windowWatch_ = env_.backend.watchWindow(pid, frame,
                                            [weak = weak_from_this(), &actor = env_.actor, attachment, waiting] {
                                                if (waiting->exchange(true)) return;
                                                actor.post([weak, attachment, waiting] {
                                                    waiting->store(false);
                                                    if (std::shared_ptr<DialogWatcher> self = weak.lock())
                                                        self->windowChanged(attachment);
                                                });
                                            });
    if (!windowWatch_) logger().debug("the window system tells nothing of the dialog's moves: its frame is polled");
}

void DialogWatcher::windowChanged(std::uint64_t attachment) {
    if (attachment != attachment_ || !dialog_ || paused_) return;
    BudgetedPass pass(env_.backend.readBudget(), env_.actor.clock(), passReads, passTime);
    followFrame();
}

void DialogWatcher::detach(bool stillOpen) {
    focusGaps_ = 0;
    if (!dialog_) return;
    if (following_) following_->cancel();
    following_.reset();
    windowWatch_.reset();
    dialog_.reset();
    dialogPID_.reset();
    dialogAppName_.clear();
    lastFrame_.reset();
    controls_.clear();
    listSizes_.clear();
    controlsStale_ = false;
    lists_.clear();
    selection_.reset();
    doubtedSelection_.reset();
    selectionReader_ = {};
    post(Detached{stillOpen});
}

void DialogWatcher::followFrame() {
    if (!dialog_) return;
    std::optional<Rect> frame = dialog_->readFrame();
    if (passCutShort()) return;
    if (!frame) {
        if (++frameFailures_ > 2) detach(false);
        return;
    }
    frameFailures_ = 0;
    if (lastFrame_ == frame) return;
    // The controls move with the dialog; a new size may move them within it.
    const double dx = frame->x - lastFrame_->x;
    const double dy = frame->y - lastFrame_->y;
    for (BarPlacement::Control& control : controls_) {
        control.frame.x += dx;
        control.frame.y += dy;
    }
    if (frame->width != lastFrame_->width || frame->height != lastFrame_->height) controlsStale_ = true;
    lastFrame_ = frame;
    post(Moved{*frame, controls_});
}

// A program busy starting up may tell its name only after its dialog was attached as "this app".
void DialogWatcher::followName(const FrontApp& front) {
    if (nameUnknown_ || front.pid != dialogPID_ || front.name == dialogAppName_) return;
    dialogAppName_ = front.name;
    post(Named{front.name});
}

bool DialogWatcher::listsReshaped() {
    // By their sizes alone: a dialog that moves moves its lists, read a moment apart from it.
    std::vector<Rect> sizes;
    for (const AXElement& list : lists_) {
        const std::optional<Rect> frame = list.readFrame();
        // A list that did not answer this time tells nothing of a change.
        if (!frame) return false;
        sizes.push_back(Rect{0, 0, frame->width, frame->height});
    }
    if (sizes == listSizes_) return false;
    listSizes_ = std::move(sizes);
    return true;
}

void DialogWatcher::followControls() {
    if (!dialog_ || !lastFrame_) return;
    // The controls shown changed within a dialog of the same size: the file list makes room.
    if (listsReshaped()) controlsStale_ = true;
    // A dialog attached before it showed its buttons (a slow program) is read again until it does.
    const TimePoint now = env_.actor.clock().now();
    if (!controlsStale_ && !(!controlsShowButtons_ && now - controlsReadAt_ >= listsLifetime)) return;
    controlsStale_ = false;
    controlsReadAt_ = now;
    OpenDialog::Controls read = OpenDialog::controls(*dialog_, *lastFrame_);
    if (passCutShort()) {
        controlsStale_ = true;
        return;
    }
    controlsShowButtons_ = read.showsDefaultButton;
    if (read.controls == controls_) return;
    controls_ = std::move(read.controls);
    // A layout that changed may still be settling (what an expander shows is placed after it opens):
    // read once more next time, until two readings agree.
    controlsStale_ = true;
    post(Moved{*lastFrame_, controls_});
}

void DialogWatcher::followSelection() {
    if (!dialog_) return;
    const TimePoint now = env_.actor.clock().now();
    if (lists_.empty() || now - listsCheckedAt_ > listsLifetime) {
        listsCheckedAt_ = now;
        if (lists_.empty() || now - listsFoundAt_ > listsSearchPeriod || !OpenDialog::showLists(lists_)) {
            lists_ = OpenDialog::fileLists(*dialog_);
            if (!lists_.empty() && OpenDialog::takesSeveralFiles(lists_) != takesSeveralFiles_) {
                takesSeveralFiles_ = !takesSeveralFiles_;
                post(Listed{takesSeveralFiles_});
            }
            listsFoundAt_ = now;
        }
    }
    OpenDialog::SelectionReader::Reading reading = selectionReader_.read(*dialog_, lists_, env_.places, env_.lookup);
    if (!reading.whole) {
        // Other rows are selected than the files the bar shows, and they are not all read yet: the
        // bar no longer offers those files, and never a part of the new selection, and says it reads.
        if (reading.changed && selection_ && selection_->kind == DialogSelection::Kind::files) {
            doubtedSelection_.reset();
            selection_ = DialogSelection::reading();
            logger().debug("selection: changed, not read whole yet");
            post(Selection{*selection_});
        }
        return;
    }
    if (reading.again) {
        // What was told stands, unless a reading held back waits for this one to agree, or the
        // location field may have let go of a path left in it.
        if (!doubtedSelection_ && !pathLeft_) return;
        reading.selection = selectionReader_.last();
    }
    DialogSelection read = withPathLeft(std::move(reading.selection));
    if (selection_ == read) {
        doubtedSelection_.reset();
        return;
    }
    // A read the dialog's program left unanswered, as on a busy machine, reads as fewer files or
    // none: such a reading stands once the next one agrees, so that a bar does not drop its result
    // and make it again for a moment's silence. A reading with a file not seen before is at once.
    if (selection_ && losesFiles(*selection_, read) && doubtedSelection_ != read) {
        doubtedSelection_ = read;
        logger().debug("selection: a reading with fewer files waits for the next");
        return;
    }
    doubtedSelection_.reset();
    selection_ = read;
    logger().debug("selection: " + (read.kind != DialogSelection::Kind::files
                                        ? describe(read)
                                        : texts::fileCount(static_cast<std::int64_t>(read.files.size()))));
    post(Selection{read});
}

DialogSelection DialogWatcher::withPathLeft(DialogSelection read) {
    if (pathLeft_ && pathLeft_->dialog != dialog_) pathLeft_.reset();
    if (!pathLeft_) return read;
    const std::optional<std::string> text = pathLeft_->field.text();
    if (text && nfc(*text) == nfc(pathLeft_->file.string())) return DialogSelection::withFiles({pathLeft_->file});
    // Taken out, typed over or closed: the field holds nothing of ours from now on.
    pathLeft_.reset();
    return read;
}

bool DialogWatcher::losesFiles(const DialogSelection& before, const DialogSelection& after) {
    if (before.kind != DialogSelection::Kind::files) return false;
    if (after.kind != DialogSelection::Kind::files) return true;
    return std::all_of(after.files.begin(), after.files.end(), [&](const std::filesystem::path& file) {
        return std::find(before.files.begin(), before.files.end(), file) != before.files.end();
    });
}

}  // namespace vandrel
