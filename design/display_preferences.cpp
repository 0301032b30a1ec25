#include "design/display_preferences.h"

#include <atomic>
#include <cmath>

namespace vandrel {
namespace {
std::atomic<bool> enabled{true};
}

void setAnimationsEnabled(bool on) { enabled = on; }

bool animationsEnabled() { return enabled; }

int animationMilliseconds(double seconds) { return enabled ? static_cast<int>(std::lround(seconds * 1000)) : 0; }

}  // namespace vandrel
