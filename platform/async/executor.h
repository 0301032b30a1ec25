#pragma once

// Executors: where closures and tasks run.

#include "platform/async/clock.h"

#include <functional>

namespace vandrel {

// Runs closures, now or after a delay on its clock. Closures posted from any thread are safe.
// A closure that is dropped un-run (its executor stopped or destroyed) is simply destroyed; tasks
// rely on that to free their frames. A closure must not let an exception escape.
class Executor {
public:
    virtual ~Executor() = default;

    // Runs fn after everything posted before it.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn once clock().now() has reached now + delay; equal deadlines run in post order.
    virtual void postAfter(Duration delay, std::function<void()> fn) = 0;
    virtual const Clock& clock() const = 0;

    // The executor whose closure is running on this thread, or null (a pool thread, a plain thread).
    static Executor* current();

protected:
    // Marks this thread as running closures of an executor for the guard's lifetime.
    class RunningScope {
    public:
        explicit RunningScope(Executor& executor);
        ~RunningScope();
        RunningScope(const RunningScope&) = delete;
        RunningScope& operator=(const RunningScope&) = delete;

    private:
        Executor* previous_;
    };
};

}  // namespace vandrel
