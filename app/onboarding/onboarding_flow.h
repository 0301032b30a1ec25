#pragma once

// The welcome window's steps and pages as a state machine.

#include <chrono>
#include <optional>
#include <vector>

namespace vandrel {

// The state machine behind the welcome window: which step and page show, what the user did
// and what was detected, and the two timed events (the automatic advance after a set-up step
// succeeds, and the hint shown when turning accessibility on seems to have no effect). It has
// no clock of its own: every operation that depends on time takes the current date.
struct OnboardingFlow {
    using Date = std::chrono::system_clock::time_point;

    // Steps compare by their order on screen.
    enum class Step : int { welcome = 0, howItWorks = 1, browser = 2, otherApps = 3, tryIt = 4, done = 5 };

    static constexpr std::chrono::milliseconds advanceDelay{800};
    static constexpr std::chrono::seconds olderCopyHintDelay{10};
    static constexpr int howItWorksPageCount = 3;

    static const std::vector<Step>& allSteps();
    static std::optional<Step> stepFromRaw(int raw);

    Step step = Step::welcome;
    int howItWorksPage = 0;
    bool practiceAccepted = false;
    bool browserConnected = false;
    std::optional<bool> accessibilityGranted{};
    std::optional<Date> turnedOnAt{};
    bool showsOlderCopyHint = false;
    std::optional<Date> advanceAt{};

    void next(Date now);
    void skip(Date now);
    void go(Step to, Date now);
    void acceptPractice();
    void noteTurnedOn(Date now);
    void setBrowserConnected(bool connected, Date now);
    // An absent value only stores it: the permission is not known yet.
    void setAccessibilityGranted(std::optional<bool> granted, Date now);
    void scheduleAdvance(Step from, Date now);
    void tick(Date now);

    bool isAdvancePending() const { return advanceAt.has_value(); }
    std::optional<Date> olderCopyHintAt() const;
    std::optional<Date> nextWakeUp() const;
    // The set-up steps still open: the browser (when it applies and is not linked), then
    // other apps (while accessibility is not known to be on).
    std::vector<Step> unfinishedSteps(bool browserStepApplies) const;

    friend bool operator==(const OnboardingFlow&, const OnboardingFlow&) = default;
};

}  // namespace vandrel
