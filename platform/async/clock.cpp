#include "platform/async/clock.h"

#include <ctime>

namespace vandrel {

TimePoint ContinuousClock::now() const {
    timespec ts{};
    // CLOCK_BOOTTIME cannot fail on any kernel we run on; a zero time would only misorder timers.
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return TimePoint(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec));
}

const Clock& continuousClock() {
    // Never destroyed: threads of other objects that outlive the statics (a watcher, a serial
    // queue ending at exit) still read it.
    static const ContinuousClock* const clock = new ContinuousClock;
    return *clock;
}

}  // namespace vandrel
