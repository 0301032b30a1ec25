/*
 * Assembles the route from a bar of its own, a watcher factory and a factory for the panel's
 * window. The exclusions are read from the preferences once, at construction, and the
 * accessibility permission flows back through a callback.
 */
#include "app/shell/other_apps_graph.h"

#include <set>
#include <string>
#include <vector>

#include "app/shell/live_dialog_watching.h"
#include "app/shell/views/app_windows.h"
#include "app/shell/views/attached_bar_window.h"
#include "app/state/accessibility_access.h"
#include "app/state/preferences.h"
#include "bar/views/bar_view.h"
#include "design/display_following.h"

namespace vandrel {

namespace {

// The route calls this when it first needs its panel and then keeps that window.
OtherAppsRoute::WindowFactory attachedPanelWindows() {
    return [](BarViewModel& bar, std::function<void()> onConfirm, std::function<void()> onClose,
              std::function<void()> onLeave) {
        auto window = std::make_unique<QtAttachedPanelWindow>(bar, std::move(onConfirm), std::move(onClose),
                                                              std::move(onLeave));
        followingDisplayPreferences(window->card());
        return window;
    };
}

}  // namespace

AppExclusions exclusionsChosenIn(const Preferences& preferences) {
    // The set drops duplicates: a program chosen twice counts once. The result is a snapshot, so a
    // later choice reaches a running route only through its setExclusions.
    const std::vector<std::string>& chosen = preferences.excludedApps();
    return AppExclusions::standard().adding(std::set<std::string>(chosen.begin(), chosen.end()));
}

// The bar is declared before the route and so outlives it, which the route's destructor needs: it
// still clears a callback on the bar.
OtherAppsGraph::OtherAppsGraph(Executor& main, Executor& actor, OtherAppsRoute::WatcherFactory makeWatcher,
                               std::shared_ptr<const PreviewRendering> renderer, const Preferences& preferences,
                               AccessibilityAccess& accessibility)
    : bar(main, std::move(renderer), BarSettings::standard()),
      route(OtherAppsRoute::Setup{
          .main = main,
          .actor = actor,
          .bar = bar,
          .exclusions = exclusionsChosenIn(preferences),
          .onPermission = [&accessibility](bool granted) { accessibility.setIsGranted(granted); },
          .makeWatcher = makeWatcher ? std::move(makeWatcher) : liveWatcherFactory(actor),
          .makeWindow = attachedPanelWindows(),
          .isActive = isApplicationActive,
      }) {}

}  // namespace vandrel
