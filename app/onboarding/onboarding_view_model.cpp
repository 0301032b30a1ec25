#include "app/onboarding/onboarding_view_model.h"

#include <algorithm>

#include "app/onboarding/onboarding_texts.h"

namespace vandrel {

using Step = OnboardingFlow::Step;
using Kind = OnboardingViewModel::PracticeState::Kind;
using OutcomeKind = PracticeDialogController::Outcome::Kind;

OnboardingViewModel::OnboardingViewModel(Executor& executor, std::function<OnboardingFlow::Date()> now,
                                         PracticeDialogController& practiceDialog, BrowserStatus& browsers,
                                         AccessibilityAccess& accessibility, Preferences& preferences,
                                         Services services)
    : executor_(executor),
      now_(std::move(now)),
      practiceDialog_(practiceDialog),
      browsers_(browsers),
      accessibility_(accessibility),
      services_(std::move(services)) {
    forwarding_.push_back(browsers_.observe([this](BrowserStatus::Property property) {
        notify(Property::browsers);
        if (property == BrowserStatus::Property::anyConnected && isWindowShown_) {
            setBrowserConnected(browsers_.anyConnected());
        }
    }));
    forwarding_.push_back(accessibility_.observe([this](AccessibilityAccess::Property) {
        if (isWindowShown_) setAccessibilityGranted(accessibility_.isGranted());
    }));
    forwarding_.push_back(preferences.observe([this](Preferences::Property property) {
        if (property == Preferences::Property::showsTrayIcon) notify(Property::showsTrayIcon);
    }));
}

OnboardingViewModel::~OnboardingViewModel() { lifetime_.end(); }

void OnboardingViewModel::setLaunchesAtLogin(bool on) { assign(launchesAtLogin_, on, Property::launchesAtLogin); }

std::string OnboardingViewModel::primaryTitle() const {
    if (flow_.step == Step::otherApps) return std::string(onboardingTexts::turnOn);
    if (flow_.step == Step::tryIt && !flow_.practiceAccepted) {
        return std::string(practice_.kind == Kind::ready || practice_.kind == Kind::open ? onboardingTexts::tryIt
                                                                                         : onboardingTexts::tryAgain);
    }
    return std::string(onboardingTexts::continueOn);
}

void OnboardingViewModel::primaryAction() {
    if (flow_.step == Step::tryIt && !flow_.practiceAccepted) {
        setPractice(PracticeState::of(Kind::open));
        practiceDialog_.start(
            lifetime_.guard([this](PracticeDialogController::Outcome outcome) { practiceEnded(std::move(outcome)); }));
        return;
    }
    if (flow_.step == Step::otherApps) {
        apply([](OnboardingFlow& flow, OnboardingFlow::Date now) { flow.noteTurnedOn(now); });
        if (services_.requestAccessibility) services_.requestAccessibility();
        return;
    }
    advance();
}

void OnboardingViewModel::advance() {
    if (flow_.step == Step::welcome && launchesAtLogin_) {
        const bool enabled = services_.launchesAtLoginEnabled && services_.launchesAtLoginEnabled();
        if (!enabled && services_.setLaunchAtLogin) services_.setLaunchAtLogin(true);
    }
    apply([](OnboardingFlow& flow, OnboardingFlow::Date now) { flow.next(now); });
}

void OnboardingViewModel::skip() {
    if (flow_.step == Step::tryIt) practiceDialog_.interrupt();
    apply([](OnboardingFlow& flow, OnboardingFlow::Date now) { flow.skip(now); });
}

void OnboardingViewModel::go(Step step) {
    apply([step](OnboardingFlow& flow, OnboardingFlow::Date now) { flow.go(step, now); });
}

void OnboardingViewModel::complete(bool openMain) {
    practiceDialog_.interrupt();
    wakeUp_.reset();
    if (services_.finish) services_.finish(openMain);
}

void OnboardingViewModel::windowShown() {
    isWindowShown_ = true;
    setBrowserConnected(browsers_.anyConnected());
    setAccessibilityGranted(accessibility_.isGranted());
}

void OnboardingViewModel::windowClosed() {
    isWindowShown_ = false;
    practiceDialog_.interrupt();
    if (practice_.kind == Kind::open) setPractice(PracticeState::of(Kind::ready));
}

void OnboardingViewModel::setBrowserConnected(bool connected) {
    apply([connected](OnboardingFlow& flow, OnboardingFlow::Date now) { flow.setBrowserConnected(connected, now); });
}

void OnboardingViewModel::setAccessibilityGranted(std::optional<bool> granted) {
    const bool wasPending = flow_.isAdvancePending();
    apply([granted](OnboardingFlow& flow, OnboardingFlow::Date now) { flow.setAccessibilityGranted(granted, now); });
    // Bring the window back in front of the desktop's settings while the advance runs.
    if (flow_.step == Step::otherApps && flow_.isAdvancePending() && !wasPending) activate();
}

void OnboardingViewModel::practiceEnded(PracticeDialogController::Outcome outcome) {
    switch (outcome.kind) {
        case OutcomeKind::accepted:
            setPractice(PracticeState::accepted(outcome.name, outcome.bytes));
            if (flow_.step == Step::tryIt)
                apply([](OnboardingFlow& flow, OnboardingFlow::Date) { flow.acceptPractice(); });
            break;
        case OutcomeKind::notAccepted: setPractice(PracticeState::notAccepted(outcome.reason)); break;
        case OutcomeKind::cancelled: setPractice(PracticeState::of(Kind::ready)); break;
        case OutcomeKind::interrupted:
            // A real upload panel is coming up: leave the front to it.
            setPractice(PracticeState::note(std::string(onboardingTexts::interruptedNote)));
            return;
        case OutcomeKind::busy: setPractice(PracticeState::note(std::string(onboardingTexts::busyNote))); break;
        case OutcomeKind::failed: setPractice(PracticeState::note(std::string(onboardingTexts::failedNote))); break;
    }
    activate();
}

std::optional<std::string> OnboardingViewModel::finishNote() const {
    const bool browserApplies = services_.hasSupportedBrowsers && services_.hasSupportedBrowsers();
    std::vector<Step> unfinished = flow_.unfinishedSteps(browserApplies);
    // A step that cannot run here is not left for later: it has nothing to finish.
    if (services_.accessibilityRouteRuns && !services_.accessibilityRouteRuns())
        std::erase(unfinished, Step::otherApps);
    if (unfinished.empty()) return std::nullopt;
    return std::string(onboardingTexts::unfinishedNote);
}

void OnboardingViewModel::setSession(DesktopSession& session) {
    session_ = &session;
    sessionObservation_ = session.observe([this](DesktopSession::Property) { notify(Property::desktop); });
    notify(Property::desktop);
}

std::optional<std::string> OnboardingViewModel::routeUnavailableNote() const {
    if (!session_) return std::nullopt;
    std::optional<std::string_view> reason = dialogRouteBlockReason(session_->routeBlock());
    return reason ? std::optional<std::string>(*reason) : std::nullopt;
}

bool OnboardingViewModel::isWaitingForSwitch() const {
    return flow_.turnedOnAt.has_value() && !flow_.isAdvancePending();
}

void OnboardingViewModel::apply(const std::function<void(OnboardingFlow&, OnboardingFlow::Date)>& change) {
    OnboardingFlow flow = flow_;
    const OnboardingFlow::Date now = now_();
    change(flow, now);
    // Where accessibility cannot work here at all, the other-apps step is passed over.
    if (flow.step == Step::otherApps && flow_.step != Step::otherApps && services_.accessibilityRouteRuns &&
        !services_.accessibilityRouteRuns()) {
        flow.skip(now);
    }
    store(std::move(flow));
    scheduleWakeUp();
}

void OnboardingViewModel::store(OnboardingFlow flow) { assign(flow_, std::move(flow), Property::flow); }

void OnboardingViewModel::setPractice(PracticeState state) { assign(practice_, std::move(state), Property::practice); }

void OnboardingViewModel::scheduleWakeUp() {
    wakeUp_.reset();
    const std::optional<OnboardingFlow::Date> wakeAt = flow_.nextWakeUp();
    if (!wakeAt) return;
    const auto delay = std::max(OnboardingFlow::Date::duration::zero(), *wakeAt - now_());
    executor_.postAfter(std::chrono::duration_cast<Duration>(delay), wakeUp_.emplace().guard([this] {
        wakeUp_.reset();
        apply([](OnboardingFlow& flow, OnboardingFlow::Date now) { flow.tick(now); });
    }));
}

void OnboardingViewModel::refreshBrowsers() {
    // Not kept and not cancelled: the status outlives the window.
    spawn(executor_, browsers_.installAndRefresh(browsers_.connections()));
}

void OnboardingViewModel::activate() const {
    if (services_.activate) services_.activate();
}

}  // namespace vandrel
