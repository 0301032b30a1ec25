/*
 * Checks a pool of worker threads with real threads and short sleeps: jobs run off the caller and
 * side by side, foreground jobs overtake background ones, and queued work is dropped or waited for
 * depending on the call. Where order matters, a test first parks the workers on a promise, a sleep
 * or a Gate, queues more jobs, then lets the workers go. Results come back through promises,
 * atomics and shared counters.
 */
#include "platform/async/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vandrel {
namespace {

using namespace std::chrono_literals;

TEST(ThreadPool, HasAtLeastTwoWorkers) {
    EXPECT_GE(ThreadPool::defaultWorkerCount(), 2u);
    EXPECT_GE(ThreadPool::shared().workerCount(), 2u);
    EXPECT_EQ(&ThreadPool::shared(), &ThreadPool::shared());
    EXPECT_EQ(ThreadPool(3).workerCount(), 3u);
}

TEST(ThreadPool, RunsJobsConcurrentlyOffTheCallingThread) {
    ThreadPool pool(2);
    // Each job waits for the other: they finish only when two workers run them at once.
    std::promise<void> firstStarted;
    std::promise<void> secondStarted;
    std::promise<std::thread::id> firstDone;
    std::promise<std::thread::id> secondDone;
    pool.post([&] {
        firstStarted.set_value();
        secondStarted.get_future().wait();
        firstDone.set_value(std::this_thread::get_id());
    });
    pool.post([&] {
        secondStarted.set_value();
        firstStarted.get_future().wait();
        secondDone.set_value(std::this_thread::get_id());
    });
    auto first = firstDone.get_future();
    auto second = secondDone.get_future();
    // get() on a job that never ran would block for good, so readiness within five seconds is
    // asserted first.
    ASSERT_EQ(first.wait_for(5s), std::future_status::ready);
    ASSERT_EQ(second.wait_for(5s), std::future_status::ready);
    const auto firstThread = first.get();
    const auto secondThread = second.get();
    EXPECT_NE(firstThread, secondThread);
    EXPECT_NE(firstThread, std::this_thread::get_id());
}

TEST(ThreadPool, RunsEveryJobPostedFromManyThreads) {
    std::atomic<int> ran{0};
    {
        ThreadPool pool(4);
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t) {
            posters.emplace_back([&] {
                for (int i = 0; i < 500; ++i) {
                    pool.post([&] { ++ran; });
                }
            });
        }
        for (auto& poster : posters) {
            poster.join();
        }
        // Leaving the scope drops jobs that have not started, so the count has to reach 4 x 500 =
        // 2000 while the pool is still alive. The deadline ends the wait if a job is lost.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (ran.load() < 2000 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_EQ(ran.load(), 2000);
}

TEST(ThreadPool, DestructionDropsJobsNotYetStarted) {
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    struct Counter {
        explicit Counter(std::shared_ptr<std::atomic<int>> count) : count(std::move(count)) {}
        // The job's capture holds this through a shared_ptr, so copies of the closure share one
        // Counter and a dropped job adds exactly one.
        ~Counter() { ++*count; }
        std::shared_ptr<std::atomic<int>> count;
    };
    bool droppedRan = false;
    std::promise<void> blockerStarted;
    {
        ThreadPool pool(1);
        pool.post([&] {
            blockerStarted.set_value();
            std::this_thread::sleep_for(20ms);
        });
        // Once the blocker has started it can't be dropped itself, and its sleep keeps the only
        // worker busy while the next job is queued and the pool's destructor begins.
        blockerStarted.get_future().wait();
        pool.post([&droppedRan, counter = std::make_shared<Counter>(destroyed)] { droppedRan = true; });
    }
    EXPECT_FALSE(droppedRan);
    EXPECT_EQ(destroyed->load(), 1);
}

// At a program's stop: what runs finishes, what waits is dropped, and the pool still works.
TEST(ThreadPool, DropQueuedAndWaitFinishesRunningJobsAndDropsTheRest) {
    ThreadPool pool(1);
    std::promise<void> started;
    std::atomic<bool> runningFinished{false};
    std::atomic<bool> queuedRan{false};
    pool.post([&] {
        started.set_value();
        std::this_thread::sleep_for(50ms);
        runningFinished = true;
    });
    // Without this wait the first job could still be queued when dropQueuedAndWait is called, and
    // would be dropped with the second.
    started.get_future().wait();
    pool.post([&] { queuedRan = true; });
    pool.dropQueuedAndWait();
    EXPECT_TRUE(runningFinished);
    EXPECT_FALSE(queuedRan);

    std::promise<void> later;
    pool.post([&] { later.set_value(); });
    EXPECT_EQ(later.get_future().wait_for(5s), std::future_status::ready);
    // later is destroyed before the pool, so the job must be done with it before the test returns;
    // a ready future alone doesn't show that the job has ended.
    pool.dropQueuedAndWait();
}

// Waiting for the pool: what runs, what waits and what they post all finish first.
TEST(ThreadPool, WaitUntilIdleWaitsForRunningQueuedAndFollowUpJobs) {
    ThreadPool pool(1);
    std::atomic<int> finished{0};
    pool.post([&] {
        std::this_thread::sleep_for(20ms);
        // Posted while this job is still running, so the pool is at no moment idle between the
        // two. This job, the one queued behind it and the follow-up make 1 + 1 + 1 = 3.
        pool.post([&] { ++finished; });
        ++finished;
    });
    pool.post([&] { ++finished; });
    pool.waitUntilIdle();
    EXPECT_EQ(finished.load(), 3);
}

// A gate a job waits at until the test opens it.
struct Gate {
    std::promise<void> opened;
    // Built from opened, so it must stay declared after it. A shared_future lets several jobs wait
    // at one gate, as two do at hold below.
    std::shared_future<void> wait = opened.get_future().share();
    // Works once per gate: a second set_value on the same promise throws.
    void open() { opened.set_value(); }
};

TEST(ThreadPool, BackgroundJobsWaitForQueuedJobsAndRunOneAtATime) {
    ThreadPool pool(3);
    std::mutex mutex;
    std::vector<std::string> started;
    const auto note = [&](const std::string& what) {
        std::lock_guard lock(mutex);
        started.push_back(what);
    };
    Gate hold;
    Gate holdThird;
    Gate holdBackground;
    std::atomic<int> backgroundRunning{0};
    std::atomic<int> mostBackgroundAtOnce{0};
    std::atomic<int> done{0};
    // Every worker busy while the jobs are queued, so that none takes a job
    // before all are in: the first worker to come free takes the foreground
    // job, though it was queued after the background ones.
    for (Gate* gate : {&hold, &hold, &holdThird}) {
        // gate is copied because the loop variable may be gone by the time the job runs; the Gate
        // it points to belongs to the test.
        pool.post([&, gate] {
            gate->wait.wait();
            ++done;
        });
    }
    for (int index = 0; index < 3; ++index) {
        pool.postInBackground([&, index] {
            note("background " + std::to_string(index));
            const int now = ++backgroundRunning;
            mostBackgroundAtOnce = std::max(mostBackgroundAtOnce.load(), now);
            holdBackground.wait.wait();
            --backgroundRunning;
            ++done;
        });
    }
    pool.post([&] {
        note("foreground");
        ++done;
    });
    holdThird.open();
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard lock(mutex);
        ASSERT_FALSE(started.empty());
        EXPECT_EQ(started.front(), "foreground");
    }
    hold.open();
    // With both gates open, more workers come free while background jobs are still queued, which
    // gives those jobs a chance to overlap. Seven jobs must report: 3 holding, 3 background and 1
    // foreground.
    holdBackground.open();
    for (int wait = 0; wait < 500 && done.load() < 7; ++wait) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(done.load(), 7);
    EXPECT_EQ(mostBackgroundAtOnce.load(), 1);
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, (std::vector<std::string>{"foreground", "background 0", "background 1", "background 2"}));
}

TEST(ThreadPool, DropsBackgroundJobsNotStartedWhenDestroyed) {
    struct Counter {
        std::shared_ptr<std::atomic<int>> count;
        ~Counter() { ++*count; }
    };
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    std::atomic<bool> ran{false};
    Gate hold;
    std::thread opener;
    {
        ThreadPool pool(1);
        std::promise<void> busy;
        pool.post([&] {
            busy.set_value();
            hold.wait.wait();
        });
        busy.get_future().wait();
        pool.postInBackground([&ran, counter = std::make_shared<Counter>(destroyed)] { ran = true; });
        // The only worker is let go only once the destructor has begun.
        opener = std::thread([&] {
            std::this_thread::sleep_for(50ms);
            hold.open();
        });
    }
    // The thread is declared outside the pool's scope so that it can open the gate while the
    // destructor waits for the worker. It must be joined, as destroying a joinable thread ends the
    // program.
    opener.join();
    EXPECT_FALSE(ran);
    EXPECT_EQ(destroyed->load(), 1);
}

// Background work is queued work too: dropped un-run at a program's stop, and waited for when idle is asked.
TEST(ThreadPool, DropQueuedAndWaitAndWaitUntilIdleCoverBackgroundJobs) {
    ThreadPool pool(1);
    Gate hold;
    std::promise<void> busy;
    pool.post([&] {
        busy.set_value();
        hold.wait.wait();
    });
    busy.get_future().wait();
    std::atomic<bool> droppedRan{false};
    pool.postInBackground([&] { droppedRan = true; });
    // Opens the gate from another thread because dropQueuedAndWait blocks this one until the held
    // job finishes.
    std::thread opener([&] {
        std::this_thread::sleep_for(20ms);
        hold.open();
    });
    pool.dropQueuedAndWait();
    opener.join();
    EXPECT_FALSE(droppedRan);

    std::atomic<int> finished{0};
    pool.postInBackground([&] {
        std::this_thread::sleep_for(20ms);
        pool.postInBackground([&] { ++finished; });
        ++finished;
    });
    pool.waitUntilIdle();
    EXPECT_EQ(finished.load(), 2);
}

}  // namespace
}  // namespace vandrel
