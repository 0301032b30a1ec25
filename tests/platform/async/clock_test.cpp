#include "platform/async/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace vandrel {
namespace {

using namespace std::chrono_literals;

TEST(ContinuousClock, ReadsBootTimeAndNeverGoesBack) {
    const Clock& clock = continuousClock();
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const TimePoint first = clock.now();
    const Duration sinceBoot = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    EXPECT_GE(first.time_since_epoch(), sinceBoot);
    EXPECT_LT(first.time_since_epoch() - sinceBoot, Duration(1s));
    std::this_thread::sleep_for(10ms);
    const TimePoint second = clock.now();
    EXPECT_GE(second - first, Duration(10ms));
}

}  // namespace
}  // namespace vandrel
