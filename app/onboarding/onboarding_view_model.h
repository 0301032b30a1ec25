#pragma once

// The welcome window's model, plain C++ over the onboarding flow, so that its timing, its steps
// and the practice upload are testable without a display.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/onboarding/practice_dialog_controller.h"
#include "app/onboarding/onboarding_flow.h"
#include "app/state/accessibility_access.h"
#include "app/state/browser_status.h"
#include "app/state/preferences.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "app/state/desktop_session.h"
#include "platform/async/observer_list.h"

namespace vandrel {

// The properties OnboardingViewModel announces to its observers.
enum class OnboardingViewModelProperty {
    flow,
    launchesAtLogin,
    practice,
    desktop,
    // Announced again from the objects behind the welcome window whenever they change.
    browsers,       // the browsers found and their extension's state
    showsTrayIcon,  // the user's tray icon switch
};

// The welcome window's model: feeds its step machine the current time, and while the window
// is shown the browser link and the accessibility state; wakes itself when a timed event is
// due, runs the footer's buttons and the practice upload. It announces the browsers and the
// tray icon switch as its own, so that the window's views follow this model alone. Made once
// and kept: a reopened window resumes where it was left.
class OnboardingViewModel : public Observable<OnboardingViewModelProperty> {
public:
    struct PracticeState {
        enum class Kind { ready, open, accepted, notAccepted, note };
        Kind kind = Kind::ready;
        std::string name{};  // accepted
        std::int64_t bytes = 0;
        std::string text{};  // notAccepted: the reason; note: the sentence

        static PracticeState of(Kind kind) { return {kind, {}, 0, {}}; }
        static PracticeState accepted(std::string name, std::int64_t bytes) {
            return {Kind::accepted, std::move(name), bytes, {}};
        }
        static PracticeState notAccepted(std::string reason) { return {Kind::notAccepted, {}, 0, std::move(reason)}; }
        static PracticeState note(std::string text) { return {Kind::note, {}, 0, std::move(text)}; }
        friend bool operator==(const PracticeState&, const PracticeState&) = default;
    };

    // What the model asks of the rest of the application.
    struct Services {
        std::function<bool()> launchesAtLoginEnabled;  // the autostart entry is in place
        std::function<void(bool)> setLaunchAtLogin;    // its error is logged there, not shown
        std::function<void()> requestAccessibility;    // "Turn On"
        std::function<bool()> accessibilityRouteRuns;  // false: the other-apps step has no meaning here
        std::function<bool()> hasSupportedBrowsers;    // the browser step applies
        std::function<void()> activate;                // brings the welcome window to the front
        std::function<void(bool openMain)> finish;     // ends onboarding
    };

    using Property = OnboardingViewModelProperty;

    OnboardingViewModel(Executor& executor, std::function<OnboardingFlow::Date()> now,
                        PracticeDialogController& practiceDialog, BrowserStatus& browsers,
                        AccessibilityAccess& accessibility, Preferences& preferences, Services services);
    ~OnboardingViewModel();
    OnboardingViewModel(const OnboardingViewModel&) = delete;
    OnboardingViewModel& operator=(const OnboardingViewModel&) = delete;

    const OnboardingFlow& flow() const { return flow_; }
    bool launchesAtLogin() const { return launchesAtLogin_; }
    void setLaunchesAtLogin(bool on);
    const PracticeState& practice() const { return practice_; }
    PracticeDialogController& practiceDialog() const { return practiceDialog_; }

    std::string primaryTitle() const;
    void primaryAction();
    void skip();
    void advance();
    void go(OnboardingFlow::Step step);
    void complete(bool openMain);
    // The welcome window came on screen: the flow learns the browser link and the accessibility
    // state as they are, and follows them until the window closes.
    void windowShown();
    // The welcome window closed: a running practice stops, and a waiting field is empty again.
    void windowClosed();
    void setBrowserConnected(bool connected);
    void setAccessibilityGranted(std::optional<bool> granted);
    void practiceEnded(PracticeDialogController::Outcome outcome);
    std::optional<std::string> finishNote() const;
    // The desktop session the welcome window describes; a changed tray host is announced as `desktop`.
    void setSession(DesktopSession& session);
    // Whether a tray host shows icons now (true until a session is given).
    bool hasTrayHost() const { return !session_ || session_->hasTrayHost(); }
    // The done step's line on why Vandrel cannot appear in other apps here; none where it can.
    std::optional<std::string> routeUnavailableNote() const;
    bool isWaitingForSwitch() const;

    const std::vector<BrowserStatus::Row>& browserRows() const { return browsers_.rows(); }
    // Installed browsers that work through other apps' dialogs.
    const std::vector<std::string>& otherBrowsers() const { return browsers_.others(); }
    void openExtensionPage(const BrowserStatus::Row& row) const { (void)browsers_.openExtensionPage(row); }
    // Writes the browsers' manifests again and reads the browsers anew; it runs on past the window.
    void refreshBrowsers();
    // Whether a wake-up is pending.
    bool hasWakeUp() const { return wakeUp_.has_value(); }

private:
    void apply(const std::function<void(OnboardingFlow&, OnboardingFlow::Date)>& change);
    void store(OnboardingFlow flow);
    void setPractice(PracticeState state);
    void scheduleWakeUp();
    void activate() const;

    Executor& executor_;
    std::function<OnboardingFlow::Date()> now_;
    PracticeDialogController& practiceDialog_;
    BrowserStatus& browsers_;
    AccessibilityAccess& accessibility_;
    Services services_;
    OnboardingFlow flow_{};
    bool launchesAtLogin_ = true;
    PracticeState practice_{};
    std::optional<Lifetime> wakeUp_;  // the pending wake-up's own: ends with the model and with every newer one
    DesktopSession* session_ = nullptr;
    Subscription sessionObservation_;
    bool isWindowShown_ = false;
    std::vector<Subscription> forwarding_;
    Lifetime lifetime_;
};

}  // namespace vandrel
