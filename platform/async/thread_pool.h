#pragma once

// The worker threads of the file work.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vandrel {

// A fixed set of worker threads for file work. Jobs start in post order and run concurrently.
// The destructor drops jobs not yet started (destroying them un-run) and joins the workers.
class ThreadPool {
public:
    // hardware_concurrency workers, at least 2.
    static std::size_t defaultWorkerCount();

    explicit ThreadPool(std::size_t workers = defaultWorkerCount());
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Safe from any thread, including a worker. A job must not let an exception escape.
    void post(std::function<void()> job);
    // Work nobody waits on to go on: started in post order, only while no job
    // of `post` is waiting, and one at a time, so it never holds back a job
    // posted after it nor takes more than one worker from them.
    void postInBackground(std::function<void()> job);
    std::size_t workerCount() const { return workers_.size(); }
    // Drops the jobs not yet started (destroyed un-run, on the calling thread) and waits until
    // the running ones have finished, so that none of them reaches a caller about to go (a
    // program's main executor at exit). The pool stays usable. Not to be called from a worker.
    void dropQueuedAndWait();
    // Waits until no job runs or waits, including the ones posted meanwhile. Not to be called
    // from a worker.
    void waitUntilIdle();

    // The process-wide pool, made on first use and joined at exit.
    static ThreadPool& shared();

private:
    void work();
    void enqueue(std::deque<std::function<void()>>& queue, std::function<void()> job);
    // Moves every job not yet started, foreground then background, to the end of `into`. Under the lock.
    void takeQueued(std::deque<std::function<void()>>& into);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::size_t running_ = 0;
    std::deque<std::function<void()>> background_;
    bool backgroundRunning_ = false;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace vandrel
