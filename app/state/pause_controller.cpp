#include "app/state/pause_controller.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace vandrel {

PauseController::PauseController(Executor& executor, SettingsStore& store, WallClock& clock)
    : executor_(executor), store_(store), clock_(clock) {
    const std::optional<SettingsDate> stored = store_.date(storeKey);
    if (stored && *stored > clock_.now()) {
        setUntil(*stored);
    } else {
        store_.remove(std::string(storeKey));
    }
}

void PauseController::pause(double seconds) {
    // A length the clock cannot add is no pause the user could ask for.
    constexpr double longest = 10.0 * 365 * 24 * 3600;
    seconds = std::isfinite(seconds) ? std::clamp(seconds, 0.0, longest) : 0.0;
    const auto length = std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(seconds));
    const WallTime end = clock_.now() + length;
    store_.set(std::string(storeKey), end);
    setUntil(end);
    onChange();
}

void PauseController::resume() {
    store_.remove(std::string(storeKey));
    setUntil(std::nullopt);
    onChange();
}

void PauseController::setUntil(std::optional<WallTime> until) {
    assign(until_, until, Property::until);
    flag_->set(until_.has_value());
    if (ending_) {
        ending_->cancel();
        ending_.reset();
    }
    // The timer is owned here and cancelled with the controller, so its closure
    // never outlives `this`.
    if (until_) ending_ = clock_.fireAt(*until_, executor_, [this] { end(); });
}

void PauseController::end() {
    ending_.reset();
    store_.remove(std::string(storeKey));
    setUntil(std::nullopt);
    onChange();
}

}  // namespace vandrel
