#pragma once

// The pixel work of several pictures run at once on worker threads, within a
// memory budget.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vandrel {

// One picture's share of the work: `work` runs on a worker thread and must
// not touch the document the picture came from; `apply` runs afterwards on
// the owner's thread and puts the result into the document. An exception
// out of either is swallowed, and costs only that job's result.
struct PixelJob {
    std::function<void()> work;
    std::function<void()> apply;
};

// Runs the pixel work of pictures beside the one thread that owns their
// document, which is never shared. Each job holds its bytes from the moment
// the owner prepares it until its result is applied; a job is prepared only
// when its bytes fit the budget beside those held, or when nothing is held,
// so memory stays near the budget however many pictures there are.
class PixelWorkPool {
public:
    // At most `threads` workers, started as jobs arrive. With none, every
    // job runs and is applied on the owner's thread as it is added.
    PixelWorkPool(std::size_t threads, std::uint64_t budget);
    // Drops the jobs not yet started and waits for the running ones; their
    // results are not applied.
    ~PixelWorkPool();
    PixelWorkPool(const PixelWorkPool&) = delete;
    PixelWorkPool& operator=(const PixelWorkPool&) = delete;

    // Waits until `bytes` fit (applying finished jobs meanwhile), then runs
    // `prepare` on the owner's thread; the job it returns, if any, is queued.
    void add(std::uint64_t bytes, const std::function<std::optional<PixelJob>()>& prepare);

    // Waits for every job and applies the results that are not yet applied.
    void finish();

private:
    struct Entry {
        std::uint64_t bytes = 0;
        PixelJob job;
    };

    void workLoop();
    // Applies the finished jobs, in the order they finished; the lock is
    // released while each result is applied.
    void applyFinished(std::unique_lock<std::mutex>& lock);

    const std::size_t threads_;
    const std::uint64_t budget_;
    std::uint64_t held_ = 0;  // owner's thread only

    std::mutex mutex_;
    std::condition_variable wake_;      // workers: a job is queued, or the pool stops
    std::condition_variable finished_;  // owner: a job is done
    std::list<Entry> entries_;          // every job not yet applied
    std::deque<Entry*> queued_;         // jobs not yet started
    std::deque<Entry*> done_;           // jobs whose work has ended, not yet applied
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vandrel
