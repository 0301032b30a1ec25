#pragma once

// The serial queue all work on other programs' windows runs on.

#include "platform/async/serial_queue.h"

#include <string_view>

namespace vandrel {

// The one serial queue on which every read of and action on other programs' windows runs, so
// that the blocking requests never run on the main thread and never two at a time. The watcher,
// its loops and the hand-off are tasks on it.
namespace AccessibilityActor {

inline constexpr std::string_view label = "app.vandrel.accessibility";

// Made on first use and kept for the life of the process.
SerialQueue& shared();

}  // namespace AccessibilityActor
}  // namespace vandrel
