/*
 * Exercises a pool that takes jobs with a cost in bytes, runs their work on its threads, or on the
 * caller's when it has none, and applies the results on the thread that added them. A job passes
 * through three steps, prepare, work and apply, and addJob makes each step leave its trace in a
 * Record. Work steps may overlap, so they count in atomics; the other two belong to the owner's
 * thread and use plain fields. With threads, totals are read after finish, which sees the
 * remaining jobs through to their apply step.
 */
#include "engines/pdf/pixel_work_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vandrel {
namespace {

// What a run of jobs did, as seen by the jobs themselves.
struct Record {
    std::atomic<int> running{0};
    std::atomic<int> mostRunning{0};
    std::atomic<int> worked{0};
    int applied = 0;         // owner's thread only
    std::uint64_t held = 0;  // owner's thread only
    std::uint64_t mostHeld = 0;
    // The three flags start true and are only ever combined with "and", so one breach by a single
    // job stays visible to the end.
    bool appliedAfterWork = true;
    bool appliedOnOwner = true;
    bool preparedOnOwner = true;
};

void addJob(PixelWorkPool& pool, Record& record, std::uint64_t bytes, std::thread::id owner) {
    pool.add(bytes, [&record, bytes, owner]() -> std::optional<PixelJob> {
        record.preparedOnOwner = record.preparedOnOwner && std::this_thread::get_id() == owner;
        // The cost counts as held from preparation until the apply step gives it back, so mostHeld
        // is the peak over jobs waiting, working and finished but not yet applied.
        record.held += bytes;
        record.mostHeld = std::max(record.mostHeld, record.held);
        // Shared by both closures, so it lives as long as either of them. It is a plain bool:
        // reading it in apply relies on the pool ordering a job's work before its apply.
        auto done = std::make_shared<bool>(false);
        PixelJob job;
        job.work = [&record, done] {
            const int now = ++record.running;
            int most = record.mostRunning;
            // Raises the maximum without a lock. A failed exchange reloads most: if now is 2 and
            // another thread has just stored 3, most becomes 3 and the loop ends without lowering
            // it.
            while (now > most && !record.mostRunning.compare_exchange_weak(most, now)) {
            }
            // Long enough for the other workers to start theirs meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --record.running;
            ++record.worked;
            *done = true;
        };
        job.apply = [&record, bytes, owner, done] {
            record.appliedAfterWork = record.appliedAfterWork && *done;
            record.appliedOnOwner = record.appliedOnOwner && std::this_thread::get_id() == owner;
            record.held -= bytes;
            ++record.applied;
        };
        return job;
    });
}

TEST(PixelWorkPool, AppliesEveryJobOnTheOwnersThreadAfterItsWork) {
    for (const std::size_t threads : {0u, 1u, 3u}) {
        Record record;
        {
            // Twelve jobs of 10 bytes cost 120 in all, far below the budget, so only the number of
            // threads limits how many run at once.
            PixelWorkPool pool(threads, 1000);
            for (int index = 0; index < 12; ++index) addJob(pool, record, 10, std::this_thread::get_id());
            pool.finish();
            EXPECT_EQ(record.applied, 12) << threads;
        }
        EXPECT_EQ(record.worked, 12) << threads;
        EXPECT_TRUE(record.appliedAfterWork) << threads;
        EXPECT_TRUE(record.appliedOnOwner) << threads;
        EXPECT_TRUE(record.preparedOnOwner) << threads;
        // Without threads the owner does the work itself, one job at a time, hence the lower bound
        // of 1.
        EXPECT_LE(record.mostRunning, static_cast<int>(std::max<std::size_t>(threads, 1))) << threads;
    }
}

TEST(PixelWorkPool, HoldsNoMoreThanTheBudgetYetAlwaysLetsOneJobRun) {
    const struct {
        std::uint64_t budget;
        std::uint64_t bytes;
        std::uint64_t mostHeld;
    } cases[] = {
        {10, 4, 8},    // two jobs fit, a third would not
        {10, 10, 10},  // one at a time
        {10, 30, 30},  // larger than the budget: still done, alone
    };
    for (const auto& each : cases) {
        Record record;
        // Four threads are more than the budget admits in each case, so it is the budget that has
        // to hold jobs back.
        PixelWorkPool pool(4, each.budget);
        for (int index = 0; index < 10; ++index) addJob(pool, record, each.bytes, std::this_thread::get_id());
        pool.finish();
        EXPECT_EQ(record.applied, 10) << each.bytes;
        EXPECT_LE(record.mostHeld, each.mostHeld) << each.bytes;
        // Dividing the peak by one job's cost gives the jobs allowed at once: 8 / 4 is 2, while 10
        // / 10 and 30 / 30 are 1.
        EXPECT_LE(static_cast<std::uint64_t>(record.mostRunning), each.mostHeld / each.bytes) << each.bytes;
    }
}

TEST(PixelWorkPool, WithoutThreadsEachJobIsDoneWhenAdded) {
    Record record;
    // The cost of 5 exceeds the budget of 1, yet each add has to return with its job already
    // applied, with no call to finish.
    PixelWorkPool pool(0, 1);
    addJob(pool, record, 5, std::this_thread::get_id());
    EXPECT_EQ(record.applied, 1);
    addJob(pool, record, 5, std::this_thread::get_id());
    EXPECT_EQ(record.applied, 2);
    EXPECT_EQ(record.held, 0u);
}

TEST(PixelWorkPool, AJobThatIsNotPreparedOrThrowsCostsNothingElse) {
    // Each job costs the whole budget, so a share that was not given back after an empty or
    // throwing job would stand in the way of the next one.
    PixelWorkPool pool(2, 10);
    int applied = 0;
    pool.add(10, [] { return std::optional<PixelJob>{}; });
    pool.add(10, [&] {
        return std::optional<PixelJob>(
            PixelJob{[] { throw std::runtime_error("broken picture"); }, [&] { ++applied; }});
    });
    pool.add(10, [&] { return std::optional<PixelJob>(PixelJob{[] {}, [&] { ++applied; }}); });
    pool.finish();
    // The throwing job still reaches its apply step, which finds no result.
    EXPECT_EQ(applied, 2);
}

}  // namespace
}  // namespace vandrel
