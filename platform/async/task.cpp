/*
 * Resumes or ends a chain of awaiting coroutines. A Wake stands for one suspension: run resumes
 * its leaf or, once stop is requested, has cancelFrom climb the parent links. A Wake that dies
 * unclaimed calls dropRoot instead.
 */
#include "platform/async/task.h"

namespace vandrel::detail {

SpawnStateBase::SpawnStateBase(Executor& executor, std::stop_source source)
    : executor(executor), source(std::move(source)), token(this->source.get_token()) {}

SpawnStateBase::~SpawnStateBase() {
    // Every path that ends a chain clears root first; this only guards against a chain suspended
    // on something outside the runtime.
    if (root) {
        root.destroy();
    }
}

void SpawnStateBase::cancelFrom(PromiseBase& promise) {
    PromiseBase* current = &promise;
    while (true) {
        current->cancelled = true;
        if (current->parent == nullptr) {
            dropRoot();
            return;
        }
        // With A settling B and B joining C, cancelFrom on C marks C and B, then resumes A. Both
        // frames stay, since A still reads B's cancelled flag.
        if (current->parentSettles) {
            current->continuation.resume();
            return;
        }
        current = current->parent;
    }
}

void SpawnStateBase::dropRoot() {
    // Emptied before the destroy, so neither a nested call nor the destructor destroys the frame
    // again.
    if (auto frame = std::exchange(root, {})) {
        frame.destroy();
    }
    cancelled.store(true);
    done.store(true, std::memory_order_release);
}

Wake::Wake(std::shared_ptr<SpawnStateBase> state, std::coroutine_handle<> leaf, PromiseBase& promise,
           bool stopsWhenCancelled)
    : state_(std::move(state)), leaf_(leaf), promise_(promise), stopsWhenCancelled_(stopsWhenCancelled) {}

Wake::~Wake() {
    if (!claimed_.load()) {
        state_->dropRoot();
    }
}

void Wake::run() {
    if (claimed_.exchange(true)) {
        return;
    }
    if (stopsWhenCancelled_ && state_->token.stop_requested()) {
        state_->cancelFrom(promise_);
    } else {
        leaf_.resume();
    }
}

std::function<void()> Wake::closure(std::shared_ptr<Wake> wake) {
    return [wake = std::move(wake)] { wake->run(); };
}

void SleepAwaiter::CancelWaker::operator()() const {
    // Weak, so that a registered callback does not keep an un-run wake alive; posted, because a
    // stop callback can run on whichever thread requests the stop.
    if (auto strong = wake.lock()) {
        executor->post(Wake::closure(std::move(strong)));
    }
}

}  // namespace vandrel::detail
