#pragma once

// How a chip's action folds into a recipe and back. All four are pure: applying
// and removing return a new recipe.

#include "core/recipe.h"
#include "core/suggestion.h"

namespace vandrel {

// The recipe with the action applied; an action of a kind the recipe already
// carries replaces the old value. Merging into one PDF and bundling into one ZIP
// exclude each other: applying one clears the other (for makeZip only a merge
// page job is cleared).
Recipe applying(const Recipe& recipe, const Suggestion::Action& action);

// The recipe with the action taken back; a recipe that does not carry exactly
// this action comes back unchanged.
Recipe removing(const Recipe& recipe, const Suggestion::Action& action);

// True when the recipe carries the action.
bool holds(const Recipe& recipe, const Suggestion::Action& action);

// True when the recipe asks for no change; the background colour is not looked at.
bool isUntouched(const Recipe& recipe);

}  // namespace vandrel
