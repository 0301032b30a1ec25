#pragma once

// The executor of the GUI thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/async/executor.h"

class QObject;
class QSocketNotifier;

namespace vandrel {

// Runs closures on the thread of the Qt event loop it was made on (the GUI thread).
// Posts from any thread arrive in post order; timers wait on the continuous clock
// through a CLOCK_BOOTTIME timerfd, so a suspend does not stretch them; equal
// deadlines run in post order. Whatever is still pending when the executor goes is
// destroyed un-run. As file work posts its results here, going also drops the jobs
// queued on the shared pool and waits for the running ones. Make it after the
// QCoreApplication and destroy it on that thread.
class MainExecutor final : public Executor {
public:
    MainExecutor();
    ~MainExecutor() override;
    MainExecutor(const MainExecutor&) = delete;
    MainExecutor& operator=(const MainExecutor&) = delete;

    void post(std::function<void()> fn) override;
    void postAfter(Duration delay, std::function<void()> fn) override;
    const Clock& clock() const override;

private:
    void drainPosted();
    void runDueTimers();
    void armTimer();  // with mutex_ held

    std::mutex mutex_;
    std::deque<std::function<void()>> posted_;
    bool drainScheduled_ = false;
    std::multimap<std::pair<TimePoint, std::uint64_t>, std::function<void()>> timers_;
    std::uint64_t timerSequence_ = 0;
    bool closing_ = false;

    int timerFd_ = -1;
    std::unique_ptr<QObject> context_;  // lives on the GUI thread; queued calls go through it
    std::unique_ptr<QSocketNotifier> timerNotifier_;
};

}  // namespace vandrel
