#pragma once

// Software updates as the menu and the settings see them. Debian's package manager updates the
// program, so there is no updater here and the controls say why.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"

namespace vandrel {

// A software-update framework's updater: checks for, fetches and installs new
// versions and shows its own windows.
class Updater {
public:
    virtual ~Updater() = default;
    virtual void start() = 0;
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecks() const = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    // Reports whether a user-initiated check can start now: once at once, then on
    // every change, from any thread.
    virtual void observeCanCheck(std::function<void(bool)> report) = 0;
};

// The properties UpdateController announces to its observers.
enum class UpdateControllerProperty { canCheck, availableVersion, automaticallyChecks };

// The application's observable wrapper around the updater, for the menu and the
// settings, and the updater's questions about showing an update found in the
// background. Debian's packages are updated by the system's package manager, so
// the application has no updater: `controller` is absent, nothing can be checked,
// the automatic-check switch is only remembered here, and `unavailableReason`
// says why. Main executor only.
class UpdateController : public Observable<UpdateControllerProperty> {
public:
    using Property = UpdateControllerProperty;

    // `isApplicationActive` answers whether one of our windows has the focus.
    UpdateController(Executor& executor, std::shared_ptr<Updater> updater, std::function<bool()> isApplicationActive);
    ~UpdateController();
    UpdateController(const UpdateController&) = delete;
    UpdateController& operator=(const UpdateController&) = delete;

    bool canCheck() const { return canCheck_; }
    // An update the updater left to the menu to offer ("Update to <version>…").
    const std::optional<std::string>& availableVersion() const { return availableVersion_; }
    bool automaticallyChecks() const { return automaticallyChecks_; }
    // Whether the automatic-check switch means anything: only an updater checks, and only it keeps the choice.
    bool canCheckAutomatically() const { return updater_ != nullptr; }
    // Stores the value and hands it on to the updater only when the updater differs.
    void setAutomaticallyChecks(bool on);

    Updater* controller() const { return updater_.get(); }
    // Why checking is unavailable, when it is.
    std::optional<std::string_view> unavailableReason() const;

    // Starts the updater at the end of start-up; does nothing without one.
    void start();
    // The user's own check, from the menu or the settings; nothing without an updater.
    void checkForUpdates();

    // The updater's questions and reports about an update a scheduled check found.
    bool supportsGentleScheduledUpdateReminders() const { return true; }
    // The updater shows the update itself only while we are in front.
    bool shouldHandleShowingScheduledUpdate() const { return isApplicationActive_(); }
    void willHandleShowingUpdate(bool updaterShowsIt, const std::string& displayVersion);
    void didGiveUserAttentionToUpdate();
    void willFinishUpdateSession();

private:
    Executor& executor_;
    std::shared_ptr<Updater> updater_;
    std::function<bool()> isApplicationActive_;
    bool canCheck_ = false;
    std::optional<std::string> availableVersion_;
    bool automaticallyChecks_ = false;
    // Ends with the controller, so that a can-check report posted from another thread touches nothing.
    Lifetime lifetime_;
};

}  // namespace vandrel
