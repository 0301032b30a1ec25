#pragma once

// The route through other programs' Open dialogs as the object graph builds it: the route on a
// bar of its own, over the live desktop's watcher unless another is given.

#include <memory>

#include "app/shell/other_apps_route.h"
#include "bar/model/bar_view_model.h"
#include "other_dialogs/app_exclusions.h"

namespace vandrel {

class AccessibilityAccess;
class Preferences;

// The standard exclusions joined with the programs the user chose to skip.
AppExclusions exclusionsChosenIn(const Preferences& preferences);

// The other-apps route's part of the object graph: its bar, and the route, which owns the
// watcher and the panel beside the dialog. The watcher reports the accessibility permission.
struct OtherAppsGraph {
    // The watcher runs on `actor` (the accessibility actor); it watches the live desktop unless
    // `makeWatcher` makes another.
    OtherAppsGraph(Executor& main, Executor& actor, OtherAppsRoute::WatcherFactory makeWatcher,
                   std::shared_ptr<const PreviewRendering> renderer, const Preferences& preferences,
                   AccessibilityAccess& accessibility);
    OtherAppsGraph(const OtherAppsGraph&) = delete;
    OtherAppsGraph& operator=(const OtherAppsGraph&) = delete;

    BarViewModel bar;
    OtherAppsRoute route;
};

}  // namespace vandrel
