#pragma once

// A clock and an executor that move only when a test tells them to.

#include "platform/async/executor.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>

namespace vandrel {

// A clock that moves only when told to. Starts at zero; safe from any thread.
class FakeClock final : public Clock {
public:
    TimePoint now() const override;
    void advance(Duration by);

private:
    std::atomic<Duration::rep> nanoseconds_{0};
};

// The test executor: closures run only inside runPending, advance and runUntil, on the calling
// thread, with time on its own FakeClock. post and postAfter are safe from any thread. The
// destructor destroys pending closures un-run (which ends the tasks waiting on them), after
// dropping the shared pool's queued jobs and waiting for its running ones, as the main executor does.
class ManualExecutor final : public Executor {
public:
    ManualExecutor() = default;
    ~ManualExecutor() override;
    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    void post(std::function<void()> fn) override;
    void postAfter(Duration delay, std::function<void()> fn) override;
    const Clock& clock() const override { return clock_; }
    // For a test whose closures let time pass as they run (a slow read), without running timers.
    FakeClock& fakeClock() { return clock_; }

    // Runs everything due now, including what those closures post; returns how many ran.
    std::size_t runPending();
    // Moves the clock forward by `by`, stopping at each timer that comes due on the way so that
    // timers run in deadline order and see their own deadline as now. Returns how many ran.
    std::size_t advance(Duration by);
    // Runs work as it arrives (from other threads too) until predicate() holds or realTimeout of
    // real time has passed; the fake clock does not move. Returns whether predicate() held. The
    // default patience is for real engine work on a loaded machine, many times what it takes on an
    // idle one: it ends as soon as the predicate holds.
    bool runUntil(const std::function<bool()>& predicate,
                  std::chrono::milliseconds realTimeout = std::chrono::minutes(2));

    // Closures posted and not yet run, timers included.
    std::size_t pendingCount() const;

private:
    bool hasDueLocked() const;

    FakeClock clock_;
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> ready_;
    std::multimap<TimePoint, std::function<void()>> timers_;
};

}  // namespace vandrel
