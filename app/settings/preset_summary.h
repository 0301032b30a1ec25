#pragma once

// The one line under each preset that says what it changes.

#include <string>

#include "tools/presets.h"

namespace vandrel {

// The one line that says what a preset changes: format, dimensions, byte size and
// clean-up, joined by " · "; "No changes" when it changes none of them.
std::string presetSummary(const PresetSettings& settings);

}  // namespace vandrel
