/*
 * Gives the other-apps route a watcher over the live desktop. The factory makes one object that
 * owns the desktop connection, the input poster and its share of the dialog watcher, and that
 * object passes the route's calls on to the dialog watcher.
 */
#include "app/shell/live_dialog_watching.h"

#include "platform/accessibility/live_accessibility.h"

namespace vandrel {

namespace {

// Must be owned by a shared_ptr, as the factory makes it: handOff() calls shared_from_this(),
// which throws std::bad_weak_ptr otherwise.
class LiveDialogWatching final : public OtherAppsRoute::Watcher,
                                 public std::enable_shared_from_this<LiveDialogWatching> {
public:
    LiveDialogWatching(Executor& actor, AppExclusions exclusions,
                       std::function<void(const OtherAppsRoute::Event&)> onEvent)
        : poster_(desktop_),
          watcher_(DialogWatcher::make(DialogWatcher::Environment{actor, desktop_, poster_}, std::move(exclusions),
                                       std::move(onEvent))) {}
    ~LiveDialogWatching() override { watcher_->stop(); }

    void start() override { watcher_->start(); }
    void stop() override { watcher_->stop(); }
    void interruptReads() override { watcher_->interruptReads(); }
    void setEnabled(bool enabled) override { watcher_->setEnabled(enabled); }
    void setExclusions(AppExclusions exclusions) override { watcher_->setExclusions(std::move(exclusions)); }
    void requestPermission() override { watcher_->requestPermission(); }
    void raiseDialog() override { watcher_->raiseDialog(); }
    void handOff(std::filesystem::path file, bool mayFocus, Handoff::StillCurrent stillCurrent,
                 std::function<void(HandoffOutcome)> completion) override {
        // The running hand-off keeps the desktop connection it drives.
        watcher_->handOff(
            std::move(file), mayFocus,
            [self = shared_from_this(), completion = std::move(completion)](HandoffOutcome outcome) {
                completion(outcome);
            },
            std::move(stillCurrent));
    }

private:
    // The order matters: the poster is built on desktop_ and the watcher on both, and members are
    // destroyed in reverse, so this object's hold on the watcher goes first.
    LiveAccessibility desktop_;
    LiveInputPoster poster_;
    std::shared_ptr<DialogWatcher> watcher_;
};

}  // namespace

// The returned factory keeps a reference to the actor, which must outlive it and the watchers it
// makes.
OtherAppsRoute::WatcherFactory liveWatcherFactory(Executor& actor) {
    return [&actor](AppExclusions exclusions, std::function<void(const OtherAppsRoute::Event&)> onEvent) {
        return std::make_shared<LiveDialogWatching>(actor, std::move(exclusions), std::move(onEvent));
    };
}

}  // namespace vandrel
