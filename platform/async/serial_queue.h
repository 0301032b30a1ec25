#pragma once

// A thread that runs closures one at a time.

#include "platform/async/executor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vandrel {

// One named thread running closures one at a time: posts in FIFO order, timers in deadline order
// on the continuous clock (equal deadlines in post order).
//
// stop() (and the destructor) lets the thread finish what was posted before the call, drops every
// pending timer and everything posted afterwards (dropped closures are destroyed, not run), and joins
// the thread. Neither may be called from the queue's own thread.
class SerialQueue final : public Executor {
public:
    // The name labels the thread (its first 15 bytes, the kernel's limit), e.g. "app.vandrel.bridge.server".
    explicit SerialQueue(std::string name);
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> fn) override;
    void postAfter(Duration delay, std::function<void()> fn) override;
    const Clock& clock() const override;

    // Runs fn on the queue and waits for it. Called from the queue's own thread it runs fn inline,
    // so a closure may call sync without deadlocking. Returns false when fn was dropped because
    // the queue had stopped.
    bool sync(const std::function<void()>& fn);

    void stop();

    const std::string& name() const { return name_; }
    // True on the queue's own thread.
    bool isCurrent() const;

private:
    void run();

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> ready_;
    std::multimap<TimePoint, std::function<void()>> timers_;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

}  // namespace vandrel
