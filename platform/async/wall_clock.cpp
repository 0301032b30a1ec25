/*
 * Posts a closure to an executor when the calendar clock reaches a date. The system clock gives
 * each timer a timerfd and a thread that polls it beside an eventfd used for stopping. The fake
 * clock keeps its entries in a list under a mutex and posts the due ones whenever its time is set
 * or an entry is added. Both share a Firing between timer and posted closure, and its flag is
 * checked again when the closure runs.
 */
#include "platform/async/wall_clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <thread>

namespace vandrel {
namespace {

// Shared by a timer and the closure it posts: a cancel on the executor wins over a
// closure already posted but not yet run.
struct Firing {
    std::atomic<bool> cancelled{false};
    std::function<void()> fn;
};

// The exchange also lets fn run at most once, and the shared pointer keeps fn alive if the timer
// goes first.
std::function<void()> guarded(std::shared_ptr<Firing> firing) {
    return [firing = std::move(firing)] {
        if (!firing->cancelled.exchange(true)) firing->fn();
    };
}

timespec timespecOf(WallTime at) {
    const auto since = at.time_since_epoch();
    // Floor keeps the remainder from 0 up to one second, as tv_nsec needs: 1.25 s gives 1 s and
    // 250000000 ns, while -0.25 s gives -1 s and takes the branch below.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    if (seconds.count() < 0) return timespec{0, 1};  // before 1970: long past, fire at once
    return timespec{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}

class TimerFdTimer final : public WallTimer {
public:
    TimerFdTimer(WallTime at, Executor& executor, std::function<void()> fn)
        : at_(at), executor_(executor), firing_(std::make_shared<Firing>()) {
        firing_->fn = std::move(fn);
        timer_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (timer_ < 0 || stop_ < 0 || !arm()) {
            // Without a timer of its own the wait falls back to the executor's clock,
            // which does not follow a change of the calendar clock.
            const auto left = std::max(at - std::chrono::system_clock::now(), WallTime::duration::zero());
            executor_.postAfter(std::chrono::duration_cast<Duration>(left), guarded(firing_));
            return;
        }
        // Started last, because the thread uses both descriptors and firing_ at once.
        waiter_ = std::thread([this] { wait(); });
    }

    ~TimerFdTimer() override {
        // The order matters: the flag silences a closure already posted, the write ends a poll
        // that has no timeout, and the join comes before the closes so that the waiter never polls
        // a closed descriptor.
        firing_->cancelled = true;
        if (waiter_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t wrote = ::write(stop_, &one, sizeof one);
            waiter_.join();
        }
        if (timer_ >= 0) ::close(timer_);
        if (stop_ >= 0) ::close(stop_);
    }

    void cancel() override { firing_->cancelled = true; }

private:
    // The date is absolute, so calling this again after a clock change needs no new arithmetic.
    // The interval stays zero, which makes the timer fire once.
    bool arm() {
        itimerspec spec{};
        spec.it_value = timespecOf(at_);
        return ::timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
    }

    void wait() {
        for (;;) {
            pollfd fds[2] = {{timer_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Checked before the timer, so when both are ready the stop wins and nothing is
            // posted.
            if (fds[1].revents != 0) return;
            if (fds[0].revents == 0) continue;
            std::uint64_t expirations = 0;
            if (::read(timer_, &expirations, sizeof expirations) == sizeof expirations) break;
            // ECANCELED: the clock was set; the date may now be past or further away.
            if (errno == ECANCELED) {
                // With a date of 12:00 and the clock set from 11:00 to 13:00, the re-armed timer
                // expires at once; set back to 10:00, it waits two hours.
                if (arm()) continue;
                break;
            }
            if (errno != EAGAIN && errno != EINTR) break;
        }
        // Each break leads here, so an error that ends the wait posts the closure too instead of
        // losing it.
        if (!firing_->cancelled) executor_.post(guarded(firing_));
    }

    const WallTime at_;
    Executor& executor_;
    std::shared_ptr<Firing> firing_;
    int timer_ = -1;
    int stop_ = -1;
    std::thread waiter_;
};

}  // namespace

WallTime SystemWallClock::now() const { return std::chrono::system_clock::now(); }

std::unique_ptr<WallTimer> SystemWallClock::fireAt(WallTime at, Executor& executor, std::function<void()> fn) {
    return std::make_unique<TimerFdTimer>(at, executor, std::move(fn));
}

SystemWallClock& systemWallClock() {
    static SystemWallClock clock;
    return clock;
}

struct FakeWallClock::Pending {
    WallTime at;
    Executor* executor;
    std::shared_ptr<Firing> firing;
};

class FakeWallClock::Timer final : public WallTimer {
public:
    explicit Timer(std::shared_ptr<Pending> pending) : pending_(std::move(pending)) {}
    // Dropping the timer cancels it, so the caller must keep it for as long as the closure is
    // wanted.
    ~Timer() override { cancel(); }
    // The entry stays in the clock's list until the next fireDue removes it; pendingCount already
    // leaves it out.
    void cancel() override { pending_->firing->cancelled = true; }

private:
    std::shared_ptr<Pending> pending_;
};

WallTime FakeWallClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

std::unique_ptr<WallTimer> FakeWallClock::fireAt(WallTime at, Executor& executor, std::function<void()> fn) {
    auto firing = std::make_shared<Firing>();
    firing->fn = std::move(fn);
    auto pending = std::make_shared<Pending>(Pending{at, &executor, std::move(firing)});
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(pending);
    }
    // Posts at once when the date is not later than the fake time. The lock is released first
    // because fireDue takes it itself.
    fireDue();
    return std::make_unique<Timer>(std::move(pending));
}

void FakeWallClock::set(WallTime time) {
    {
        std::lock_guard lock(mutex_);
        now_ = time;
    }
    fireDue();
}

void FakeWallClock::advance(std::chrono::system_clock::duration by) { set(now() + by); }

std::size_t FakeWallClock::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(pending_.begin(), pending_.end(),
                                                  [](const auto& pending) { return !pending->firing->cancelled; }));
}

void FakeWallClock::fireDue() {
    std::vector<std::shared_ptr<Pending>> due;
    {
        std::lock_guard lock(mutex_);
        // Entries still waiting move to the front; due and cancelled ones form the tail that is
        // removed. At time 10, entries added for 10, 12 and 9 leave 12 waiting and post 10, then
        // 9: the order of adding, not of dates.
        auto firstDue = std::stable_partition(pending_.begin(), pending_.end(), [this](const auto& pending) {
            return pending->at > now_ && !pending->firing->cancelled;
        });
        due.assign(firstDue, pending_.end());
        pending_.erase(firstDue, pending_.end());
    }
    // Runs without the lock, so whatever post sets off can call this clock again.
    for (const auto& pending : due) {
        if (!pending->firing->cancelled) pending->executor->post(guarded(pending->firing));
    }
}

}  // namespace vandrel
