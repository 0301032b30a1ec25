/*
 * Runs prepared picture jobs on worker threads while the owner's thread prepares them, applies
 * their results and counts the bytes they hold. An entry goes through queued_ to a worker and then
 * to done_, from where applyFinished applies and erases it. The mutex guards the queues shared
 * with the workers and is released while a job runs. The destructor applies nothing, so finish
 * must come first when the results are wanted.
 */
#include "engines/pdf/pixel_work_pool.h"

#include <algorithm>

namespace vandrel {
namespace {

// A job that breaks its promise not to throw loses its own result, never
// the pool's bookkeeping or a worker thread.
void runQuietly(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

PixelWorkPool::PixelWorkPool(std::size_t threads, std::uint64_t budget) : threads_(threads), budget_(budget) {}

PixelWorkPool::~PixelWorkPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.clear();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void PixelWorkPool::add(std::uint64_t bytes, const std::function<std::optional<PixelJob>()>& prepare) {
    if (threads_ == 0) {
        std::optional<PixelJob> job = prepare();
        if (!job) return;
        runQuietly(job->work);
        job->work = nullptr;
        runQuietly(job->apply);
        return;
    }
    {
        std::unique_lock lock(mutex_);
        applyFinished(lock);
        // A job larger than the whole budget passes once nothing is held, so it cannot wait
        // forever. With a budget of 100 and 70 held, 40 bytes wait because 30 remain; min stops
        // the subtraction from wrapping when an oversized job is held.
        while (held_ > 0 && bytes > budget_ - std::min(budget_, held_)) {
            finished_.wait(lock, [&] { return !done_.empty(); });
            applyFinished(lock);
        }
    }
    std::optional<PixelJob> job = prepare();
    if (!job) return;
    held_ += bytes;
    std::lock_guard lock(mutex_);
    // The list keeps each Entry at a fixed address, which the raw pointers in both queues rely on.
    Entry& entry = entries_.emplace_back(Entry{bytes, std::move(*job)});
    queued_.push_back(&entry);
    if (workers_.size() < threads_ && workers_.size() < queued_.size() + running_) {
        workers_.emplace_back([this] { workLoop(); });
    }
    wake_.notify_one();
}

void PixelWorkPool::finish() {
    std::unique_lock lock(mutex_);
    while (!entries_.empty()) {
        finished_.wait(lock, [&] { return !done_.empty(); });
        applyFinished(lock);
    }
}

void PixelWorkPool::workLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
        if (stopping_) return;
        Entry* entry = queued_.front();
        queued_.pop_front();
        ++running_;
        lock.unlock();
        runQuietly(entry->job.work);
        // The job's input goes with its work, before the owner hears of it.
        entry->job.work = nullptr;
        lock.lock();
        --running_;
        done_.push_back(entry);
        finished_.notify_one();
    }
}

void PixelWorkPool::applyFinished(std::unique_lock<std::mutex>& lock) {
    while (!done_.empty()) {
        Entry* entry = done_.front();
        done_.pop_front();
        lock.unlock();
        runQuietly(entry->job.apply);
        held_ -= entry->bytes;
        lock.lock();
        entries_.remove_if([entry](const Entry& each) { return &each == entry; });
    }
}

}  // namespace vandrel
