/*
 * Runs closures, timers and a coroutine through MainExecutor and checks their thread, their order
 * and what becomes of those never run. Nothing posted runs until the Qt event loop turns, so tests
 * post first and then call spinUntil, which processes events on the test's own thread until a
 * condition holds. That thread acts as the main thread, as the application is first created there
 * by the fixture.
 */
#include "platform/main_executor/main_executor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/async/task.h"

namespace vandrel {
namespace {

using namespace std::chrono_literals;

// QCoreApplication keeps references to argc and argv, so they must live as long as it does; hence
// the statics. The application is built on the first call and shared by later tests, since a
// process may have only one.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "main_executor_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Turns the event loop until the condition holds or five seconds pass.
bool spinUntil(const std::function<bool()>& condition) {
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(5000);
    while (!condition() && deadline.isActive())
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Asked once more, so a condition met in the last turn of the loop still counts after the
    // deadline.
    return condition();
}

class MainExecutorTest : public ::testing::Test {
protected:
    void SetUp() override { application(); }
};

TEST_F(MainExecutorTest, PostsFromManyThreadsKeepEachThreadsOrderOnTheMainThread) {
    MainExecutor executor;
    constexpr int threads = 8;
    constexpr int posts = 1000;
    // Needs no lock: the posting threads never touch it, and the closures that fill it run on the
    // main thread. The sizes are summed there too.
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> offMain{0};
    std::atomic<int> notCurrent{0};
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < posts; ++i) {
                // t and i are copied because the loop moves on before the closure runs. What is
                // captured by reference outlives the wait below.
                executor.post([&, t, i] {
                    if (std::this_thread::get_id() != mainThread) ++offMain;
                    if (Executor::current() != &executor) ++notCurrent;
                    seen[t].push_back(i);
                });
            }
        });
    }
    // Joining first means all 8 * 1000 = 8000 closures are queued before the loop turns.
    for (std::thread& poster : posters) poster.join();
    ASSERT_TRUE(spinUntil([&] {
        std::size_t total = 0;
        for (const auto& list : seen) total += list.size();
        return total == threads * posts;
    }));
    EXPECT_EQ(offMain, 0);
    EXPECT_EQ(notCurrent, 0);
    for (const auto& list : seen) {
        std::vector<int> expected(posts);
        for (int i = 0; i < posts; ++i) expected[i] = i;
        EXPECT_EQ(list, expected);
    }
    // The executor is current only while it runs a closure, so outside one there is none.
    EXPECT_EQ(Executor::current(), nullptr);
}

TEST_F(MainExecutorTest, TimersRunByDeadlineAndTiesInPostOrder) {
    MainExecutor executor;
    std::vector<std::string> order;
    executor.postAfter(60ms, [&] { order.push_back("late"); });
    executor.postAfter(20ms, [&] { order.push_back("tie-1"); });
    executor.postAfter(0ms, [&] { order.push_back("now"); });
    // A negative delay counts as due now, not as earlier than now: "past" runs after "now", which
    // was posted before it.
    executor.postAfter(-5ms, [&] { order.push_back("past"); });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"now", "past", "tie-1", "late"}));
}

TEST_F(MainExecutorTest, EqualDeadlinesRunInPostOrder) {
    MainExecutor executor;
    std::vector<int> order;
    // A delay in the past is due at once: all fifty share "due now" and keep post order.
    for (int i = 0; i < 50; ++i) executor.postAfter(-1ms, [&order, i] { order.push_back(i); });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 50; }));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

// The caller's thread id must outlive the task, as it is written through the pointer after the
// sleep. The id returned is taken after the pool work, so the two together show where each wait
// resumed.
Task<std::thread::id> sleepThenPool(std::thread::id* afterSleep) {
    co_await sleepFor(10ms);
    *afterSleep = std::this_thread::get_id();
    co_await onPool([] { return 1; });
    co_return std::this_thread::get_id();
}

TEST_F(MainExecutorTest, ATaskResumesOnTheMainThreadAfterASleepAndPoolWork) {
    MainExecutor executor;
    std::thread::id afterSleep;
    TaskHandle<std::thread::id> handle = spawn(executor, sleepThenPool(&afterSleep));
    ASSERT_TRUE(spinUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(afterSleep, std::this_thread::get_id());
    ASSERT_TRUE(handle.result());
    EXPECT_EQ(*handle.result(), std::this_thread::get_id());
}

TEST_F(MainExecutorTest, PendingClosuresAreDestroyedUnrunWithTheExecutor) {
    auto marker = std::make_shared<int>(0);
    bool ran = false;
    {
        MainExecutor executor;
        executor.post([marker, &ran] { ran = true; });
        executor.postAfter(1h, [marker, &ran] { ran = true; });
        // One owner is the local marker, the other two are the copies held by the waiting
        // closures. A count of 1 after the block therefore proves both closures were destroyed.
        EXPECT_EQ(marker.use_count(), 3);
    }
    EXPECT_EQ(marker.use_count(), 1);
    // Turns the loop once more so that any event left behind by the executor would get its chance
    // to run a closure.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace vandrel
