#include "app/onboarding/onboarding_flow.h"

#include <algorithm>

namespace vandrel {

namespace {
using Step = OnboardingFlow::Step;

Step stepAfter(Step step) { return step == Step::done ? Step::done : static_cast<Step>(static_cast<int>(step) + 1); }
}  // namespace

const std::vector<Step>& OnboardingFlow::allSteps() {
    static const std::vector<Step> steps{Step::welcome,   Step::howItWorks, Step::browser,
                                         Step::otherApps, Step::tryIt,      Step::done};
    return steps;
}

std::optional<Step> OnboardingFlow::stepFromRaw(int raw) {
    if (raw < 0 || raw > static_cast<int>(Step::done)) return std::nullopt;
    return static_cast<Step>(raw);
}

void OnboardingFlow::go(Step to, Date now) {
    step = to;
    advanceAt.reset();
    showsOlderCopyHint = false;
    if (to == Step::howItWorks) howItWorksPage = 0;
    if (to == Step::browser && browserConnected) scheduleAdvance(Step::browser, now);
    if (to == Step::otherApps && accessibilityGranted == true) {
        step = Step::tryIt;
        advanceAt.reset();
        showsOlderCopyHint = false;
    }
}

void OnboardingFlow::next(Date now) {
    switch (step) {
        case Step::welcome: go(Step::howItWorks, now); break;
        case Step::howItWorks:
            if (howItWorksPage >= howItWorksPageCount - 1) go(Step::browser, now);
            else ++howItWorksPage;
            break;
        case Step::browser: go(Step::otherApps, now); break;
        case Step::otherApps: break;
        case Step::tryIt:
            if (practiceAccepted) go(Step::done, now);
            break;
        case Step::done: break;
    }
}

void OnboardingFlow::skip(Date now) {
    switch (step) {
        case Step::welcome:
        case Step::done: break;
        case Step::howItWorks: go(Step::browser, now); break;
        case Step::browser: go(Step::otherApps, now); break;
        case Step::otherApps: go(Step::tryIt, now); break;
        case Step::tryIt: go(Step::done, now); break;
    }
}

void OnboardingFlow::acceptPractice() {
    if (step == Step::tryIt) practiceAccepted = true;
}

void OnboardingFlow::noteTurnedOn(Date now) {
    if (step == Step::otherApps && !turnedOnAt) turnedOnAt = now;
}

void OnboardingFlow::setBrowserConnected(bool connected, Date now) {
    browserConnected = connected;
    if (connected) scheduleAdvance(Step::browser, now);
}

void OnboardingFlow::setAccessibilityGranted(std::optional<bool> granted, Date now) {
    accessibilityGranted = granted;
    if (step != Step::otherApps || granted != true) return;
    if (!turnedOnAt) go(Step::tryIt, now);
    else scheduleAdvance(Step::otherApps, now);
}

void OnboardingFlow::scheduleAdvance(Step from, Date now) {
    if (step == from && !advanceAt) advanceAt = now + advanceDelay;
}

void OnboardingFlow::tick(Date now) {
    if (advanceAt && now >= *advanceAt) go(stepAfter(step), now);
    if (auto hintAt = olderCopyHintAt(); hintAt && now >= *hintAt) showsOlderCopyHint = true;
}

std::optional<OnboardingFlow::Date> OnboardingFlow::olderCopyHintAt() const {
    if (step != Step::otherApps || showsOlderCopyHint || accessibilityGranted != false || !turnedOnAt)
        return std::nullopt;
    return *turnedOnAt + olderCopyHintDelay;
}

std::optional<OnboardingFlow::Date> OnboardingFlow::nextWakeUp() const {
    auto hintAt = olderCopyHintAt();
    if (advanceAt && hintAt) return std::min(*advanceAt, *hintAt);
    return advanceAt ? advanceAt : hintAt;
}

std::vector<Step> OnboardingFlow::unfinishedSteps(bool browserStepApplies) const {
    std::vector<Step> open;
    if (browserStepApplies && !browserConnected) open.push_back(Step::browser);
    if (accessibilityGranted != true) open.push_back(Step::otherApps);
    return open;
}

}  // namespace vandrel
