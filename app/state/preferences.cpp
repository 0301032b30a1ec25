/*
 * Loads the settings into fields once and writes each later change back to the store. keyOf is the
 * single link between a property and its stored key, used for defaults, reading and writing alike,
 * so changing a string there cuts off the values already saved under the old one.
 */
#include "app/state/preferences.h"

namespace vandrel {

// The stored keys keep the names the first releases wrote, so that a person's settings read back.
std::string_view Preferences::keyOf(Property property) {
    switch (property) {
        case Property::showsTrayIcon: return "showsMenuBarIcon";
        case Property::showsTaskbarEntry: return "showsDockIcon";
        case Property::otherAppsRouteOn: return "macAppRouteOn";
        case Property::excludedApps: return "excludedApps";
        case Property::didFinishOnboarding: return "didFinishOnboarding";
        case Property::hasConnectedExtension: return "hasConnectedExtension";
        case Property::didPromptAccessibility: return "didPromptAccessibility";
        case Property::declinedMoveToApplications: return "declinedMoveToApplications";
    }
    return {};
}

Preferences::Preferences(SettingsStore& store) : store_(store) {
    // Registered before the reads below, since the flag reader turns a missing value into false.
    // These three are meant to start as true; the other flags and the excluded list get no default
    // and start false or empty.
    store_.registerDefaults({
        {std::string(keyOf(Property::showsTrayIcon)), true},
        {std::string(keyOf(Property::showsTaskbarEntry)), true},
        {std::string(keyOf(Property::otherAppsRouteOn)), true},
    });
    const auto flag = [&](Property property) { return store_.boolean(keyOf(property)).value_or(false); };
    showsTrayIcon_ = flag(Property::showsTrayIcon);
    showsTaskbarEntry_ = flag(Property::showsTaskbarEntry);
    otherAppsRouteOn_ = flag(Property::otherAppsRouteOn);
    didFinishOnboarding_ = flag(Property::didFinishOnboarding);
    hasConnectedExtension_ = flag(Property::hasConnectedExtension);
    didPromptAccessibility_ = flag(Property::didPromptAccessibility);
    declinedMoveToApplications_ = flag(Property::declinedMoveToApplications);
    excludedApps_ = store_.stringArray(keyOf(Property::excludedApps)).value_or(std::vector<std::string>{});
}

// The caller must pass the field that belongs to the property, as nothing here checks the pair.
// The store write stands outside any comparison, so setting true over a default of true still
// saves it.
void Preferences::setFlag(bool& field, bool value, Property property) {
    assign(field, value, property);
    store_.set(std::string(keyOf(property)), field);
}

void Preferences::setExcludedApps(std::vector<std::string> apps) {
    assign(excludedApps_, std::move(apps), Property::excludedApps);
    // Written from the field, because `apps` has been moved from by now.
    store_.set(std::string(keyOf(Property::excludedApps)), excludedApps_);
}

// The callback edits the live list, so no old value remains to compare with; hence the direct
// notify instead of assign.
void Preferences::changeExcludedApps(const std::function<void(std::vector<std::string>&)>& change) {
    change(excludedApps_);
    notify(Property::excludedApps);
    store_.set(std::string(keyOf(Property::excludedApps)), excludedApps_);
}

}  // namespace vandrel
