#include "platform/async/serial_queue.h"

#include <pthread.h>

#include <memory>
#include <utility>

namespace vandrel {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    std::lock_guard lock(mutex_);
    thread_ = std::thread([this] { run(); });
    threadId_ = thread_.get_id();
    pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() { stop(); }

void SerialQueue::post(std::function<void()> fn) {
    std::function<void()> dropped;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            dropped = std::move(fn);
        } else {
            ready_.push_back(std::move(fn));
        }
        // Under the lock, so that an owner destroying the queue after the item ran waits for us.
        wake_.notify_one();
    }
    // A dropped closure is destroyed here, outside the lock: its destructor may post again.
}

void SerialQueue::postAfter(Duration delay, std::function<void()> fn) {
    std::function<void()> dropped;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            dropped = std::move(fn);
        } else {
            timers_.emplace(clock().now() + delay, std::move(fn));
        }
        // Under the lock, so that an owner destroying the queue after the item ran waits for us.
        wake_.notify_one();
    }
}

const Clock& SerialQueue::clock() const { return continuousClock(); }

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == threadId_; }

bool SerialQueue::sync(const std::function<void()>& fn) {
    if (isCurrent()) {
        fn();
        return true;
    }
    struct Done {
        std::mutex mutex;
        std::condition_variable signal;
        bool finished = false;
        bool ran = false;
    };
    // Signals when the closure is destroyed, whether it ran or was dropped by a stopping queue.
    struct Signal {
        explicit Signal(std::shared_ptr<Done> d) : done(std::move(d)) {}
        Signal(const Signal&) = delete;
        Signal& operator=(const Signal&) = delete;
        std::shared_ptr<Done> done;
        ~Signal() {
            {
                std::lock_guard lock(done->mutex);
                done->finished = true;
            }
            done->signal.notify_all();
        }
    };
    auto done = std::make_shared<Done>();
    post([&fn, signal = std::make_shared<Signal>(done)] {
        fn();
        std::lock_guard lock(signal->done->mutex);
        signal->done->ran = true;
    });
    std::unique_lock lock(done->mutex);
    done->signal.wait(lock, [&] { return done->finished; });
    return done->ran;
}

void SerialQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !thread_.joinable()) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void SerialQueue::run() {
    RunningScope running(*this);
    std::unique_lock lock(mutex_);
    while (true) {
        if (!stopping_) {
            const TimePoint now = clock().now();
            while (!timers_.empty() && timers_.begin()->first <= now) {
                ready_.push_back(std::move(timers_.begin()->second));
                timers_.erase(timers_.begin());
            }
        }
        if (!ready_.empty()) {
            std::function<void()> fn = std::move(ready_.front());
            ready_.pop_front();
            lock.unlock();
            fn();
            fn = nullptr;
            lock.lock();
            continue;
        }
        if (stopping_) {
            break;
        }
        if (timers_.empty()) {
            wake_.wait(lock);
        } else {
            // The condition variable waits on CLOCK_MONOTONIC, which stops during suspend; the
            // deadline is re-read on the continuous clock on every wake, so a suspend only delays a
            // timer by at most its remaining wait.
            wake_.wait_for(lock, timers_.begin()->first - clock().now());
        }
    }
    auto dropped = std::move(timers_);
    timers_.clear();
    lock.unlock();
    dropped.clear();
}

}  // namespace vandrel
