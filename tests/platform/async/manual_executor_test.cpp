#include "platform/async/manual_executor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vandrel {
namespace {

using namespace std::chrono_literals;

TEST(FakeClock, MovesOnlyWhenAdvanced) {
    FakeClock clock;
    const TimePoint start = clock.now();
    EXPECT_EQ(clock.now(), start);
    clock.advance(250ms);
    EXPECT_EQ(clock.now() - start, Duration(250ms));
}

TEST(ManualExecutor, PostAfterFiresInDeadlineOrderWithTiesInPostOrder) {
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> delays;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {"ascending", {10ms, 20ms, 30ms}, {0, 1, 2}},
        {"descending", {30ms, 20ms, 10ms}, {2, 1, 0}},
        {"equal deadlines keep post order", {5ms, 5ms, 5ms, 5ms}, {0, 1, 2, 3}},
        {"mixed with ties", {30ms, 10ms, 20ms, 10ms, 0ms, 30ms}, {4, 1, 3, 2, 0, 5}},
        {"zero delay", {0ms, 0ms}, {0, 1}},
    };
    for (const Case& c : cases) {
        ManualExecutor executor;
        const TimePoint start = executor.clock().now();
        std::vector<int> order;
        for (int i = 0; i < static_cast<int>(c.delays.size()); ++i) {
            executor.postAfter(c.delays[i], [&, i] {
                // Each timer sees its own deadline as now.
                EXPECT_EQ(executor.clock().now() - start, Duration(c.delays[i])) << c.name;
                order.push_back(i);
            });
        }
        executor.advance(1s);
        EXPECT_EQ(order, c.expected) << c.name;
        EXPECT_EQ(executor.clock().now() - start, Duration(1s)) << c.name;
    }
}

TEST(ManualExecutor, AdvanceRunsOnlyTimersThatCameDue) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.postAfter(100ms, [&] { order.push_back(100); });
    executor.postAfter(200ms, [&] { order.push_back(200); });
    EXPECT_EQ(executor.advance(99ms), 0u);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(executor.advance(1ms), 1u);
    EXPECT_EQ(order, std::vector<int>{100});
    EXPECT_EQ(executor.pendingCount(), 1u);
}

TEST(ManualExecutor, TimersPostedByTimersFireInTheSameAdvanceInDeadlineOrder) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.postAfter(10ms, [&] {
        order.push_back(10);
        executor.postAfter(5ms, [&] { order.push_back(15); });
        executor.post([&] { order.push_back(11); });
    });
    executor.postAfter(20ms, [&] { order.push_back(20); });
    executor.advance(30ms);
    EXPECT_EQ(order, (std::vector<int>{10, 11, 15, 20}));
}

TEST(ManualExecutor, RunPendingRunsWhatRunningItemsPostAndCountsThem) {
    ManualExecutor executor;
    std::vector<int> order;
    executor.post([&] {
        order.push_back(1);
        executor.post([&] { order.push_back(3); });
    });
    executor.post([&] { order.push_back(2); });
    executor.postAfter(0ms, [&] { order.push_back(4); });
    executor.postAfter(1ms, [&] { order.push_back(99); });
    EXPECT_EQ(executor.runPending(), 4u);
    // The zero-delay timer was due before item 3 was posted, so it runs first.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(executor.runPending(), 0u);
}

TEST(ManualExecutor, RunUntilWaitsForPostsFromOtherThreads) {
    ManualExecutor executor;
    bool ran = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        executor.post([&] { ran = true; });
    });
    EXPECT_TRUE(executor.runUntil([&] { return ran; }));
    poster.join();
}

TEST(ManualExecutor, RunUntilGivesUpAfterTheRealTimeout) {
    ManualExecutor executor;
    executor.postAfter(1ms, [] {});
    EXPECT_FALSE(executor.runUntil([] { return false; }, 30ms));
    EXPECT_EQ(executor.pendingCount(), 1u);  // the fake clock did not move
}

TEST(ManualExecutor, DestructionDropsPendingClosures) {
    auto destroyed = std::make_shared<int>(0);
    struct Counter {
        explicit Counter(std::shared_ptr<int> count) : count(std::move(count)) {}
        ~Counter() { ++*count; }
        std::shared_ptr<int> count;
    };
    bool ran = false;
    {
        ManualExecutor executor;
        executor.post([&ran, counter = std::make_shared<Counter>(destroyed)] { ran = true; });
        executor.postAfter(1s, [&ran, counter = std::make_shared<Counter>(destroyed)] { ran = true; });
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(*destroyed, 2);
}

}  // namespace
}  // namespace vandrel
