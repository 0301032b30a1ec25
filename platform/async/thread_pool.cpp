#include "platform/async/thread_pool.h"

#include <algorithm>
#include <utility>

namespace vandrel {

std::size_t ThreadPool::defaultWorkerCount() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

ThreadPool::ThreadPool(std::size_t workers) {
    workers_.reserve(std::max<std::size_t>(1, workers));
    for (std::size_t i = 0; i < std::max<std::size_t>(1, workers); ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ThreadPool::~ThreadPool() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        takeQueued(dropped);
    }
    wake_.notify_all();
    for (auto& worker : workers_) {
        worker.join();
    }
    // Destroyed after the join: a dropped job's destructor may post again, which is then dropped too.
    while (!dropped.empty()) {
        dropped.pop_front();
    }
}

void ThreadPool::post(std::function<void()> job) { enqueue(jobs_, std::move(job)); }

void ThreadPool::postInBackground(std::function<void()> job) { enqueue(background_, std::move(job)); }

void ThreadPool::enqueue(std::deque<std::function<void()>>& queue, std::function<void()> job) {
    std::function<void()> dropped;  // destroyed outside the lock
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            dropped = std::move(job);
        } else {
            queue.push_back(std::move(job));
        }
        // Under the lock, so that an owner destroying the pool after the job ran waits for us.
        wake_.notify_one();
    }
}

void ThreadPool::dropQueuedAndWait() {
    std::deque<std::function<void()>> dropped;
    std::unique_lock lock(mutex_);
    takeQueued(dropped);
    lock.unlock();
    // Outside the lock: a dropped job's destructor may post again; that one is dropped too.
    while (!dropped.empty()) {
        dropped.pop_front();
        lock.lock();
        takeQueued(dropped);
        lock.unlock();
    }
    // A job posted by a running one runs too, and is waited for.
    waitUntilIdle();
}

void ThreadPool::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0 && jobs_.empty() && background_.empty(); });
}

void ThreadPool::takeQueued(std::deque<std::function<void()>>& into) {
    for (auto* queue : {&jobs_, &background_}) {
        into.insert(into.end(), std::make_move_iterator(queue->begin()), std::make_move_iterator(queue->end()));
        queue->clear();
    }
}

ThreadPool& ThreadPool::shared() {
    static ThreadPool pool;
    return pool;
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        const auto backgroundMayStart = [this] { return !background_.empty() && !backgroundRunning_; };
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty() || backgroundMayStart(); });
        if (stopping_) {
            return;
        }
        const bool isBackground = jobs_.empty();
        std::deque<std::function<void()>>& queue = isBackground ? background_ : jobs_;
        std::function<void()> job = std::move(queue.front());
        queue.pop_front();
        backgroundRunning_ = backgroundRunning_ || isBackground;
        ++running_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        if (isBackground) {
            backgroundRunning_ = false;
            if (!background_.empty()) {
                wake_.notify_one();
            }
        }
        if (--running_ == 0 && jobs_.empty() && background_.empty()) idle_.notify_all();
    }
}

}  // namespace vandrel
