#pragma once

// Coroutine tasks bound to an executor (the models' main executor).
//
//   Task<int> readSize(Path path) {
//       const int size = co_await onPool([path](std::stop_token) { return sizeOf(path); });
//       co_await sleepFor(std::chrono::milliseconds(120));
//       co_return size;
//   }
//   TaskHandle<int> handle = spawn(mainExecutor, readSize(path));
//
// A Task starts only when spawned or awaited. Every resumption after an await happens on the
// spawning executor; an awaited child resumes its parent inline, on that executor too.
//
// Cancellation: a spawned task and every child it awaits share one std::stop_source. Once stop is
// requested, the task stops at its next await: when the awaited thing completes (or, for sleepFor,
// as soon as stop is requested) the body is not resumed, the frames are destroyed (destructors of
// locals run) and the task completes as cancelled, which is an outcome of its own, never an error.
// A parent awaiting a cancelled child is cancelled with it; settle(child) lets a parent see the
// cancellation instead, and onPool(fn).evenIfCancelled() resumes the body with fn's result even
// after a cancel, so that a caller can clean up what fn made.
//
// Exceptions thrown in a task body propagate to the awaiting parent. One that escapes a spawned
// task calls std::terminate: nobody is left to receive it.
//
// A task frame is destroyed exactly once: when it completes, when it is cancelled, or when the
// closure that would resume it is dropped un-run (its executor stopped or destroyed), in which case
// the task completes as cancelled; a frame dropped that way is destroyed on the thread that drops
// it. The executor (and pool) must outlive the work bound to them.
// Only the awaitables of this header may be awaited inside a task.

#include "platform/async/executor.h"
#include "platform/async/thread_pool.h"

#include <atomic>
#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

namespace vandrel {

template <class T = void>
class Task;
template <class T = void>
class TaskHandle;

namespace detail {

struct PromiseBase;
template <class T>
struct TaskPromise;

// The state of one spawned task, shared by its handles and its pending wakes. It owns the
// outermost frame of the chain of tasks awaiting one another.
class SpawnStateBase : public std::enable_shared_from_this<SpawnStateBase> {
public:
    SpawnStateBase(Executor& executor, std::stop_source source);
    virtual ~SpawnStateBase();
    SpawnStateBase(const SpawnStateBase&) = delete;
    SpawnStateBase& operator=(const SpawnStateBase&) = delete;

    // Marks the task whose promise is given as cancelled and unwinds the chain: up to the first
    // parent that settles (which is resumed) or to the outermost frame (which is destroyed).
    void cancelFrom(PromiseBase& promise);
    // Destroys the whole chain; the task completes as cancelled.
    void dropRoot();

    Executor& executor;
    std::stop_source source;
    std::stop_token token;
    std::coroutine_handle<> root;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false};
};

template <class T>
class SpawnState final : public SpawnStateBase {
public:
    using SpawnStateBase::SpawnStateBase;
    std::optional<T> value;
};

template <>
class SpawnState<void> final : public SpawnStateBase {
public:
    using SpawnStateBase::SpawnStateBase;
};

// One suspension of a chain. Whichever of its closures runs first resumes the chain, or unwinds it
// when stop was requested; when every closure holding it is dropped un-run, it destroys the chain.
class Wake {
public:
    Wake(std::shared_ptr<SpawnStateBase> state, std::coroutine_handle<> leaf, PromiseBase& promise,
         bool stopsWhenCancelled);
    ~Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    void run();
    static std::function<void()> closure(std::shared_ptr<Wake> wake);

private:
    std::shared_ptr<SpawnStateBase> state_;
    std::coroutine_handle<> leaf_;
    PromiseBase& promise_;
    const bool stopsWhenCancelled_;
    std::atomic<bool> claimed_{false};
};

// Lets the free functions below reach the insides of Task and TaskHandle.
struct TaskAccess {
    template <class T>
    static std::coroutine_handle<TaskPromise<T>> handle(const Task<T>& task) {
        return task.handle_;
    }
    template <class T>
    static std::coroutine_handle<TaskPromise<T>> release(Task<T>& task) {
        return std::exchange(task.handle_, {});
    }
    template <class T>
    static TaskHandle<T> makeHandle(std::shared_ptr<SpawnState<T>> state) {
        return TaskHandle<T>(std::move(state));
    }
};

template <class A>
concept RuntimeAwaitable = std::remove_cvref_t<A>::isRuntimeAwaitable;

struct CurrentStopTokenRequest {};

struct ReadyStopToken {
    std::stop_token token;
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    std::stop_token await_resume() const noexcept { return token; }
};

struct PromiseBase {
    SpawnStateBase* state = nullptr;
    PromiseBase* parent = nullptr;
    std::coroutine_handle<> continuation;
    bool parentSettles = false;
    bool cancelled = false;
    std::exception_ptr error;

    std::suspend_always initial_suspend() const noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    ReadyStopToken await_transform(CurrentStopTokenRequest) const noexcept { return {state->token}; }
    // An lvalue (a Task held in a local) is awaited in place; a temporary is moved into the frame.
    template <RuntimeAwaitable A>
    A await_transform(A&& awaitable) const noexcept {
        return std::forward<A>(awaitable);
    }

    std::shared_ptr<Wake> makeWake(std::coroutine_handle<> self, bool stopsWhenCancelled) {
        return std::make_shared<Wake>(state->shared_from_this(), self, *this, stopsWhenCancelled);
    }
};

template <class T>
struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<TaskPromise<T>> self) const noexcept {
        TaskPromise<T>& promise = self.promise();
        SpawnStateBase& state = *promise.state;
        if (promise.continuation) {
            // The child finished, but a parent that does not settle still stops at this await.
            if (!promise.parentSettles && state.token.stop_requested()) {
                state.cancelFrom(*promise.parent);
                return std::noop_coroutine();
            }
            return promise.continuation;
        }
        if (promise.error) {
            // Rethrown here, inside a noexcept function, so that the terminate handler names it.
            std::rethrow_exception(promise.error);
        }
        auto& spawned = static_cast<SpawnState<T>&>(state);
        if constexpr (!std::is_void_v<T>) {
            spawned.value = std::move(promise.value);
        }
        spawned.root = {};
        self.destroy();
        spawned.done.store(true, std::memory_order_release);
        return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
};

template <class T>
struct TaskPromise : PromiseBase {
    std::optional<T> value;

    Task<T> get_return_object() noexcept;
    FinalAwaiter<T> final_suspend() const noexcept { return {}; }
    template <class U>
    requires std::convertible_to<U&&, T>
    void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
};

template <>
struct TaskPromise<void> : PromiseBase {
    Task<void> get_return_object() noexcept;
    FinalAwaiter<void> final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
};

// Starts the child inline and resumes the parent when it ends. With Settles, the parent also sees
// a cancelled child (as an empty optional, or false for Task<void>) instead of being cancelled.
template <class T, bool Settles>
struct JoinAwaiter {
    static constexpr bool isRuntimeAwaitable = true;
    std::coroutine_handle<TaskPromise<T>> child;

    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) const noexcept {
        TaskPromise<T>& promise = child.promise();
        promise.state = parent.promise().state;
        promise.parent = &parent.promise();
        promise.continuation = parent;
        promise.parentSettles = Settles;
        return child;
    }
    auto await_resume() const {
        TaskPromise<T>& promise = child.promise();
        if (promise.error) {
            std::rethrow_exception(promise.error);
        }
        if constexpr (Settles && std::is_void_v<T>) {
            return !promise.cancelled;
        } else if constexpr (Settles) {
            return promise.cancelled ? std::optional<T>() : std::optional<T>(std::move(*promise.value));
        } else if constexpr (!std::is_void_v<T>) {
            return T(std::move(*promise.value));
        }
    }
};

template <class R>
struct PoolResult {
    std::optional<R> value;
    std::exception_ptr error;
};

template <>
struct PoolResult<void> {
    std::exception_ptr error;
};

template <class Fn>
auto invokeWithToken(Fn& fn, const std::stop_token& token) {
    if constexpr (std::is_invocable_v<Fn&, std::stop_token>) {
        return fn(token);
    } else {
        return fn();
    }
}

template <class Fn>
using PoolResultType = decltype(invokeWithToken(std::declval<Fn&>(), std::declval<const std::stop_token&>()));

template <class Fn>
class PoolAwaiter {
public:
    static constexpr bool isRuntimeAwaitable = true;
    using Result = PoolResultType<Fn>;

    PoolAwaiter(Fn fn, ThreadPool& pool) : fn_(std::make_shared<Fn>(std::move(fn))), pool_(&pool) {}

    // Resumes the body with fn's result even when the task was cancelled meanwhile.
    PoolAwaiter evenIfCancelled() && {
        stopsWhenCancelled_ = false;
        return std::move(*this);
    }
    // Runs fn as the pool's background work (ThreadPool::postInBackground).
    PoolAwaiter inBackground() && {
        inBackground_ = true;
        return std::move(*this);
    }

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> self) {
        PromiseBase& promise = self.promise();
        std::shared_ptr<Wake> wake = promise.makeWake(self, stopsWhenCancelled_);
        Executor& executor = promise.state->executor;
        if (stopsWhenCancelled_ && promise.state->token.stop_requested()) {
            executor.post(Wake::closure(std::move(wake)));
            return;
        }
        auto job = [fn = fn_, result = result_, wake = std::move(wake), &executor,
                    token = promise.state->token]() mutable {
            try {
                if constexpr (std::is_void_v<Result>) {
                    invokeWithToken(*fn, token);
                } else {
                    result->value.emplace(invokeWithToken(*fn, token));
                }
            } catch (...) {
                result->error = std::current_exception();
            }
            fn.reset();
            executor.post(Wake::closure(std::move(wake)));
        };
        if (inBackground_) {
            pool_->postInBackground(std::move(job));
        } else {
            pool_->post(std::move(job));
        }
    }
    Result await_resume() const {
        if (result_->error) {
            std::rethrow_exception(result_->error);
        }
        if constexpr (!std::is_void_v<Result>) {
            return std::move(*result_->value);
        }
    }

private:
    std::shared_ptr<Fn> fn_;
    ThreadPool* pool_;
    std::shared_ptr<PoolResult<Result>> result_ = std::make_shared<PoolResult<Result>>();
    bool stopsWhenCancelled_ = true;
    bool inBackground_ = false;
};

class SleepAwaiter {
public:
    static constexpr bool isRuntimeAwaitable = true;

    explicit SleepAwaiter(Duration delay) : delay_(delay) {}
    // Moved only before it is awaited, while no cancel callback is registered.
    SleepAwaiter(SleepAwaiter&& other) noexcept : delay_(other.delay_) {}
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;

    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> self) {
        PromiseBase& promise = self.promise();
        std::shared_ptr<Wake> wake = promise.makeWake(self, true);
        Executor& executor = promise.state->executor;
        const Duration delay = delay_;
        // Registered before the timer is posted: a stop already requested posts the early wake now.
        onCancel_.emplace(promise.state->token, CancelWaker{wake, &executor});
        executor.postAfter(delay, Wake::closure(std::move(wake)));
    }
    void await_resume() const noexcept {}

private:
    struct CancelWaker {
        std::weak_ptr<Wake> wake;
        Executor* executor;
        void operator()() const;
    };

    Duration delay_;
    std::optional<std::stop_callback<CancelWaker>> onCancel_;
};

}  // namespace detail

// A lazily started coroutine producing T. Move-only; destroying an unstarted Task frees its frame.
template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    static constexpr bool isRuntimeAwaitable = true;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task() { reset(); }

    // Joining: runs the task as a child sharing the parent's stop token; yields its result, rethrows
    // its exception, and cancels the parent when the child was cancelled. Each task is awaited once.
    detail::JoinAwaiter<T, false> operator co_await() const noexcept { return {handle_}; }

private:
    explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
    void reset() {
        if (handle_) {
            std::exchange(handle_, {}).destroy();
        }
    }

    friend promise_type;
    friend struct detail::TaskAccess;

    std::coroutine_handle<promise_type> handle_;
};

// What spawn returns: cancels and observes a running task. Copies refer to the same task and
// compare equal; handles of different tasks never do.
template <class T>
class TaskHandle {
public:
    // Requests stop; the task stops at its next await (see above).
    void cancel() const { state_->source.request_stop(); }
    bool isDone() const { return state_->done.load(std::memory_order_acquire); }
    // True once the task completed by cancellation (or was dropped by its executor).
    bool isCancelled() const { return isDone() && state_->cancelled.load(); }
    std::stop_token stopToken() const { return state_->token; }
    // The task's value once it completed normally; empty before that or when cancelled.
    std::optional<T> result() const requires(!std::is_void_v<T>) { return isDone() ? state_->value : std::nullopt; }

    friend bool operator==(const TaskHandle&, const TaskHandle&) = default;

private:
    explicit TaskHandle(std::shared_ptr<detail::SpawnState<T>> state) : state_(std::move(state)) {}
    friend struct detail::TaskAccess;

    std::shared_ptr<detail::SpawnState<T>> state_;
};

// Starts the task on the executor (its first step runs from a posted closure) and lets it run on
// its own. Pass a stop_source to share cancellation with other work.
template <class T>
TaskHandle<T> spawn(Executor& executor, Task<T> task, std::stop_source source = {}) {
    auto state = std::make_shared<detail::SpawnState<T>>(executor, std::move(source));
    auto handle = detail::TaskAccess::release(task);
    handle.promise().state = state.get();
    state->root = handle;
    executor.post(detail::Wake::closure(handle.promise().makeWake(handle, true)));
    return detail::TaskAccess::makeHandle(std::move(state));
}

// Awaits a child like joining it, but a cancelled child does not cancel the caller: the result is
// std::optional<T> (empty when cancelled), or bool for Task<void> (false when cancelled).
template <class T>
class [[nodiscard]] Settle {
public:
    static constexpr bool isRuntimeAwaitable = true;

    explicit Settle(Task<T> task) : task_(std::move(task)) {}

    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) const noexcept {
        return awaiter().await_suspend(parent);
    }
    auto await_resume() const { return awaiter().await_resume(); }

private:
    detail::JoinAwaiter<T, true> awaiter() const { return {detail::TaskAccess::handle(task_)}; }
    Task<T> task_;
};

template <class T>
Settle<T> settle(Task<T> task) {
    return Settle<T>(std::move(task));
}

// Runs fn on the pool (ThreadPool::shared() unless given) and resumes the task on its executor
// with fn's result; fn's exception is rethrown in the task. fn may take the task's std::stop_token.
template <class Fn>
detail::PoolAwaiter<std::decay_t<Fn>> onPool(Fn&& fn, ThreadPool& pool = ThreadPool::shared()) {
    return detail::PoolAwaiter<std::decay_t<Fn>>(std::forward<Fn>(fn), pool);
}

// Sleeps for the delay on the executor's clock; a cancel ends the sleep at once (and the task).
inline detail::SleepAwaiter sleepFor(Duration delay) { return detail::SleepAwaiter(delay); }

// co_await currentStopToken() gives the task's stop token without suspending.
inline detail::CurrentStopTokenRequest currentStopToken() { return {}; }

namespace detail {

template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

}  // namespace detail

}  // namespace vandrel
