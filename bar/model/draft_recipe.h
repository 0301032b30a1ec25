#pragma once

// The quick draft a bar shows while a slow size fit runs.

#include <optional>
#include <vector>

#include "core/file_facts.h"
#include "core/recipe.h"

namespace vandrel {

// The reduced recipe of a bar's quick draft while a slow WebP size fit of a
// very large picture runs: the same recipe with its longest side limited to
// 1600 pixels. Present only when the recipe fits a size target and resizes
// nothing, the first file is a picture of more than 8000000 pixels, and the
// output format (the recipe's, else that picture's own) is WebP.
std::optional<Recipe> draftRecipe(const Recipe& recipe, const std::vector<FileFacts>& facts);

}  // namespace vandrel
