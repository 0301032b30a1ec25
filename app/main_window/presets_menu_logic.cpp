/*
 * Both functions go through PresetSettings, the part of a recipe a preset holds, so canSave
 * ignores differences in the rest of the recipe.
 */
#include "app/main_window/presets_menu_logic.h"

#include "bar/model/bar_view_model.h"

namespace vandrel::PresetsMenuLogic {

bool canSave(const Recipe& current) { return PresetSettings(current) != PresetSettings(Recipe{}); }

void apply(const Preset& preset, BarViewModel& bar, const std::function<void()>& clearNotice) {
    clearNotice();
    bar.applyRecipe(preset.settings.recipe());
}

}  // namespace vandrel::PresetsMenuLogic
