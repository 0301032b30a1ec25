#pragma once

// The dialog watcher over the live desktop, in a file of its own so that the route into other
// programs' dialogs, and its tests, link no desktop library.

#include "app/shell/other_apps_route.h"

namespace vandrel {

// The route's watcher over the live desktop (the accessibility bus and the X server), on the
// executor given (the accessibility actor). The desktop connection lives as long as the watcher
// and any hand-off still running.
OtherAppsRoute::WatcherFactory liveWatcherFactory(Executor& actor);

}  // namespace vandrel
