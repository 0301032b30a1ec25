/*
 * Checks how processor cores are divided into threads per render, first with given numbers and
 * then with the live count that RenderUnderWay objects keep.
 */
#include "engines/picture/picture_threads.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vandrel {
namespace {

TEST(PictureThreadsTest, CoresAreSharedOutBetweenTheRendersUnderWay) {
    struct Case {
        unsigned cores;
        int renders;
        int threads;
    };
    // Shares round up: 16 cores over 5 renders is 3.2, so 4. No renders count as one, and 0 cores
    // still give one thread.
    const Case cases[] = {
        {8, 0, 8}, {8, 1, 8}, {8, 2, 4}, {8, 3, 3}, {8, 5, 2}, {8, 8, 1}, {8, 9, 1}, {2, 5, 1}, {0, 1, 1}, {16, 5, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cores) + " cores, " + std::to_string(c.renders) + " renders");
        EXPECT_EQ(threadsPerRender(c.cores, c.renders), c.threads);
    }
}

TEST(PictureThreadsTest, RendersCountWhileTheyLast) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int alone = threadsPerRender();
    {
        std::vector<std::unique_ptr<RenderUnderWay>> renders;
        for (int count = 1; count <= 4; ++count) {
            renders.push_back(std::make_unique<RenderUnderWay>());
            EXPECT_EQ(threadsPerRender(), threadsPerRender(cores, count));
        }
    }
    // The vector has ended its renders by now, so the count is back where it was.
    EXPECT_EQ(threadsPerRender(), alone);
}

}  // namespace
}  // namespace vandrel
