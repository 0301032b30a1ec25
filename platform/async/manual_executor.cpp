#include "platform/async/manual_executor.h"

#include <algorithm>
#include <utility>

#include "platform/async/thread_pool.h"

namespace vandrel {

TimePoint FakeClock::now() const { return TimePoint(Duration(nanoseconds_.load())); }

void FakeClock::advance(Duration by) { nanoseconds_.fetch_add(by.count()); }

ManualExecutor::~ManualExecutor() {
    // As with the main executor: file work on the shared pool resumes its task here when it
    // ends, so what waits there is dropped and what runs is waited for before we go.
    ThreadPool::shared().dropQueuedAndWait();
    // Dropping a closure may destroy a task frame whose destructors post again: repeat until empty.
    while (true) {
        std::deque<std::function<void()>> ready;
        std::multimap<TimePoint, std::function<void()>> timers;
        {
            std::lock_guard lock(mutex_);
            if (ready_.empty() && timers_.empty()) {
                return;
            }
            ready.swap(ready_);
            timers.swap(timers_);
        }
    }
}

void ManualExecutor::post(std::function<void()> fn) {
    // Notified under the lock: once a consumer has taken the item the executor may be destroyed,
    // and the destructor's lock then waits for this call to be done with the condition variable.
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(fn));
    posted_.notify_all();
}

void ManualExecutor::postAfter(Duration delay, std::function<void()> fn) {
    // Notified under the lock: once a consumer has taken the item the executor may be destroyed,
    // and the destructor's lock then waits for this call to be done with the condition variable.
    std::lock_guard lock(mutex_);
    timers_.emplace(clock_.now() + delay, std::move(fn));
    posted_.notify_all();
}

bool ManualExecutor::hasDueLocked() const {
    return !ready_.empty() || (!timers_.empty() && timers_.begin()->first <= clock_.now());
}

std::size_t ManualExecutor::runPending() {
    RunningScope running(*this);
    std::size_t count = 0;
    while (true) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            const TimePoint now = clock_.now();
            while (!timers_.empty() && timers_.begin()->first <= now) {
                ready_.push_back(std::move(timers_.begin()->second));
                timers_.erase(timers_.begin());
            }
            if (ready_.empty()) {
                return count;
            }
            fn = std::move(ready_.front());
            ready_.pop_front();
        }
        fn();
        ++count;
    }
}

std::size_t ManualExecutor::advance(Duration by) {
    const TimePoint target = clock_.now() + by;
    std::size_t count = runPending();
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first > target) {
                break;
            }
            const Duration step = timers_.begin()->first - clock_.now();
            if (step > Duration::zero()) {
                clock_.advance(step);
            }
        }
        count += runPending();
    }
    const Duration rest = target - clock_.now();
    if (rest > Duration::zero()) {
        clock_.advance(rest);
    }
    return count + runPending();
}

bool ManualExecutor::runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds realTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + realTimeout;
    while (true) {
        runPending();
        if (predicate()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return predicate();
        }
        // The predicate may also turn true on another thread without a post: look again now and then.
        const auto nextLook = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        std::unique_lock lock(mutex_);
        posted_.wait_until(lock, nextLook, [this] { return hasDueLocked(); });
    }
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size() + timers_.size();
}

}  // namespace vandrel
