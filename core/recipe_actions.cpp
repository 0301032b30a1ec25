/*
 * Folds one action into a recipe, takes it back, or tests for it, by visiting the action's variant
 * with one handler per kind. Applying and removing change a copy, and removing first asks holds,
 * so both must agree on what carrying an action means. A new kind of action needs a handler in all
 * three visitors before they compile.
 */
#include "core/recipe_actions.h"

#include <variant>

#include "core/overloaded.h"

namespace vandrel {
namespace {

using Action = Suggestion::Action;
using PageJob = Recipe::PDFOptions::PageJob;

// Tests the optional first, so a recipe without a page job is simply not a merge.
bool isMerge(const std::optional<PageJob>& pages) { return pages && pages->is<PageJob::Merge>(); }

}  // namespace

Recipe applying(const Recipe& recipe, const Action& action) {
    Recipe result = recipe;
    std::visit(Overloaded{
                   [&](const Action::Convert& convert) { result.format = convert.to; },
                   [&](const Action::FitSize& fit) { result.sizeTarget = fit.bytes; },
                   [&](const Recipe::Resize& resize) { result.resize = resize; },
                   [&](Recipe::CleanUp step) { result.cleanUp.insert(step); },
                   [&](const Action::MergeToPDF&) {
                       // Overwrites any earlier page job, so an extract or split is lost here too.
                       result.pdf.pages = PageJob::merge();
                       result.bundleAsZip = false;
                   },
                   [&](const Action::MakeZip&) {
                       result.bundleAsZip = true;
                       // Only a merge is dropped; an extract or split job stays and can be
                       // bundled.
                       if (isMerge(result.pdf.pages)) result.pdf.pages.reset();
                   },
               },
               action.value);
    return result;
}

Recipe removing(const Recipe& recipe, const Action& action) {
    // Without this check, removing a conversion to png would also clear a format set to jpeg,
    // since the handlers below reset fields without comparing values.
    if (!holds(recipe, action)) return recipe;
    Recipe result = recipe;
    // Clears fields rather than restoring what an earlier apply replaced: jpeg, then convert to
    // png, then remove png leaves no format, not jpeg.
    std::visit(Overloaded{
                   [&](const Action::Convert&) { result.format.reset(); },
                   [&](const Action::FitSize&) { result.sizeTarget.reset(); },
                   [&](const Recipe::Resize&) { result.resize.reset(); },
                   [&](Recipe::CleanUp step) { result.cleanUp.erase(step); },
                   [&](const Action::MergeToPDF&) { result.pdf.pages.reset(); },
                   [&](const Action::MakeZip&) { result.bundleAsZip = false; },
               },
               action.value);
    return result;
}

bool holds(const Recipe& recipe, const Action& action) {
    // Values must match in full: a recipe with longestSide(1200) does not hold longestSide(1600).
    // An unset resize equals no given one, so it needs no separate test.
    return std::visit(Overloaded{
                          [&](const Action::Convert& convert) { return recipe.format == convert.to; },
                          [&](const Action::FitSize& fit) { return recipe.sizeTarget == fit.bytes; },
                          [&](const Recipe::Resize& resize) { return recipe.resize == resize; },
                          [&](Recipe::CleanUp step) { return recipe.cleanUp.contains(step); },
                          [&](const Action::MergeToPDF&) { return isMerge(recipe.pdf.pages); },
                          [&](const Action::MakeZip&) { return recipe.bundleAsZip; },
                      },
                      action.value);
}

bool isUntouched(const Recipe& recipe) {
    // The PDF options are compared with a default-made set, so a changed page size alone makes the
    // recipe count as touched.
    return !recipe.format && !recipe.quality && !recipe.sizeTarget && !recipe.resize &&
           recipe.rotation == Recipe::Rotation::none && recipe.cleanUp.empty() && recipe.pdf == Recipe::PDFOptions{} &&
           !recipe.bundleAsZip;
}

}  // namespace vandrel
