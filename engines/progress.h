#pragma once

// The progress of a render, shared with whoever shows or cancels it.

#include <atomic>
#include <cstdint>

namespace vandrel {

// Units of work done out of a total, and a cancel flag, shared between the
// thread that renders and the one that shows or cancels it.
class Progress {
public:
    std::int64_t totalUnitCount() const { return total_.load(); }
    void setTotalUnitCount(std::int64_t total) { total_.store(total); }

    std::int64_t completedUnitCount() const { return completed_.load(); }
    void addCompleted(std::int64_t units = 1) { completed_.fetch_add(units); }

    bool isCancelled() const { return cancelled_.load(); }
    void cancel() { cancelled_.store(true); }

private:
    std::atomic<std::int64_t> total_{0};
    std::atomic<std::int64_t> completed_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace vandrel
