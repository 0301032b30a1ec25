#pragma once

// What the presets menu decides, kept out of its view so that it is testable without a display.

#include <functional>

#include "core/recipe.h"
#include "tools/presets.h"

namespace vandrel {

class BarViewModel;

// What the Presets menu of Fix files decides, apart from its view.
namespace PresetsMenuLogic {

// Whether the current recipe keeps anything a preset can hold: false for an
// untouched recipe and for one that differs only in rotation, page job, page
// size, below-readable permission or ZIP bundling.
bool canSave(const Recipe& current);

// Clears the page's notice, then hands the preset's recipe to the bar, which keeps
// its page job and ZIP bundling and drops the rest (the rotation included).
void apply(const Preset& preset, BarViewModel& bar, const std::function<void()>& clearNotice);

}  // namespace PresetsMenuLogic
}  // namespace vandrel
