#pragma once

// How much one pass over other programs' accessibility trees may read.

#include "platform/async/clock.h"

#include <atomic>
#include <cstddef>
#include <optional>

namespace vandrel {

// A pass's allowance of reads: a number of reads and a time. Past either, and once interrupted,
// every read fails at once as an unanswered one does, so that a program with a huge or slow tree
// holds the reader for no longer than the pass may take. Outside a pass reads are unbounded but
// still end at an interruption. Used on the accessibility actor, but for `interrupt`, which any
// thread may call.
class ReadBudget {
public:
    // A fresh allowance for the pass that follows.
    void begin(const Clock& clock, std::size_t reads, Duration time);
    // The pass is over: reads are unbounded again.
    void end();
    // Takes reads from the allowance: false, taking none, when fewer are left, the time is up or
    // reads were interrupted.
    bool admit(std::size_t reads = 1);
    // Whether the pass ran out of its allowance (or was interrupted): what it read is incomplete.
    bool isSpent() const;
    // How long the next read may wait for its answer: none when unbounded.
    std::optional<Duration> timeLeft() const;

    // Every read from now fails at once, until `resume`.
    void interrupt() { interrupted_ = true; }
    void resume() { interrupted_ = false; }
    bool isInterrupted() const { return interrupted_; }

private:
    const Clock* clock_ = nullptr;
    std::size_t readsLeft_ = 0;
    TimePoint deadline_;
    bool spent_ = false;
    std::atomic<bool> interrupted_{false};
};

// Runs one pass under a fresh allowance of `budget`; ends it however the pass ends.
class BudgetedPass {
public:
    BudgetedPass(ReadBudget& budget, const Clock& clock, std::size_t reads, Duration time) : budget_(budget) {
        budget_.begin(clock, reads, time);
    }
    ~BudgetedPass() { budget_.end(); }
    BudgetedPass(const BudgetedPass&) = delete;
    BudgetedPass& operator=(const BudgetedPass&) = delete;

private:
    ReadBudget& budget_;
};

}  // namespace vandrel
