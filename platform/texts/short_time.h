#pragma once

// The time of day as the user's locale writes it.

#include <string>

#include "platform/async/wall_clock.h"

namespace vandrel::texts {

// The locale's short time of day, e.g. "14:05" or "2:05 PM"; empty when the locale gives no format.
std::string shortTime(WallTime time);

}  // namespace vandrel::texts
