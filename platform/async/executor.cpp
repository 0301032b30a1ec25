/*
 * Tracks, per thread, which executor is running closures.
 */
#include "platform/async/executor.h"

namespace vandrel {

namespace {
thread_local Executor* currentExecutor = nullptr;
}

Executor* Executor::current() { return currentExecutor; }

Executor::RunningScope::RunningScope(Executor& executor) : previous_(currentExecutor) { currentExecutor = &executor; }

// Puts back the enclosing scope's executor, or null, so nested scopes must end innermost first.
Executor::RunningScope::~RunningScope() { currentExecutor = previous_; }

}  // namespace vandrel
