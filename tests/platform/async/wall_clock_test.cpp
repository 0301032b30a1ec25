/*
 * Checks timers on a wall clock: a timer that expires posts its callback to an executor, and the
 * callback runs when the test lets that executor run. The system clock is tested with real waits,
 * the fake one by moving its time by hand. Cancelling is tried both before the expiry and between
 * the posting and the run.
 */
#include "platform/async/wall_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/async/manual_executor.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;

TEST(SystemWallClock, FiresAtTheInstantOnTheExecutor) {
    ManualExecutor executor;
    bool fired = false;
    const WallTime at = systemWallClock().now() + 200ms;
    auto timer = systemWallClock().fireAt(at, executor, [&] { fired = true; });

    EXPECT_TRUE(executor.runUntil([&] { return fired; }, 60s));
    // The clock is read after the callback ran, so this catches a timer that fires early.
    EXPECT_GE(systemWallClock().now(), at);
}

TEST(SystemWallClock, ADatePastFiresAtOnce) {
    ManualExecutor executor;
    int fired = 0;
    auto past = systemWallClock().fireAt(systemWallClock().now() - 1h, executor, [&] { ++fired; });
    auto before1970 = systemWallClock().fireAt(WallTime(-10s), executor, [&] { ++fired; });
    EXPECT_TRUE(executor.runUntil([&] { return fired == 2; }, 60s));
}

TEST(SystemWallClock, ACancelledTimerNeverRuns) {
    ManualExecutor executor;
    bool fired = false;
    auto timer = systemWallClock().fireAt(systemWallClock().now() + 200ms, executor, [&] { fired = true; });
    timer->cancel();
    std::this_thread::sleep_for(400ms);
    executor.runPending();
    EXPECT_FALSE(fired);

    auto dropped = systemWallClock().fireAt(systemWallClock().now() + 1h, executor, [&] { fired = true; });
    dropped.reset();  // ends its waiting thread at once
    executor.runPending();
    EXPECT_FALSE(fired);
}

TEST(SystemWallClock, ACancelAfterTheExpiryWasPostedStillWins) {
    ManualExecutor executor;
    bool fired = false;
    auto timer = systemWallClock().fireAt(systemWallClock().now(), executor, [&] { fired = true; });
    // Waits up to 500 x 10 ms = 5 s for the expiry to be posted, without running it, so that
    // cancel() lands between the two.
    for (int i = 0; i < 500 && executor.pendingCount() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(executor.pendingCount(), 1u);
    timer->cancel();
    executor.runPending();
    EXPECT_FALSE(fired);
}

TEST(FakeWallClock, FiresTimersWhenTheSetTimeReachesThem) {
    const WallTime start = WallTime(1'700'000'000s);
    FakeWallClock clock(start);
    ManualExecutor executor;
    std::vector<int> fired;
    auto late = clock.fireAt(start + 10min, executor, [&] { fired.push_back(2); });
    auto early = clock.fireAt(start + 5min, executor, [&] { fired.push_back(1); });
    auto cancelled = clock.fireAt(start + 1min, executor, [&] { fired.push_back(0); });
    cancelled->cancel();
    // The cancelled timer has left the count at once: 3 - 1 = 2.
    EXPECT_EQ(clock.pendingCount(), 2u);

    // Six minutes pass the timer at 5 min but not the one at 10 min.
    clock.advance(6min);
    executor.runPending();
    EXPECT_EQ(fired, (std::vector<int>{1}));

    clock.set(start - 1h);  // set back: nothing more is due
    executor.runPending();
    clock.set(start + 1h);
    executor.runPending();
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_EQ(clock.pendingCount(), 0u);

    // The clock stands at start + 1h, so this timer is due when made and needs no further advance.
    auto past = clock.fireAt(start, executor, [&] { fired.push_back(3); });
    executor.runPending();
    EXPECT_EQ(fired.back(), 3);
}

}  // namespace
}  // namespace vandrel
