#include "platform/async/serial_queue.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vandrel {
namespace {

using namespace std::chrono_literals;

// Counts its destructions, to see that a dropped closure is freed.
struct DestroyCounter {
    explicit DestroyCounter(std::shared_ptr<int> count) : count(std::move(count)) {}
    ~DestroyCounter() { ++*count; }
    std::shared_ptr<int> count;
};

TEST(SerialQueue, RunsItemsFromManyThreadsInEachThreadsOrder) {
    constexpr int threadCount = 8;
    constexpr int itemsPerThread = 1250;
    SerialQueue queue("app.vandrel.test.serial");
    std::vector<std::pair<int, int>> seen;  // touched only on the queue
    std::vector<std::thread> posters;
    for (int t = 0; t < threadCount; ++t) {
        posters.emplace_back([&queue, &seen, t] {
            for (int i = 0; i < itemsPerThread; ++i) {
                queue.post([&seen, t, i] { seen.emplace_back(t, i); });
            }
        });
    }
    for (auto& poster : posters) {
        poster.join();
    }
    std::vector<std::pair<int, int>> copy;
    ASSERT_TRUE(queue.sync([&] { copy = seen; }));

    ASSERT_EQ(copy.size(), std::size_t{threadCount * itemsPerThread});
    std::vector<int> next(threadCount, 0);
    for (const auto& [thread, index] : copy) {
        ASSERT_EQ(index, next[thread]) << "thread " << thread;
        ++next[thread];
    }
}

TEST(SerialQueue, RunsEverythingOnItsOwnNamedThread) {
    SerialQueue queue("app.vandrel.bridge.server");
    std::thread::id first;
    std::thread::id second;
    Executor* current = nullptr;
    bool isCurrent = false;
    std::promise<void> timerRan;
    queue.post([&] { first = std::this_thread::get_id(); });
    queue.postAfter(1ms, [&] {
        second = std::this_thread::get_id();
        timerRan.set_value();
    });
    timerRan.get_future().wait();
    char name[16] = {};
    ASSERT_TRUE(queue.sync([&] {
        current = Executor::current();
        isCurrent = queue.isCurrent();
        pthread_getname_np(pthread_self(), name, sizeof name);
    }));
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(first, second);
    EXPECT_EQ(current, &queue);
    EXPECT_TRUE(isCurrent);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_STREQ(name, "app.vandrel.bri");
    EXPECT_EQ(queue.name(), "app.vandrel.bridge.server");
}

TEST(SerialQueue, TimersFireInDeadlineOrderAfterTheirDelay) {
    // Delays far enough apart that posting them one after another cannot reorder them.
    const std::vector<std::chrono::milliseconds> delays = {40ms, 0ms, 20ms, 60ms, 20ms, 0ms};
    const std::vector<int> expected = {1, 5, 2, 4, 0, 3};
    SerialQueue queue("async.test");
    std::vector<int> order;
    std::vector<Duration> lateness(delays.size());
    std::promise<void> allFired;
    const TimePoint start = queue.clock().now();
    for (int i = 0; i < static_cast<int>(delays.size()); ++i) {
        queue.postAfter(delays[i], [&, i] {
            lateness[i] = queue.clock().now() - start - delays[i];
            order.push_back(i);
            if (order.size() == delays.size()) {
                allFired.set_value();
            }
        });
    }
    ASSERT_EQ(allFired.get_future().wait_for(5s), std::future_status::ready);
    EXPECT_EQ(order, expected);
    for (const Duration late : lateness) {
        EXPECT_GE(late, Duration::zero());
    }
}

TEST(SerialQueue, SyncFromOutsideWaitsForTheQueue) {
    SerialQueue queue("async.test");
    std::vector<int> order;
    queue.post([&] {
        std::this_thread::sleep_for(20ms);
        order.push_back(1);
    });
    std::thread::id ranOn;
    ASSERT_TRUE(queue.sync([&] {
        order.push_back(2);
        ranOn = std::this_thread::get_id();
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(SerialQueue, SyncFromInsideRunsInline) {
    SerialQueue queue("async.test");
    std::vector<int> order;
    ASSERT_TRUE(queue.sync([&] {
        order.push_back(1);
        EXPECT_TRUE(queue.sync([&] { order.push_back(2); }));
        order.push_back(3);
    }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, StopRunsPostedWorkAndDropsTimersAndLaterPosts) {
    auto timerDestroyed = std::make_shared<int>(0);
    auto latePostDestroyed = std::make_shared<int>(0);
    bool timerRan = false;
    bool latePostRan = false;
    int postedRan = 0;
    SerialQueue queue("async.test");
    queue.post([] { std::this_thread::sleep_for(20ms); });
    for (int i = 0; i < 5; ++i) {
        queue.post([&] { ++postedRan; });
    }
    queue.postAfter(1h, [&, counter = std::make_shared<DestroyCounter>(timerDestroyed)] { timerRan = true; });
    queue.stop();

    EXPECT_EQ(postedRan, 5);
    EXPECT_FALSE(timerRan);
    EXPECT_EQ(*timerDestroyed, 1);

    queue.post([&, counter = std::make_shared<DestroyCounter>(latePostDestroyed)] { latePostRan = true; });
    EXPECT_FALSE(latePostRan);
    EXPECT_EQ(*latePostDestroyed, 1);
    EXPECT_FALSE(queue.sync([] {}));
    queue.stop();  // a second stop is harmless
}

TEST(SerialQueue, DestructionWithPendingTimersFreesThem) {
    auto destroyed = std::make_shared<int>(0);
    {
        SerialQueue queue("async.test");
        for (int i = 0; i < 3; ++i) {
            queue.postAfter(std::chrono::hours(i + 1), [counter = std::make_shared<DestroyCounter>(destroyed)] {});
        }
    }
    EXPECT_EQ(*destroyed, 3);
}

}  // namespace
}  // namespace vandrel
