#pragma once

// The application's own settings, typed and observable, over the settings store.

#include <functional>
#include <string>
#include <vector>

#include "platform/async/observer_list.h"
#include "platform/settings/settings_store.h"

namespace vandrel {

// The properties Preferences announces to its observers.
enum class PreferencesProperty {
    showsTrayIcon,
    showsTaskbarEntry,
    otherAppsRouteOn,
    excludedApps,
    didFinishOnboarding,
    hasConnectedExtension,
    didPromptAccessibility,
    declinedMoveToApplications,
};

// The application's own settings and flags, read once from the settings store at
// construction and kept in memory. Every assignment writes through to the store,
// also one that changes nothing (which turns a registered default into a stored
// value); observers hear only of a value that differs. Each key equals the
// property's name. Main executor only.
class Preferences : public Observable<PreferencesProperty> {
public:
    using Property = PreferencesProperty;

    explicit Preferences(SettingsStore& store);
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    bool showsTrayIcon() const { return showsTrayIcon_; }
    bool showsTaskbarEntry() const { return showsTaskbarEntry_; }
    bool otherAppsRouteOn() const { return otherAppsRouteOn_; }
    // Application ids the user asked the attached bar to leave alone, in the user's order.
    const std::vector<std::string>& excludedApps() const { return excludedApps_; }
    bool didFinishOnboarding() const { return didFinishOnboarding_; }
    bool hasConnectedExtension() const { return hasConnectedExtension_; }
    bool didPromptAccessibility() const { return didPromptAccessibility_; }
    bool declinedMoveToApplications() const { return declinedMoveToApplications_; }

    void setShowsTrayIcon(bool value) { setFlag(showsTrayIcon_, value, Property::showsTrayIcon); }
    void setShowsTaskbarEntry(bool value) { setFlag(showsTaskbarEntry_, value, Property::showsTaskbarEntry); }
    void setOtherAppsRouteOn(bool value) { setFlag(otherAppsRouteOn_, value, Property::otherAppsRouteOn); }
    void setExcludedApps(std::vector<std::string> apps);
    // Edits the list in place; announced and written whether or not it changed.
    void changeExcludedApps(const std::function<void(std::vector<std::string>&)>& change);
    void setDidFinishOnboarding(bool value) { setFlag(didFinishOnboarding_, value, Property::didFinishOnboarding); }
    void setHasConnectedExtension(bool value) {
        setFlag(hasConnectedExtension_, value, Property::hasConnectedExtension);
    }
    void setDidPromptAccessibility(bool value) {
        setFlag(didPromptAccessibility_, value, Property::didPromptAccessibility);
    }
    void setDeclinedMoveToApplications(bool value) {
        setFlag(declinedMoveToApplications_, value, Property::declinedMoveToApplications);
    }

    static std::string_view keyOf(Property property);

private:
    void setFlag(bool& field, bool value, Property property);

    SettingsStore& store_;
    bool showsTrayIcon_ = true;
    bool showsTaskbarEntry_ = true;
    bool otherAppsRouteOn_ = true;
    std::vector<std::string> excludedApps_;
    bool didFinishOnboarding_ = false;
    bool hasConnectedExtension_ = false;
    bool didPromptAccessibility_ = false;
    bool declinedMoveToApplications_ = false;
};

}  // namespace vandrel
