#include "platform/main_executor/main_executor.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdint>

#include "platform/async/thread_pool.h"

namespace vandrel {

MainExecutor::MainExecutor()
    : timerFd_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)), context_(std::make_unique<QObject>()) {
    if (timerFd_ >= 0) {
        timerNotifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
        QObject::connect(timerNotifier_.get(), &QSocketNotifier::activated, context_.get(), [this] {
            std::uint64_t expirations = 0;
            while (::read(timerFd_, &expirations, sizeof expirations) < 0 && errno == EINTR) {
            }
            runDueTimers();
        });
    }
}

MainExecutor::~MainExecutor() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    // File work resumes its tasks here when it ends, so none may outlive us: what waits on the
    // shared pool is dropped and what runs is waited for (its post is then ignored).
    ThreadPool::shared().dropQueuedAndWait();
    std::deque<std::function<void()>> posted;
    std::multimap<std::pair<TimePoint, std::uint64_t>, std::function<void()>> timers;
    {
        std::lock_guard lock(mutex_);
        posted.swap(posted_);
        timers.swap(timers_);
    }
    timerNotifier_.reset();
    context_.reset();  // queued drains still in Qt's queue are dropped with their receiver
    // Destroyed outside the lock: a closure's destructor may post again, which is then ignored.
    posted.clear();
    timers.clear();
    if (timerFd_ >= 0) ::close(timerFd_);
}

const Clock& MainExecutor::clock() const { return continuousClock(); }

void MainExecutor::post(std::function<void()> fn) {
    std::unique_lock lock(mutex_);
    if (closing_) {
        lock.unlock();
        return;  // fn is destroyed un-run
    }
    posted_.push_back(std::move(fn));
    if (drainScheduled_) return;
    drainScheduled_ = true;
    // Queued onto the GUI thread; the context object is thread-safe to post to.
    QMetaObject::invokeMethod(
        context_.get(), [this] { drainPosted(); }, Qt::QueuedConnection);
}

void MainExecutor::drainPosted() {
    // Runs what was posted up to now; later posts get a drain of their own, so the
    // event loop turns between batches and timers and input are not starved.
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(posted_);
        drainScheduled_ = false;
    }
    RunningScope scope(*this);
    for (std::function<void()>& fn : batch) {
        std::function<void()> running = std::move(fn);
        running();
    }
}

void MainExecutor::postAfter(Duration delay, std::function<void()> fn) {
    const TimePoint deadline = clock().now() + (delay.count() > 0 ? delay : Duration::zero());
    std::unique_lock lock(mutex_);
    if (closing_) {
        lock.unlock();
        return;
    }
    timers_.emplace(std::make_pair(deadline, timerSequence_++), std::move(fn));
    armTimer();
}

void MainExecutor::armTimer() {
    if (timerFd_ < 0) return;
    itimerspec spec{};
    if (!timers_.empty()) {
        const auto since = timers_.begin()->first.first.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        spec.it_value.tv_sec = seconds.count();
        spec.it_value.tv_nsec = (since - seconds).count();
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;  // 0 would disarm
    }
    ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MainExecutor::runDueTimers() {
    RunningScope scope(*this);
    for (;;) {
        std::function<void()> due;
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > clock().now()) {
                armTimer();
                return;
            }
            due = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
        }
        due();
    }
}

}  // namespace vandrel
