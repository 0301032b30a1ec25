/*
 * Builds the tray menu afresh from the state models on each read, and sends a chosen action back
 * to the model or coordinator that carries it out. Nothing derived is cached: a change in one of
 * the observed models becomes a single contents notification, and the reader then asks for the
 * items or the status line again. Pause, accessibility, browser, preference and update state
 * therefore have their one home in those models.
 */
#include "app/shell/tray_menu_view_model.h"

#include "app/shell/shell_texts.h"
#include "platform/texts/text_format.h"
#include "platform/texts/texts.h"

namespace vandrel {

TrayMenuViewModel::TrayMenuViewModel(PauseController& pause, AccessibilityAccess& accessibility,
                                     BrowserStatus& browsers, Preferences& preferences, UpdateController& updates,
                                     AppCoordinator& coordinator, std::function<std::string(WallTime)> formatTime,
                                     std::function<void()> quit)
    : pause_(pause),
      accessibility_(accessibility),
      browsers_(browsers),
      preferences_(preferences),
      updates_(updates),
      coordinator_(coordinator),
      formatTime_(std::move(formatTime)),
      quit_(std::move(quit)) {
    // Everything the menu reads comes from these models, so any change of theirs is one of the menu's.
    const auto changed = [this](auto) { notify(Property::contents); };
    // The callbacks capture this, so the subscriptions live in the member declared last, which is
    // destroyed first. The session is not observed: setSession() sends no notification of its own.
    subscriptions_.push_back(pause_.observe(changed));
    subscriptions_.push_back(accessibility_.observe(changed));
    subscriptions_.push_back(browsers_.observe(changed));
    subscriptions_.push_back(preferences_.observe(changed));
    subscriptions_.push_back(updates_.observe(changed));
}

TrayMenuViewModel::~TrayMenuViewModel() = default;

std::string TrayMenuViewModel::statusLine() const { return pauseLine().value_or(std::string(shellTexts::ready)); }

std::optional<std::string> TrayMenuViewModel::pauseLine() const {
    if (!pause_.until()) return std::nullopt;
    return texts::format(shellTexts::pausedUntil, {{"time", formatTime_(*pause_.until())}});
}

// Without a session the first check is skipped, and the grant and the route's setting decide
// alone.
bool TrayMenuViewModel::needsAttention() const {
    if (session_ && !session_->dialogRouteRuns()) return false;
    return accessibility_.isGranted() == false && preferences_.otherAppsRouteOn();
}

// With no browser rows there is nothing to set up, so the offer stays away even when no extension
// has connected.
bool TrayMenuViewModel::showsBrowserSetup() const {
    return !preferences_.hasConnectedExtension() && !browsers_.rows().empty();
}

std::vector<TrayMenuViewModel::Item> TrayMenuViewModel::items() const {
    std::vector<Item> items;
    items.push_back({Action::none, statusLine(), false, ""});
    if (needsAttention()) {
        // It switches the desktop's accessibility on for every program, with nothing on screen: said before.
        items.push_back({Action::turnOnAccessibility, std::string(shellTexts::turnOnAccessibility), true,
                         std::string(texts::platformText(texts::PlatformText::accessibilityWholeDesktop))});
    }
    // At most one browser item shows, and repair wins: with both conditions true, only the repair
    // is listed.
    if (browsers_.needsRepair()) {
        items.push_back({Action::repairBrowser, std::string(shellTexts::repairBrowser), true, ""});
    } else if (showsBrowserSetup()) {
        items.push_back({Action::setUpBrowser, std::string(shellTexts::setUpBrowser), true, ""});
    }
    // A default Item has an empty title, which is what isSeparator() tests; a real item must
    // therefore have a title.
    items.push_back({});
    items.push_back({Action::open, std::string(shellTexts::openVandrel), true, ""});
    if (pause_.isPaused()) {
        items.push_back({Action::resume, std::string(shellTexts::resume), true, ""});
    } else {
        items.push_back({Action::pause, std::string(shellTexts::pauseForAnHour), true, ""});
    }
    items.push_back({});
    items.push_back({Action::settings, std::string(shellTexts::settings), true, ""});
    // Both branches use the same action, so perform() need not know which title was shown. With a
    // version at hand the item is enabled without asking canCheck().
    if (const std::optional<std::string>& version = updates_.availableVersion()) {
        items.push_back(
            {Action::checkForUpdates, texts::format(shellTexts::updateTo, {{"version", *version}}), true, ""});
    } else {
        const std::optional<std::string_view> reason = updates_.unavailableReason();
        items.push_back({Action::checkForUpdates, std::string(shellTexts::checkForUpdates), updates_.canCheck(),
                         reason ? std::string(*reason) : std::string()});
    }
    items.push_back({});
    items.push_back({Action::quit, std::string(shellTexts::quit), true, ""});
    return items;
}

// Does not check again that the action is still offered or enabled. Each action has its own case
// and there is no default, so a compiler's switch warning can point out a newly added one.
void TrayMenuViewModel::perform(Action action) {
    switch (action) {
        case Action::none: break;
        case Action::turnOnAccessibility: accessibility_.request(); break;
        case Action::repairBrowser: browsers_.repairRoute(); break;
        case Action::setUpBrowser: coordinator_.showMainWindow(MainSection::settings(SettingsTab::browsers)); break;
        case Action::open: coordinator_.showMainOrOnboarding(); break;
        case Action::resume: pause_.resume(); break;
        // 3600 seconds are the one hour that the item's title promises; change the two together.
        case Action::pause: pause_.pause(3600); break;
        case Action::settings: coordinator_.showMainWindow(MainSection::settings(SettingsTab::general)); break;
        case Action::checkForUpdates: updates_.checkForUpdates(); break;
        case Action::quit:
            // Calling an empty std::function would throw, so a menu built without a quit handler
            // ignores the action.
            if (quit_) quit_();
            break;
    }
}

}  // namespace vandrel
