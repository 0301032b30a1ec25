#include "app/state/preferences.h"

namespace vandrel {

std::string_view Preferences::keyOf(Property property) {
    switch (property) {
        case Property::showsMenuBarIcon: return "showsMenuBarIcon";
        case Property::showsDockIcon: return "showsDockIcon";
        case Property::macAppRouteOn: return "macAppRouteOn";
        case Property::excludedApps: return "excludedApps";
        case Property::didFinishOnboarding: return "didFinishOnboarding";
        case Property::hasConnectedExtension: return "hasConnectedExtension";
        case Property::didPromptAccessibility: return "didPromptAccessibility";
        case Property::declinedMoveToApplications: return "declinedMoveToApplications";
    }
    return {};
}

Preferences::Preferences(SettingsStore& store) : store_(store) {
    store_.registerDefaults({
        {std::string(keyOf(Property::showsMenuBarIcon)), true},
        {std::string(keyOf(Property::showsDockIcon)), true},
        {std::string(keyOf(Property::macAppRouteOn)), true},
    });
    const auto flag = [&](Property property) { return store_.boolean(keyOf(property)).value_or(false); };
    showsMenuBarIcon_ = flag(Property::showsMenuBarIcon);
    showsDockIcon_ = flag(Property::showsDockIcon);
    macAppRouteOn_ = flag(Property::macAppRouteOn);
    didFinishOnboarding_ = flag(Property::didFinishOnboarding);
    hasConnectedExtension_ = flag(Property::hasConnectedExtension);
    didPromptAccessibility_ = flag(Property::didPromptAccessibility);
    declinedMoveToApplications_ = flag(Property::declinedMoveToApplications);
    excludedApps_ = store_.stringArray(keyOf(Property::excludedApps)).value_or(std::vector<std::string>{});
}

void Preferences::setFlag(bool& field, bool value, Property property) {
    observers_.assign(field, value, property);
    store_.set(std::string(keyOf(property)), field);
}

void Preferences::setExcludedApps(std::vector<std::string> apps) {
    observers_.assign(excludedApps_, std::move(apps), Property::excludedApps);
    store_.set(std::string(keyOf(Property::excludedApps)), excludedApps_);
}

void Preferences::changeExcludedApps(const std::function<void(std::vector<std::string>&)>& change) {
    change(excludedApps_);
    observers_.notify(Property::excludedApps);
    store_.set(std::string(keyOf(Property::excludedApps)), excludedApps_);
}

}  // namespace vandrel
