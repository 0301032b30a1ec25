#include "platform/async/task.h"

#include "platform/async/manual_executor.h"
#include "platform/async/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vandrel {
namespace {

using namespace std::chrono_literals;

// What a task body did: steps reached and locals destroyed, to tell "never resumed" apart from
// "resumed and returned early", and to catch leaked or doubly destroyed frames.
struct Trace {
    std::vector<std::string> steps;
    int localsDestroyed = 0;
};

struct Local {
    explicit Local(Trace& trace) : trace(trace) {}
    Local(const Local&) = delete;
    ~Local() { ++trace.localsDestroyed; }
    Trace& trace;
};

Task<int> answer(Trace& trace) {
    trace.steps.push_back("start");
    co_return 42;
}

TEST(Task, IsLazyAndRunsWhenTheExecutorRuns) {
    ManualExecutor executor;
    Trace trace;
    Task<int> task = answer(trace);
    EXPECT_TRUE(trace.steps.empty());
    TaskHandle<int> handle = spawn(executor, std::move(task));
    EXPECT_TRUE(trace.steps.empty());
    EXPECT_FALSE(handle.isDone());
    EXPECT_EQ(handle.result(), std::nullopt);
    executor.runPending();
    EXPECT_TRUE(handle.isDone());
    EXPECT_FALSE(handle.isCancelled());
    EXPECT_EQ(handle.result(), 42);
}

TEST(Task, UnstartedTaskIsFreedWithoutRunning) {
    Trace trace;
    { Task<int> task = answer(trace); }
    EXPECT_TRUE(trace.steps.empty());
}

TEST(Task, HandlesCompareByIdentity) {
    ManualExecutor executor;
    Trace trace;
    TaskHandle<int> first = spawn(executor, answer(trace));
    TaskHandle<int> copy = first;
    TaskHandle<int> second = spawn(executor, answer(trace));
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, second);
    executor.runPending();
    EXPECT_EQ(first, copy);
    EXPECT_EQ(copy.result(), 42);
}

struct PoolObservation {
    std::thread::id poolThread;
    Executor* poolExecutor = reinterpret_cast<Executor*>(1);
    std::thread::id resumedThread;
    Executor* resumedExecutor = nullptr;
};

Task<int> doubleOnPool(PoolObservation& seen, int value) {
    const int doubled = co_await onPool([&seen, value] {
        seen.poolThread = std::this_thread::get_id();
        seen.poolExecutor = Executor::current();
        return value * 2;
    });
    seen.resumedThread = std::this_thread::get_id();
    seen.resumedExecutor = Executor::current();
    co_return doubled;
}

TEST(Task, OnPoolRunsOnAPoolThreadAndResumesOnTheMainExecutor) {
    ManualExecutor executor;
    PoolObservation seen;
    auto handle = spawn(executor, doubleOnPool(seen, 21));
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.result(), 42);
    EXPECT_NE(seen.poolThread, std::this_thread::get_id());
    EXPECT_EQ(seen.poolExecutor, nullptr);
    EXPECT_EQ(seen.resumedThread, std::this_thread::get_id());
    EXPECT_EQ(seen.resumedExecutor, &executor);
}

TEST(Task, OnPoolResumesOnASerialQueueItsTaskWasSpawnedOn) {
    SerialQueue queue("async.test");
    PoolObservation seen;
    std::thread::id queueThread;
    queue.sync([&] { queueThread = std::this_thread::get_id(); });
    auto handle = spawn(queue, doubleOnPool(seen, 5));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!handle.isDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(handle.result(), 10);
    EXPECT_NE(seen.poolThread, queueThread);
    EXPECT_EQ(seen.resumedThread, queueThread);
    EXPECT_EQ(seen.resumedExecutor, &queue);
}

Task<std::thread::id> threadOfInjectedPool(ThreadPool& pool) {
    co_return co_await onPool([] { return std::this_thread::get_id(); }, pool);
}

TEST(Task, OnPoolUsesAnInjectedPool) {
    ManualExecutor executor;
    ThreadPool pool(1);
    std::promise<std::thread::id> worker;
    pool.post([&] { worker.set_value(std::this_thread::get_id()); });
    auto handle = spawn(executor, threadOfInjectedPool(pool));
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_EQ(handle.result(), worker.get_future().get());
}

Task<Duration> sleepAndMeasure(Duration delay) {
    const Executor* executor = Executor::current();
    const TimePoint start = executor->clock().now();
    co_await sleepFor(delay);
    co_return Executor::current()->clock().now() - start;
}

TEST(Task, SleepForWakesAtTheRightFakeTime) {
    ManualExecutor executor;
    auto handle = spawn(executor, sleepAndMeasure(120ms));
    executor.runPending();
    executor.advance(119ms);
    EXPECT_FALSE(handle.isDone());
    executor.advance(1ms);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), Duration(120ms));
}

Task<void> sleepThenRecord(Trace& trace, Duration delay) {
    Local local(trace);
    trace.steps.push_back("before sleep");
    co_await sleepFor(delay);
    trace.steps.push_back("after sleep");
}

TEST(Task, CancelDuringSleepEndsAtOnceWithoutResumingTheBody) {
    ManualExecutor executor;
    Trace trace;
    auto handle = spawn(executor, sleepThenRecord(trace, 1s));
    executor.runPending();
    const TimePoint before = executor.clock().now();
    handle.cancel();
    executor.runPending();  // no time passes: the cancel itself wakes the sleep
    EXPECT_EQ(executor.clock().now(), before);
    EXPECT_TRUE(handle.isDone());
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(trace.steps, std::vector<std::string>{"before sleep"});
    EXPECT_EQ(trace.localsDestroyed, 1);
    executor.advance(2s);  // the stale timer finds nothing to resume
    EXPECT_EQ(trace.steps.size(), 1u);
    EXPECT_EQ(trace.localsDestroyed, 1);
}

TEST(Task, CancelBeforeStartNeverRunsTheBody) {
    ManualExecutor executor;
    Trace trace;
    auto handle = spawn(executor, sleepThenRecord(trace, 1s));
    handle.cancel();
    executor.runPending();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_TRUE(trace.steps.empty());
    EXPECT_EQ(executor.pendingCount(), 0u);
}

struct Gate {
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> sawStop{false};
};

Task<int> blockOnPool(Trace& trace, Gate& gate) {
    Local local(trace);
    trace.steps.push_back("before pool");
    const int value = co_await onPool([&gate](std::stop_token stop) {
        gate.entered.set_value();
        gate.released.wait();
        gate.sawStop = stop.stop_requested();
        return 7;
    });
    trace.steps.push_back("after pool");
    co_return value;
}

TEST(Task, CancelDuringOnPoolLetsTheWorkFinishButNeverResumesTheBody) {
    ManualExecutor executor;
    Trace trace;
    Gate gate;
    auto handle = spawn(executor, blockOnPool(trace, gate));
    executor.runPending();
    gate.entered.get_future().wait();
    handle.cancel();
    gate.release.set_value();
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(handle.result(), std::nullopt);
    EXPECT_TRUE(gate.sawStop);
    EXPECT_EQ(trace.steps, std::vector<std::string>{"before pool"});
    EXPECT_EQ(trace.localsDestroyed, 1);
}

Task<int> keepPoolResult(Trace& trace, Gate& gate) {
    const int value = co_await onPool([&gate] {
                          gate.entered.set_value();
                          gate.released.wait();
                          return 7;
                      }).evenIfCancelled();
    const std::stop_token stop = co_await currentStopToken();
    trace.steps.push_back(stop.stop_requested() ? "resumed after cancel" : "resumed");
    co_await sleepFor(1ms);  // an ordinary await stops the cancelled task
    trace.steps.push_back("after sleep");
    co_return value;
}

TEST(Task, EvenIfCancelledResumesWithThePoolResultForCleanUp) {
    ManualExecutor executor;
    Trace trace;
    Gate gate;
    auto handle = spawn(executor, keepPoolResult(trace, gate));
    executor.runPending();
    gate.entered.get_future().wait();
    handle.cancel();
    gate.release.set_value();
    ASSERT_TRUE(executor.runUntil([&] { return handle.isDone(); }));
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(trace.steps, std::vector<std::string>{"resumed after cancel"});
}

Task<int> sleepyChild(Trace& trace) {
    Local local(trace);
    trace.steps.push_back("child start");
    co_await sleepFor(1s);
    trace.steps.push_back("child end");
    co_return 3;
}

Task<int> joinChild(Trace& trace) {
    Local local(trace);
    trace.steps.push_back("parent start");
    const int value = co_await sleepyChild(trace);
    trace.steps.push_back("parent end");
    co_return value + 1;
}

TEST(Task, JoinYieldsTheChildsResult) {
    ManualExecutor executor;
    Trace trace;
    auto handle = spawn(executor, joinChild(trace));
    executor.runPending();
    executor.advance(1s);
    EXPECT_EQ(handle.result(), 4);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"parent start", "child start", "child end", "parent end"}));
    EXPECT_EQ(trace.localsDestroyed, 2);
}

TEST(Task, CancelDuringJoinStopsChildAndParent) {
    ManualExecutor executor;
    Trace trace;
    auto handle = spawn(executor, joinChild(trace));
    executor.runPending();
    handle.cancel();
    executor.runPending();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"parent start", "child start"}));
    EXPECT_EQ(trace.localsDestroyed, 2);
    executor.advance(2s);
    EXPECT_EQ(trace.steps.size(), 2u);
}

Task<int> settleChild(Trace& trace) {
    Local local(trace);
    const std::optional<int> value = co_await settle(sleepyChild(trace));
    trace.steps.push_back(value ? "child finished" : "child cancelled");
    co_await sleepFor(1ms);
    trace.steps.push_back("parent end");
    co_return value.value_or(-1);
}

TEST(Task, SettleLetsTheParentSeeACancelledChild) {
    ManualExecutor executor;
    Trace trace;
    auto handle = spawn(executor, settleChild(trace));
    executor.runPending();
    handle.cancel();
    executor.runPending();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"child start", "child cancelled"}));
    EXPECT_EQ(trace.localsDestroyed, 2);
}

TEST(Task, SettleYieldsTheValueOfAFinishedChild) {
    ManualExecutor executor;
    Trace trace;
    auto handle = spawn(executor, settleChild(trace));
    executor.runPending();
    executor.advance(1s + 1ms);
    EXPECT_EQ(handle.result(), 3);
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"child start", "child end", "child finished", "parent end"}));
}

Task<void> finishAfterRequestingStop(std::stop_source& source) {
    source.request_stop();
    co_return;
}

Task<void> joinStoppingChild(Trace& trace, std::stop_source& source) {
    trace.steps.push_back("parent start");
    co_await finishAfterRequestingStop(source);
    trace.steps.push_back("parent end");
}

TEST(Task, ParentStopsAtAJoinWhenStopWasRequestedWhileTheChildRan) {
    ManualExecutor executor;
    Trace trace;
    std::stop_source source;
    auto handle = spawn(executor, joinStoppingChild(trace, source), source);
    executor.runPending();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(trace.steps, std::vector<std::string>{"parent start"});
}

Task<int> throwingChild() {
    co_await sleepFor(1ms);
    throw std::runtime_error("child failed");
}

Task<std::string> catchFromChild() {
    try {
        co_await throwingChild();
    } catch (const std::runtime_error& error) {
        co_return std::string("caught: ") + error.what();
    }
    co_return "not thrown";
}

Task<std::string> catchFromPool() {
    try {
        co_await onPool([]() -> int { throw std::runtime_error("pool failed"); });
    } catch (const std::runtime_error& error) {
        co_return std::string("caught: ") + error.what();
    }
    co_return "not thrown";
}

TEST(Task, ExceptionsPropagateToTheJoiner) {
    ManualExecutor executor;
    auto fromChild = spawn(executor, catchFromChild());
    auto fromPool = spawn(executor, catchFromPool());
    executor.runPending();
    executor.advance(1ms);
    ASSERT_TRUE(executor.runUntil([&] { return fromPool.isDone(); }));
    EXPECT_EQ(fromChild.result(), "caught: child failed");
    EXPECT_EQ(fromPool.result(), "caught: pool failed");
}

Task<void> escapingThrow() {
    throw std::runtime_error("nobody catches this");
    co_return;
}

TEST(TaskDeathTest, ExceptionEscapingASpawnedTaskTerminatesNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ManualExecutor executor;
            spawn(executor, escapingThrow());
            executor.runPending();
        },
        "nobody catches this");
}

Task<bool> readStopToken(std::stop_token& seen) {
    seen = co_await currentStopToken();
    co_return seen.stop_possible();
}

TEST(Task, SharedStopSourceCancelsEveryTaskGivenIt) {
    ManualExecutor executor;
    Trace first;
    Trace second;
    std::stop_source source;
    auto one = spawn(executor, sleepThenRecord(first, 1s), source);
    auto two = spawn(executor, sleepThenRecord(second, 2s), source);
    std::stop_token seen;
    auto reader = spawn(executor, readStopToken(seen), source);
    executor.runPending();
    EXPECT_EQ(reader.result(), true);
    EXPECT_EQ(one.stopToken(), source.get_token());
    source.request_stop();
    EXPECT_TRUE(seen.stop_requested());
    executor.runPending();
    EXPECT_TRUE(one.isCancelled());
    EXPECT_TRUE(two.isCancelled());
    EXPECT_EQ(first.localsDestroyed + second.localsDestroyed, 2);
}

TEST(Task, DestroyingTheExecutorFreesWaitingAndUnstartedTasks) {
    Trace waiting;
    Trace unstarted;
    std::optional<TaskHandle<>> waitingHandle;
    std::optional<TaskHandle<>> unstartedHandle;
    {
        ManualExecutor executor;
        waitingHandle = spawn(executor, sleepThenRecord(waiting, 1s));
        executor.runPending();
        unstartedHandle = spawn(executor, sleepThenRecord(unstarted, 1s));
    }
    EXPECT_TRUE(waitingHandle->isCancelled());
    EXPECT_TRUE(unstartedHandle->isCancelled());
    EXPECT_EQ(waiting.localsDestroyed, 1);
    EXPECT_EQ(waiting.steps, std::vector<std::string>{"before sleep"});
    EXPECT_TRUE(unstarted.steps.empty());
}

TEST(Task, CancelFromAnotherThreadWakesASleepOnASerialQueueAtOnce) {
    SerialQueue queue("async.test");
    Trace trace;
    auto handle = spawn(queue, sleepThenRecord(trace, std::chrono::hours(1)));
    queue.sync([] {});  // the task has started and sleeps
    handle.cancel();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!handle.isDone() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(handle.isCancelled());
    EXPECT_EQ(trace.steps, std::vector<std::string>{"before sleep"});
    EXPECT_EQ(trace.localsDestroyed, 1);
}

TEST(Task, StoppingASerialQueueFreesTasksWaitingOnItsTimers) {
    Trace trace;
    std::optional<TaskHandle<int>> handle;
    {
        SerialQueue queue("async.test");
        handle = spawn(queue, joinChild(trace));
        queue.sync([] {});  // the task has started and waits on its timer
    }
    EXPECT_TRUE(handle->isCancelled());
    EXPECT_EQ(trace.steps, (std::vector<std::string>{"parent start", "child start"}));
    EXPECT_EQ(trace.localsDestroyed, 2);
}

}  // namespace
}  // namespace vandrel
