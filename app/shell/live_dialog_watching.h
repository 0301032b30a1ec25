#pragma once

#include "app/shell/mac_app_route.h"

namespace vandrel {

// The route's watcher over the live desktop (the accessibility bus and the X server), on the
// executor given (the accessibility actor). The desktop connection lives as long as the watcher
// and any hand-off still running.
MacAppRoute::WatcherFactory liveWatcherFactory(Executor& actor);

}  // namespace vandrel
