#pragma once

// The clocks the executors and timers run on.

#include <chrono>

namespace vandrel {

class Clock;

// Time on the runtime's clocks. The epoch is the clock's own (boot for the continuous clock), so
// time points are only compared and subtracted, never shown.
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<Clock, Duration>;

// A source of the current time; executors take their timer deadlines from one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// Continuous time: CLOCK_BOOTTIME, which keeps counting while the machine is suspended, so a wait
// that spans a suspend is not stretched by it.
class ContinuousClock final : public Clock {
public:
    TimePoint now() const override;
};

// The process-wide continuous clock.
const Clock& continuousClock();

}  // namespace vandrel
