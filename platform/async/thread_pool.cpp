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
        dropped.swap(jobs_);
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

void ThreadPool::post(std::function<void()> job) {
    std::function<void()> dropped;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            dropped = std::move(job);
        } else {
            jobs_.push_back(std::move(job));
        }
        // Under the lock, so that an owner destroying the pool after the job ran waits for us.
        wake_.notify_one();
    }
}

void ThreadPool::dropQueuedAndWait() {
    std::deque<std::function<void()>> dropped;
    std::unique_lock lock(mutex_);
    dropped.swap(jobs_);
    lock.unlock();
    // Outside the lock: a dropped job's destructor may post again; that one is dropped too.
    while (!dropped.empty()) {
        dropped.pop_front();
        lock.lock();
        dropped.insert(dropped.end(), std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
        jobs_.clear();
        lock.unlock();
    }
    // A job posted by a running one runs too, and is waited for.
    waitUntilIdle();
}

void ThreadPool::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_ == 0 && jobs_.empty(); });
}

ThreadPool& ThreadPool::shared() {
    static ThreadPool pool;
    return pool;
}

void ThreadPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) {
            return;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
        if (--running_ == 0) idle_.notify_all();
    }
}

}  // namespace vandrel
