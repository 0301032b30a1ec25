/*
 * Translates between the parts of a recipe and the keys that name them. One function collects the
 * keys of what is set, one turns a key back into the action the recipe holds, and one lists the
 * keys that can yield an action. A new kind has to be considered in all three, or they stop
 * agreeing.
 */
#include "bar/model/bar_values.h"

#include "core/enum_cases.h"

namespace vandrel {

std::set<BarOption> BarOption::options(const Recipe& recipe) {
    std::set<BarOption> set;
    if (recipe.format) set.insert(format());
    if (recipe.quality) set.insert(quality());
    if (recipe.sizeTarget) set.insert(size());
    if (recipe.resize) set.insert(resize());
    if (recipe.rotation != Recipe::Rotation::none) set.insert(rotation());
    for (Recipe::CleanUp step : recipe.cleanUp) set.insert(cleanUp(step));
    // Any page job counts here, while action() answers for a merge only, so a recipe can have this
    // option and still give no action for it.
    if (recipe.pdf.pages) set.insert(pages());
    if (recipe.pdf.compression) set.insert(compression());
    if (recipe.pdf.allowBelowReadable) set.insert(belowReadable());
    if (recipe.bundleAsZip) set.insert(zip());
    return set;
}

std::optional<Suggestion::Action> BarOption::action(const Recipe& recipe, BarOption option) {
    switch (option.kind()) {
        case Kind::cleanUp:
            // The step can be dereferenced unchecked, because the constructor is private and the
            // cleanUp factory, which always passes a step, is the one maker of this kind.
            if (recipe.cleanUp.contains(*option.step())) return Suggestion::Action::cleanUp(*option.step());
            return std::nullopt;
        case Kind::format:
            if (recipe.format) return Suggestion::Action::convert(*recipe.format);
            return std::nullopt;
        case Kind::size:
            if (recipe.sizeTarget) return Suggestion::Action::fitSize(*recipe.sizeTarget);
            return std::nullopt;
        case Kind::resize:
            if (recipe.resize) return Suggestion::Action::resize(*recipe.resize);
            return std::nullopt;
        case Kind::pages:
            if (recipe.pdf.pages && recipe.pdf.pages->is<Recipe::PDFOptions::PageJob::Merge>()) {
                return Suggestion::Action::mergeToPDF();
            }
            return std::nullopt;
        case Kind::zip:
            if (recipe.bundleAsZip) return Suggestion::Action::makeZip();
            return std::nullopt;
        // Named one by one without a default, so that compiler warnings can point out an unhandled
        // new kind.
        case Kind::quality:
        case Kind::rotation:
        case Kind::pageSize:
        case Kind::compression:
        case Kind::belowReadable: return std::nullopt;
    }
    return std::nullopt;
}

const std::vector<BarOption>& BarOption::suggestible() {
    // Built on the first call and then shared, so the returned reference stays valid between
    // calls.
    static const std::vector<BarOption> list = [] {
        std::vector<BarOption> options{format(), size(), resize(), pages(), zip()};
        for (Recipe::CleanUp step : allCases<Recipe::CleanUp>()) options.push_back(cleanUp(step));
        return options;
    }();
    return list;
}

}  // namespace vandrel
