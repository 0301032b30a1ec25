#include "app/shell/other_apps_route.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "app/shell/shell_texts.h"
#include "app/state/ready_folder_sweeper.h"
#include "platform/async/task.h"
#include "platform/files/file_stamp.h"
#include "platform/log/log.h"

namespace vandrel {

namespace {

const log::Logger& routeLog() {
    static const log::Logger logger("macapp");
    return logger;
}

// GTK's Open dialog lists the file it opened among the desktop's recent files, its "Recent": here
// our copy in the hidden ready folder. Once the dialog's program has written it there, the person's
// original takes its place. The program can write the copy there again at any time: an editor when
// it has loaded the document, any GTK program from memory as its main loop ends, before it has read
// ours. So the route watches while the program runs and until the list has stayed free of the copy
// for the whole wait after that, reading it again only when it was written again. A writing's
// version is taken before the list is read, never after the route writes it: the program's writing
// can land in between, and would pass for ours. The list is read and written on the pool; only its
// version is looked at on the main executor.
// Where the list can't be written safely, that is said once, not at every hand-off; `told` lives as
// long as the route or its last watch.
Task<void> putBackOriginal(std::filesystem::path list, std::filesystem::path copy, std::filesystem::path original,
                           std::optional<ProcessFacts::Run> receiver, std::shared_ptr<bool> told) {
    std::optional<RecentFiles::Version> seen;
    bool putBack = false;
    Duration watched{};
    Duration waited{};  // since the original last took the copy's place, or since the program ended
    for (;;) {
        if (receiver && (watched > ReadyFolderSweeper::keepLimit || !ProcessFacts::isRunning(*receiver))) {
            receiver.reset();
            waited = Duration{};
        }
        if (!receiver && waited > OtherAppsRoute::recentFilesWait) break;
        const std::optional<RecentFiles::Version> written = RecentFiles::versionOf(list);
        if (written && written != seen) {
            seen = written;
            // Named, as everywhere we await pool work: GCC 12 destroys a lambda's captures twice when
            // the lambda is a temporary inside the co_await.
            auto puttingBack = onPool(
                [list, copy, original] { return RecentFiles::putOriginalInPlaceOfCopy(list, copy, original); });
            switch (co_await puttingBack) {
                // Others' writings are looked at again as they come.
                case RecentFiles::PutBack::notListed:
                case RecentFiles::PutBack::keptBeingWritten: break;
                case RecentFiles::PutBack::notWritten:
                    routeLog().debug("recent files: could not be written");
                    co_return;
                case RecentFiles::PutBack::exchangeRefused:
                    if (!std::exchange(*told, true)) {
                        routeLog().notice(
                            "recent files left as they are: their file system can't exchange two files, "
                            "so another program's writing could be lost");
                    }
                    co_return;
                case RecentFiles::PutBack::putInPlace:
                    routeLog().debug("recent files: the original in place of the copy");
                    putBack = true;
                    seen.reset();
                    waited = Duration{};
                    break;
            }
        }
        const Duration poll = waited < OtherAppsRoute::recentFilesWait ? OtherAppsRoute::recentFilesPoll
                                                                       : OtherAppsRoute::recentFilesIdlePoll;
        co_await sleepFor(poll);
        watched += poll;
        waited += poll;
    }
    if (!putBack) routeLog().debug("recent files: the copy was not listed");
}

// The copy stays in the ready folder while the program it was handed to may read it again.
Task<void> keepForReceiver(std::filesystem::path copy, ProcessFacts::Run receiver) {
    auto keeping = onPool([copy, receiver] { return keepWhileRunning(copy, receiver); });
    if (!co_await keeping) routeLog().error("the handed-over copy can't be kept for its program");
}

}  // namespace

// Carries the watcher's events and the hand-off's outcome from the accessibility actor to the
// main executor, in the order they were sent. The watcher holds it; it reaches the route only
// while the route exists.
struct OtherAppsRoute::Relay {
    std::mutex mutex;
    Executor* main = nullptr;         // none once the route is gone
    OtherAppsRoute* route = nullptr;  // read and written on the main executor only

    static void submit(const std::shared_ptr<Relay>& relay, std::function<void(OtherAppsRoute&)> work) {
        std::lock_guard lock(relay->mutex);
        if (!relay->main) return;
        relay->main->post([relay, work = std::move(work)] {
            if (relay->route) work(*relay->route);
        });
    }
};

OtherAppsRoute::OtherAppsRoute(Setup setup)
    : main_(setup.main),
      actor_(setup.actor),
      bar_(setup.bar),
      onPermission_(std::move(setup.onPermission)),
      makeWindow_(std::move(setup.makeWindow)),
      isActive_(std::move(setup.isActive)),
      recentFiles_(std::move(setup.recentFiles)),
      relay_(std::make_shared<Relay>()) {
    relay_->main = &main_;
    watcher_ = setup.makeWatcher(std::move(setup.exclusions), [relay = relay_](const Event& event) {
        Relay::submit(relay, [event](OtherAppsRoute& route) { route.handle(event); });
    });
    relay_->route = this;
    announcements_ = std::make_unique<BarAnnouncements>(main_, bar_, announcer_);
    bar_.setOnMoreActionsClosed(
        lifetime_.guard([this](BarViewModel::MoreActionsClosing closing) { moreActionsClosed(closing); }));
}

OtherAppsRoute::~OtherAppsRoute() {
    lifetime_.end();
    announcements_.reset();
    {
        std::lock_guard lock(relay_->mutex);
        relay_->main = nullptr;
    }
    relay_->route = nullptr;
    bar_.setOnMoreActionsClosed({});
    // The watcher goes on its own actor, after whatever was posted to it before.
    actor_.post([watcher = std::move(watcher_)]() mutable { watcher.reset(); });
}

void OtherAppsRoute::PanelAnnouncer::announce(const std::string& text) {
    if (route.panel_) route.panel_->window().announce(text);
}

void OtherAppsRoute::onActor(std::function<void(Watcher&)> call) {
    actor_.post([watcher = watcher_, call = std::move(call)] { call(*watcher); });
}

void OtherAppsRoute::start() {
    onActor([](Watcher& watcher) { watcher.start(); });
}

void OtherAppsRoute::stop() {
    watcher_->interruptReads();
    onActor([](Watcher& watcher) { watcher.stop(); });
}

void OtherAppsRoute::setEnabled(bool enabled) {
    onActor([enabled](Watcher& watcher) { watcher.setEnabled(enabled); });
}

void OtherAppsRoute::setExclusions(AppExclusions exclusions) {
    onActor([exclusions = std::move(exclusions)](Watcher& watcher) { watcher.setExclusions(exclusions); });
}

void OtherAppsRoute::requestPermission() {
    onActor([](Watcher& watcher) { watcher.requestPermission(); });
}

AttachedBarPanel& OtherAppsRoute::usePanel() {
    if (!panel_) {
        auto onConfirm = lifetime_.guard([this] { confirm(); });
        auto onClose = lifetime_.guard([this] { closeForDialog(); });
        auto onLeave = lifetime_.guard([this] { backToDialog(); });
        panel_ = std::make_unique<AttachedBarPanel>(main_, makeWindow_(bar_, std::move(onConfirm), std::move(onClose),
                                                                       std::move(onLeave)));
    }
    return *panel_;
}

void OtherAppsRoute::handle(const Event& event) {
    if (const auto* permission = std::get_if<DialogWatcher::Permission>(&event)) {
        if (onPermission_) onPermission_(permission->trusted);
    } else if (const auto* attached = std::get_if<DialogWatcher::Attached>(&event)) {
        attach(*attached);
    } else if (const auto* moved = std::get_if<DialogWatcher::Moved>(&event)) {
        usePanel().follow(moved->frame, moved->controls);
    } else if (const auto* selection = std::get_if<DialogWatcher::Selection>(&event)) {
        takeSelection(selection->selection);
    } else if (const auto* detached = std::get_if<DialogWatcher::Detached>(&event)) {
        usePanel().hide();
        if (!detached->stillOpen) forgetDialog();
    } else if (const auto* named = std::get_if<DialogWatcher::Named>(&event)) {
        if (dialog_) bar_.renameDestination(Destination::app(named->appName, takesSeveralFiles_));
    } else if (const auto* listed = std::get_if<DialogWatcher::Listed>(&event)) {
        if (dialog_) takeSeveralFiles(listed->takesSeveralFiles);
    }
}

void OtherAppsRoute::attach(const DialogWatcher::Attached& attached) {
    if (dialog_ && *dialog_ == attached.dialog) {
        // Its program may have told its name while another was in front.
        bar_.renameDestination(Destination::app(attached.appName, takesSeveralFiles_));
        if (!isClosedForDialog_) usePanel().show(attached.frame, attached.controls);
        return;
    }
    // Closing the bar holds for the dialog it was closed on; another dialog shows its own bar.
    dialog_ = attached.dialog;
    takesSeveralFiles_ = attached.takesSeveralFiles;
    isClosedForDialog_ = false;
    bar_.begin(Destination::app(attached.appName, takesSeveralFiles_), UploadRules::noRules());
    // A hand-off into the dialog before runs to its end: until then the bar offers no other.
    bar_.setIsHandingOff(handingOff_);
    usePanel().show(attached.frame, attached.controls);
}

void OtherAppsRoute::takeSeveralFiles(bool takes) {
    takesSeveralFiles_ = takes;
    const auto* app = bar_.destination().as<Destination::App>();
    bar_.renameDestination(Destination::app(app ? app->name : std::string(), takes));
}

void OtherAppsRoute::takeSelection(const DialogSelection& selection) {
    switch (selection.kind) {
        case DialogSelection::Kind::none:
            // While our copy's path stays in the dialog's location field, the watcher tells that
            // copy as the selection: nothing selected is the person's doing.
            bar_.select({});
            return;
        case DialogSelection::Kind::reading:
            // Other files are chosen, and the dialog takes a while to tell them all.
            bar_.select({});
            bar_.setNotice(BarNotice{.title = std::string(shellTexts::readingSelectionTitle),
                                     .detail = std::string(shellTexts::readingSelectionDetail),
                                     .symbol = "hourglass",
                                     .action = std::nullopt});
            return;
        case DialogSelection::Kind::unreadable:
            bar_.select({});
            bar_.setNotice(BarNotice{.title = std::string(shellTexts::unreadableSelectionTitle),
                                     .detail = std::string(shellTexts::unreadableSelectionDetail),
                                     .symbol = "questionmark.circle",
                                     .action = std::nullopt});
            return;
        case DialogSelection::Kind::files: {
            const std::vector<std::filesystem::path> handed = handedOver_
                                                                  ? std::vector<std::filesystem::path>{*handedOver_}
                                                                  : std::vector<std::filesystem::path>{};
            // The dialog reporting the very file we left selected is not new input.
            if (selection.files == handed) return;
            // Rows chosen together show that the dialog lets several files be chosen, which GTK's
            // list does not say of itself.
            if (selection.files.size() > 1 && !takesSeveralFiles_) takeSeveralFiles(true);
            bar_.select(selection.files);
            return;
        }
    }
}

void OtherAppsRoute::forgetDialog() {
    if (handedOver_) bar_.clearResult();
    bar_.stopWatching();
    dialog_.reset();
    isClosedForDialog_ = false;
    handedOver_.reset();
}

void OtherAppsRoute::confirm() {
    if (handingOff_) return;
    if (!bar_.canConfirm()) {
        // The bar moved on between the press and its arrival (a file changed on disk and is read
        // again, another selection): what the person saw offered is not what a hand-off would take.
        routeLog().notice("handoff refused: the bar no longer offers it");
        bar_.setNoticeBesideCard(notHandedOverNotice());
        return;
    }
    const bool mayFocus = isActive_ && isActive_();
    routeLog().debug(std::string("handoff asked, vandrel ") + (mayFocus ? "active" : "not active"));
    bar_.setIsShowingMore(false);
    // The person acted on what the notice beside the card asked them to look at.
    if (bar_.isNoticeBesideCard()) bar_.setNotice(std::nullopt);
    bar_.setIsHandingOff(true);
    handingOff_ = true;
    // What the bar made stays until the dialog has it; a change on disk is looked at below, and
    // after the hand-off.
    bar_.holdChanges();
    handOff(mayFocus, bar_.checkedVersions());
}

bool OtherAppsRoute::refuseChanged(const CheckedVersions& shown) {
    const CheckedVersions now = bar_.checkedVersions();
    const bool checkedAgain = std::any_of(shown.begin(), shown.end(), [&](const auto& version) {
        const auto found = now.find(version.first);
        return found == now.end() || found->second != version.second;
    });
    const std::vector<std::filesystem::path> changed = bar_.changedSinceChecked();
    if (!checkedAgain && changed.empty()) return false;
    routeLog().notice("handoff refused: the chosen file changed after it was checked");
    // The card shows the file as it is now, beside the notice, once it is checked again.
    bar_.setNoticeBesideCard(changedNotice());
    bar_.checkAgain(changed);
    return true;
}

void OtherAppsRoute::handOff(bool mayFocus, CheckedVersions shown) {
    bar_.readyFiles(lifetime_.guard([this, mayFocus, shown = std::move(shown)](std::vector<ReadyFile> files) {
        if (refuseChanged(shown)) {
            finishHandOff(std::nullopt, {}, std::nullopt);
            return;
        }
        if (files.size() != 1 || files.front().isOriginal) {
            routeLog().notice("handoff refused: no single changed file");
            bar_.setNotice(notHandedOverNotice());
            finishHandOff(std::nullopt, {}, std::nullopt);
            return;
        }
        std::filesystem::path file = files.front().location;
        routeLog().debug("handoff file ready: " + log::untrusted(file.filename().string()));
        // From here the copy may be in the dialog, whatever comes next: the bar never deletes it.
        bar_.keepHandedOver(files);
        // Looked at a last time before Open is pressed: the files may change while the steps run.
        Handoff::StillCurrent stillCurrent = [versions = bar_.checkedVersions()] {
            return std::all_of(versions.begin(), versions.end(),
                               [](const auto& version) { return regularFileStamp(version.first) == version.second; });
        };
        onActor([relay = relay_, file, mayFocus, dialog = dialog_,
                 stillCurrent = std::move(stillCurrent)](Watcher& watcher) mutable {
            watcher.handOff(file, mayFocus, std::move(stillCurrent), [relay, file, dialog](HandoffOutcome outcome) {
                // The program that may read the file from now on.
                const std::optional<pid_t> pid = dialog ? dialog->processId() : std::nullopt;
                std::optional<ProcessFacts::Run> receiver = pid ? ProcessFacts::runOf(*pid) : std::nullopt;
                Relay::submit(relay, [outcome, file, receiver](OtherAppsRoute& route) {
                    route.finishHandOff(outcome, file, receiver);
                });
            });
        });
    }));
}

void OtherAppsRoute::finishHandOff(std::optional<HandoffOutcome> outcome, const std::filesystem::path& file,
                                   std::optional<ProcessFacts::Run> receiver) {
    if (outcome && outcome->problem == HandoffOutcome::Problem::fileChanged) {
        refuseHandedOver(*outcome, file);
    } else if (outcome) {
        routeLog().info("handoff " + describe(*outcome));
        if (receiver && outcome->kind != HandoffOutcome::Kind::notDelivered) {
            spawn(main_, keepForReceiver(file, *receiver));
        }
        switch (outcome->kind) {
            case HandoffOutcome::Kind::notDelivered: bar_.setNotice(outcomeNotice(*outcome)); break;
            case HandoffOutcome::Kind::leftForUser:
                handedOver_ = file;
                bar_.setNotice(outcomeNotice(*outcome));
                break;
            case HandoffOutcome::Kind::opened:
                putOriginalInRecentFiles(file, receiver);
                bar_.clearResult();
                break;
        }
    }
    bar_.setIsHandingOff(false);
    handingOff_ = false;
    bar_.releaseChanges();
}

void OtherAppsRoute::refuseHandedOver(const HandoffOutcome& outcome, const std::filesystem::path& file) {
    routeLog().info("handoff " + describe(outcome));
    routeLog().notice("handoff refused: the chosen file changed during the hand-off");
    // Open was not pressed: the copy never went out, whether or not its path could be taken out of
    // the dialog again, and goes with the bar's result. A path left behind then leads to nothing.
    bar_.takeBackHandedOver({file});
    if (outcome.kind == HandoffOutcome::Kind::leftForUser) {
        handedOver_ = file;
    } else {
        handedOver_.reset();
    }
    bar_.setNoticeBesideCard(changedNotice());
    bar_.checkAgain(bar_.changedSinceChecked());
}

void OtherAppsRoute::putOriginalInRecentFiles(const std::filesystem::path& copy,
                                              std::optional<ProcessFacts::Run> receiver) {
    if (bar_.selection().size() != 1) return;
    spawn(main_, putBackOriginal(recentFiles_, copy, bar_.selection().front(), receiver, toldRecentFilesLeft_));
}

void OtherAppsRoute::closeForDialog() {
    isClosedForDialog_ = true;
    usePanel().hide();
}

void OtherAppsRoute::moreActionsClosed(BarViewModel::MoreActionsClosing closing) {
    // Escape closes the panel alone: the keyboard stays in the bar, on More actions, and the next
    // Escape gives it back to the dialog.
    if (closing == BarViewModel::MoreActionsClosing::byEscape) return;
    if (!isActive_ || !isActive_() || handingOff_) return;
    onActor([](Watcher& watcher) { watcher.raiseDialog(); });
}

void OtherAppsRoute::backToDialog() {
    if (!dialog_) return;
    onActor([](Watcher& watcher) { watcher.raiseDialog(); });
}

BarNotice OtherAppsRoute::notHandedOverNotice() {
    return BarNotice{.title = std::string(shellTexts::notHandedOverTitle),
                     .detail = std::string(shellTexts::notHandedOverDetail),
                     .symbol = "exclamationmark.circle",
                     .action = std::nullopt};
}

BarNotice OtherAppsRoute::changedNotice() {
    return BarNotice{.title = std::string(shellTexts::changedBeforeHandOffTitle),
                     .detail = std::string(shellTexts::changedBeforeHandOffDetail),
                     .symbol = "exclamationmark.circle",
                     .action = std::nullopt};
}

BarNotice OtherAppsRoute::outcomeNotice(const HandoffOutcome& outcome) {
    if (outcome.problem == HandoffOutcome::Problem::fileChanged) return changedNotice();
    if (outcome.kind == HandoffOutcome::Kind::leftForUser) {
        if (outcome.problem == HandoffOutcome::Problem::openButtonDisabled) {
            return BarNotice{.title = std::string(shellTexts::typeRefusedTitle),
                             .detail = std::string(shellTexts::typeRefusedDetail),
                             .symbol = "exclamationmark.circle",
                             .action = std::nullopt};
        }
        return BarNotice{.title = std::string(shellTexts::leftForUserTitle),
                         .detail = std::string(shellTexts::leftForUserDetail),
                         .symbol = "cursorarrow.click",
                         .action = std::nullopt};
    }
    return notHandedOverNotice();
}

}  // namespace vandrel
