#pragma once

// Calendar time, for stored dates.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/async/executor.h"

namespace vandrel {

// Calendar time: what a stored date (a pause's end) is compared with. Unlike the
// continuous clock it may jump when the user or the network sets the time.
using WallTime = std::chrono::system_clock::time_point;

// A pending wall-clock timer; cancelled when cancel() is called or it is destroyed.
class WallTimer {
public:
    virtual ~WallTimer() = default;
    // After this returns on the timer's executor, its closure never runs.
    virtual void cancel() = 0;
};

class WallClock {
public:
    virtual ~WallClock() = default;
    virtual WallTime now() const = 0;
    // Posts fn to `executor` once the wall clock reads `at` or later: at once for a
    // date already past, after a suspend that passed the date on resume, and on
    // time after the clock was set. cancel() must be called on `executor`.
    virtual std::unique_ptr<WallTimer> fireAt(WallTime at, Executor& executor, std::function<void()> fn) = 0;
};

// The system's real-time clock, timers by timerfd on CLOCK_REALTIME (absolute,
// re-armed whenever the clock is set), each waited for on a thread of its own.
class SystemWallClock final : public WallClock {
public:
    WallTime now() const override;
    std::unique_ptr<WallTimer> fireAt(WallTime at, Executor& executor, std::function<void()> fn) override;
};

SystemWallClock& systemWallClock();

// A wall clock for tests: reads what it was set to; timers due after a set or an
// advance post their closures to their executors.
class FakeWallClock final : public WallClock {
public:
    explicit FakeWallClock(WallTime start) : now_(start) {}

    WallTime now() const override;
    std::unique_ptr<WallTimer> fireAt(WallTime at, Executor& executor, std::function<void()> fn) override;

    void set(WallTime time);
    void advance(std::chrono::system_clock::duration by);
    // Timers armed and neither fired nor cancelled.
    std::size_t pendingCount() const;

private:
    struct Pending;
    class Timer;
    void fireDue();

    mutable std::mutex mutex_;
    WallTime now_;
    std::vector<std::shared_ptr<Pending>> pending_;
};

}  // namespace vandrel
