#pragma once

// Waits until every job posted to a thread pool before the call has finished.
// Tests call it before their executor goes, so that no pool job still running
// (a thumbnail nobody waits for, say) posts its result to a freed executor.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/async/thread_pool.h"

namespace vandrel::testing {

// One barrier job per worker: a worker takes its barrier only after its earlier
// job, and the jobs queued before the barriers are taken first, so once every
// worker stands at the barrier all of them are done.
inline void drainPool(ThreadPool& pool) {
    struct Barrier {
        std::mutex mutex;
        std::condition_variable arrived;
        std::size_t waiting = 0;
    };
    const std::size_t workers = pool.workerCount();
    auto barrier = std::make_shared<Barrier>();
    for (std::size_t index = 0; index < workers; ++index) {
        pool.post([barrier, workers] {
            std::unique_lock lock(barrier->mutex);
            ++barrier->waiting;
            barrier->arrived.notify_all();
            barrier->arrived.wait(lock, [&] { return barrier->waiting >= workers; });
        });
    }
    std::unique_lock lock(barrier->mutex);
    barrier->arrived.wait(lock, [&] { return barrier->waiting >= workers; });
}

}  // namespace vandrel::testing
