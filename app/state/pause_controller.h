#pragma once

// Pausing Vandrel's bar for a while, kept across restarts and suspends, with a flag the bridge's
// threads can read.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/async/executor.h"
#include "platform/async/observer_list.h"
#include "platform/async/wall_clock.h"
#include "platform/settings/settings_store.h"

namespace vandrel {

// Whether a pause runs, for code off the main executor (the bridge's threads).
class PauseFlag {
public:
    bool value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(bool value) {
        std::lock_guard lock(mutex_);
        value_ = value;
    }

private:
    mutable std::mutex mutex_;
    bool value_ = false;
};

// The properties PauseController announces to its observers.
enum class PauseControllerProperty { until };

// Lets the user stop Vandrel from offering its bar for a while. The end date is
// kept under "pausedUntil" while a pause runs, so the pause survives a restart,
// and a wall-clock timer ends it on time, also across a suspend or a change of
// the clock. Paused means an end is set; the end is never compared with the
// clock outside the timer and the start-up check. Main executor only; the flag is
// what other threads read.
class PauseController : public Observable<PauseControllerProperty> {
public:
    using Property = PauseControllerProperty;

    static constexpr std::string_view storeKey = "pausedUntil";

    // Reads "pausedUntil": a date later than now resumes that pause (no onChange);
    // anything else is removed.
    PauseController(Executor& executor, SettingsStore& store, WallClock& clock);
    PauseController(const PauseController&) = delete;
    PauseController& operator=(const PauseController&) = delete;

    bool isPaused() const { return until_.has_value(); }
    const std::optional<WallTime>& until() const { return until_; }
    const std::shared_ptr<PauseFlag>& flag() const { return flag_; }

    // Starts (or moves) a pause ending `seconds` from now; the menu passes 3600.
    void pause(double seconds);
    // Ends the pause now; onChange runs even when none was running.
    void resume();
    // Keeps the end, sets the flag and (re)arms or cancels the end timer; no
    // onChange, nothing stored.
    void setUntil(std::optional<WallTime> until);

    // Called after a pause starts or ends by the user or by its end; set once by
    // the application to apply the routes' enablement again.
    std::function<void()> onChange = [] {};

private:
    void end();

    Executor& executor_;
    SettingsStore& store_;
    WallClock& clock_;
    std::optional<WallTime> until_;
    std::shared_ptr<PauseFlag> flag_ = std::make_shared<PauseFlag>();
    std::unique_ptr<WallTimer> ending_;
};

}  // namespace vandrel
