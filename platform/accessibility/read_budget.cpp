#include "platform/accessibility/read_budget.h"

namespace vandrel {

void ReadBudget::begin(const Clock& clock, std::size_t reads, Duration time) {
    clock_ = &clock;
    readsLeft_ = reads;
    deadline_ = clock.now() + time;
    spent_ = false;
}

void ReadBudget::end() {
    clock_ = nullptr;
    spent_ = false;
}

bool ReadBudget::admit(std::size_t reads) {
    if (interrupted_) {
        spent_ = true;
        return false;
    }
    if (!clock_) return true;
    if (spent_ || readsLeft_ < reads || clock_->now() >= deadline_) {
        spent_ = true;
        return false;
    }
    readsLeft_ -= reads;
    return true;
}

bool ReadBudget::isSpent() const { return spent_ || interrupted_; }

std::optional<Duration> ReadBudget::timeLeft() const {
    if (interrupted_) return Duration::zero();
    if (!clock_) return std::nullopt;
    if (spent_) return Duration::zero();
    const Duration left = deadline_ - clock_->now();
    return left > Duration::zero() ? left : Duration::zero();
}

}  // namespace vandrel
