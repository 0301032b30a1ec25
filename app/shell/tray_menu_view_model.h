#pragma once

// The model of the tray icon's menu, plain C++ so that its states are testable without a tray.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/state/accessibility_access.h"
#include "app/state/browser_status.h"
#include "app/state/desktop_session.h"
#include "app/state/pause_controller.h"
#include "app/state/preferences.h"
#include "app/state/update_controller.h"
#include "app/shell/window_manager.h"

namespace vandrel {

// What the tray menu announces: something its menu or label reads has changed.
enum class TrayMenuProperty { contents };

// The tray icon's menu and label: a status line and the actions, derived on each
// read from the models it holds. Main executor only.
class TrayMenuViewModel : public Observable<TrayMenuProperty> {
public:
    using Property = TrayMenuProperty;

    enum class Action {
        none,
        turnOnAccessibility,
        repairBrowser,
        setUpBrowser,
        open,
        resume,
        pause,
        settings,
        checkForUpdates,
        quit,
    };

    struct Item {
        Action action = Action::none;
        std::string title;  // empty for a separator
        bool isEnabled = true;
        std::string toolTip;  // why a disabled item is disabled
        bool isSeparator() const { return title.empty(); }
        friend bool operator==(const Item&, const Item&) = default;
    };

    // `formatTime` gives the locale's short time of a wall-clock instant.
    TrayMenuViewModel(PauseController& pause, AccessibilityAccess& accessibility, BrowserStatus& browsers,
                      Preferences& preferences, UpdateController& updates, AppCoordinator& coordinator,
                      std::function<std::string(WallTime)> formatTime, std::function<void()> quit);
    ~TrayMenuViewModel();
    TrayMenuViewModel(const TrayMenuViewModel&) = delete;
    TrayMenuViewModel& operator=(const TrayMenuViewModel&) = delete;

    std::string statusLine() const;
    // "Paused until " and the end time while paused, else none: the tray's tip shows it too.
    std::optional<std::string> pauseLine() const;
    bool needsAttention() const;
    bool showsBrowserSetup() const;
    std::vector<Item> items() const;
    void perform(Action action);

    // The session it runs in: where the dialog route cannot run, nothing offers to turn it on.
    void setSession(const DesktopSession& session) { session_ = &session; }

private:
    PauseController& pause_;
    AccessibilityAccess& accessibility_;
    BrowserStatus& browsers_;
    Preferences& preferences_;
    UpdateController& updates_;
    AppCoordinator& coordinator_;
    std::function<std::string(WallTime)> formatTime_;
    std::function<void()> quit_;
    const DesktopSession* session_ = nullptr;
    std::vector<Subscription> subscriptions_;
};

}  // namespace vandrel
