// Planning the recipe from the rules' suggestions, the chips, and the user's
// edits, which planning then leaves alone.

#include <algorithm>

#include "bar/model/bar_view_model.h"
#include "rules/core_texts.h"
#include "core/recipe_actions.h"

namespace vandrel {
namespace {

// The option a suggestion's action sets.
BarOption optionOf(const Suggestion::Action& action) {
    // The checks run from the most specific action to none at all: an action that matches no line
    // here counts as the ZIP option.
    if (action.is<Suggestion::Action::Convert>()) return BarOption::format();
    if (action.is<Suggestion::Action::FitSize>()) return BarOption::size();
    if (action.is<Recipe::Resize>()) return BarOption::resize();
    if (const auto* step = action.as<Recipe::CleanUp>()) return BarOption::cleanUp(*step);
    if (action.is<Suggestion::Action::MergeToPDF>()) return BarOption::pages();
    return BarOption::zip();
}

// Pages and ZIP are the two options the person's choice is recorded for together, whichever of
// them is switched.
bool isPagesOrZip(BarOption option) {
    return option.kind() == BarOption::Kind::pages || option.kind() == BarOption::Kind::zip;
}

// Copies the suggested value of one option into the recipe.
void copyOption(Recipe& recipe, const Recipe& suggested, BarOption option) {
    switch (option.kind()) {
        case BarOption::Kind::format: recipe.format = suggested.format; break;
        case BarOption::Kind::size: recipe.sizeTarget = suggested.sizeTarget; break;
        case BarOption::Kind::resize: recipe.resize = suggested.resize; break;
        case BarOption::Kind::pages: recipe.pdf.pages = suggested.pdf.pages; break;
        case BarOption::Kind::zip: recipe.bundleAsZip = suggested.bundleAsZip; break;
        case BarOption::Kind::cleanUp: {
            // The step is read only under this kind, where the option carries one. Just that step
            // is inserted or erased, so clean-up steps the person chose stay as they are while the
            // plan changes another.
            const Recipe::CleanUp step = *option.step();
            if (suggested.cleanUp.contains(step)) {
                recipe.cleanUp.insert(step);
            } else {
                recipe.cleanUp.erase(step);
            }
            break;
        }
        default: break;  // never planned
    }
}

}  // namespace

// Plans from the files whose facts are known so far, so it can run again as more are read. It
// schedules no render and leaves the revision alone: a caller that needs them does both
// afterwards, as `resetToSuggested` does.
void BarViewModel::replan() {
    std::vector<SuggestedFile> files;
    for (const Url& url : selection_) {
        const FileFacts* facts = factsOf(url);
        if (!facts) continue;
        files.push_back(SuggestedFile{url.filename().string(), *facts});
    }
    store(suggestions_, SuggestionEngine::suggest(files, destination_, rules_, defaults_), Property::suggestions);

    // The plan is built from an untouched recipe rather than from the current one, so an option
    // that is no longer suggested is cleared when it is copied below.
    Recipe suggested = Recipe::untouched();
    for (const Suggestion& suggestion : suggestions_) {
        // A suggestion that starts switched off adds nothing to the recipe, yet it stays in
        // `suggestions_` and can still get a chip.
        if (suggestion.isOn) suggested = applying(suggested, suggestion.action);
    }
    for (BarOption option : BarOption::suggestible()) {
        // A touched option belongs to the person, even when its value is "off"; without this skip
        // the next plan would switch it on again.
        if (touched_.contains(option)) continue;
        copyOption(recipe_, suggested, option);
        // The recipe is changed in place, with no old value to compare, so this is announced for
        // each untouched option even when the copied value is the same.
        announce(Property::recipe);
    }
}

// A chip showing the user's own choice (held in the recipe or remembered) keeps a reason only when
// some suggestion proposes that very action: the reason of another action would say the wrong thing.
std::string BarViewModel::reasonFor(const Suggestion::Action& shown) const {
    // The whole action is compared, not just its option: a size chip holding another target than
    // the suggested one gets an empty reason.
    const auto proposing = std::find_if(suggestions_.begin(), suggestions_.end(),
                                        [&](const Suggestion& suggestion) { return suggestion.action == shown; });
    return proposing == suggestions_.end() ? std::string() : proposing->reason;
}

std::vector<BarChip> BarViewModel::chips() const {
    std::vector<BarChip> result;
    std::set<BarOption> seen;
    for (const Suggestion& suggestion : suggestions_) {
        const BarOption option = optionOf(suggestion.action);
        // The first suggestion for an option wins. With two resizes and one conversion suggested,
        // the result is two chips.
        if (!seen.insert(option).second) continue;
        const std::optional<Suggestion::Action> held = BarOption::action(recipe_, option);
        // What the recipe holds comes first, then what `toggle` would apply, so a chip that is off
        // shows the very action a click on it switches on.
        const Suggestion::Action shown = held ? *held : offeredAction(option).value_or(suggestion.action);
        result.push_back(BarChip{.id = option,
                                 .title = title(shown),
                                 .symbol = std::string(symbol(shown)),
                                 .reason = reasonFor(shown),
                                 .isOn = held.has_value()});
        if (result.size() == 3) break;
    }
    return result;
}

void BarViewModel::toggle(BarOption option) {
    // Read before the edit, since it decides the direction: an option the recipe holds is switched
    // off, any other is switched on.
    const std::optional<Suggestion::Action> held = BarOption::action(recipe_, option);
    if (isPagesOrZip(option)) {
        // Both are marked even though one is switched, so that a later `replan` cannot bring back
        // the other from the suggestions.
        touch(BarOption::zip());
        touch(BarOption::pages());
    }
    edit(option, [&](Recipe& recipe) {
        if (held) {
            // Kept before it is removed, so that switching a size target off and on again restores
            // that same target, even if the suggestions have changed meanwhile.
            remembered_.insert_or_assign(option, *held);
            announce(Property::remembered);
            recipe = removing(recipe, *held);
            return;
        }
        // With nothing offered the recipe stays equal and `edit` starts no render, but the option
        // is already marked touched.
        if (const auto action = offeredAction(option)) recipe = applying(recipe, *action);
    });
}

std::optional<Suggestion::Action> BarViewModel::offeredAction(BarOption option) const {
    if (const auto found = remembered_.find(option); found != remembered_.end()) return found->second;
    const auto suggestion = std::find_if(suggestions_.begin(), suggestions_.end(),
                                         [&](const Suggestion& s) { return optionOf(s.action) == option; });
    if (suggestion == suggestions_.end()) return std::nullopt;
    return suggestion->action;
}

std::optional<ClosedRange> BarViewModel::offeredSizeTarget() const {
    const std::optional<Suggestion::Action> action = offeredAction(BarOption::size());
    const auto* fit = action ? action->as<Suggestion::Action::FitSize>() : nullptr;
    return fit ? std::optional(fit->bytes) : std::nullopt;
}

void BarViewModel::edit(std::optional<BarOption> option, const std::function<void(Recipe&)>& change) {
    // Marked before the comparison below: choosing the value already in place is still a choice,
    // and planning must respect it.
    if (option) touch(*option);
    Recipe changed = recipe_;
    change(changed);
    if (changed == recipe_) return;
    // The new recipe has to be stored before the render is scheduled, which works from the stored
    // one.
    setRecipe(std::move(changed));
    bumpRevision();
    scheduleRender();
}

void BarViewModel::setFormat(std::optional<FileFormat> format) {
    edit(BarOption::format(), [&](Recipe& recipe) { recipe.format = format; });
}

void BarViewModel::setQuality(std::optional<double> quality) {
    edit(BarOption::quality(), [&](Recipe& recipe) { recipe.quality = quality; });
}

void BarViewModel::setSizeTarget(std::optional<ClosedRange> target) {
    edit(BarOption::size(), [&](Recipe& recipe) { recipe.sizeTarget = target; });
}

void BarViewModel::setResize(std::optional<Recipe::Resize> resize) {
    edit(BarOption::resize(), [&](Recipe& recipe) { recipe.resize = resize; });
}

void BarViewModel::setRotation(Recipe::Rotation rotation) {
    edit(BarOption::rotation(), [&](Recipe& recipe) { recipe.rotation = rotation; });
}

void BarViewModel::setCleanUp(Recipe::CleanUp step, bool on) {
    edit(BarOption::cleanUp(step), [&](Recipe& recipe) {
        if (on) {
            recipe.cleanUp.insert(step);
        } else {
            recipe.cleanUp.erase(step);
        }
    });
}

void BarViewModel::setPages(std::optional<Recipe::PDFOptions::PageJob> pages) {
    edit(BarOption::pages(), [&](Recipe& recipe) { recipe.pdf.pages = pages; });
}

void BarViewModel::setPageSize(Recipe::PDFOptions::PageSize pageSize) {
    edit(BarOption::pageSize(), [&](Recipe& recipe) { recipe.pdf.pageSize = pageSize; });
}

void BarViewModel::setCompression(std::optional<Recipe::PDFOptions::Compression> compression) {
    edit(BarOption::compression(), [&](Recipe& recipe) { recipe.pdf.compression = compression; });
}

void BarViewModel::acceptBelowReadable() {
    edit(BarOption::belowReadable(), [](Recipe& recipe) { recipe.pdf.allowBelowReadable = true; });
}

void BarViewModel::setZip(bool on) {
    // `edit` marks only the option it is given, so pages has to be marked here for planning to
    // leave it alone too.
    touch(BarOption::zip());
    touch(BarOption::pages());
    edit(BarOption::zip(), [&](Recipe& recipe) {
        recipe = on ? applying(recipe, Suggestion::Action::makeZip()) : removing(recipe, Suggestion::Action::makeZip());
    });
}

void BarViewModel::setBackground(RGBColor color) {
    // No option is passed, so a background color marks nothing as touched; it still schedules a
    // render when it differs.
    edit(std::nullopt, [&](Recipe& recipe) { recipe.background = color; });
}

// Options beyond the three-chip limit count here as well: a recipe that sets five options, three
// of them with chips, gives 2.
int BarViewModel::moreCount() const {
    const std::vector<BarChip> shown = chips();
    int count = 0;
    for (BarOption option : BarOption::options(recipe_)) {
        const bool hasChip = std::any_of(shown.begin(), shown.end(),
                                         [&](const BarChip& chip) { return chip.id == option; });
        if (!hasChip) count += 1;
    }
    return count;
}

bool BarViewModel::suggestsZip() const {
    return std::any_of(suggestions_.begin(), suggestions_.end(),
                       [](const Suggestion& s) { return s.action.is<Suggestion::Action::MakeZip>(); });
}

bool BarViewModel::offersBelowReadable() const {
    if (recipe_.pdf.allowBelowReadable) return false;
    // This check also guards the dereference of `latest_` below, and keeps an outdated result from
    // prompting the offer.
    if (!matches(latest_)) return false;
    return std::any_of(latest_->outputs.begin(), latest_->outputs.end(), [](const OutputFile& output) {
        return output.type == FileFormat::pdf &&
               std::any_of(output.notes.begin(), output.notes.end(),
                           [](const OutputNote& note) { return note.is<OutputNote::TargetNotReached>(); });
    });
}

void BarViewModel::resetToSuggested() {
    // The choices are cleared before `replan`, which would otherwise skip the touched options. The
    // recipe is emptied too, because planning writes only the suggestible options and would leave
    // the others set.
    store(touched_, {}, Property::touched);
    store(remembered_, {}, Property::remembered);
    setRecipe(Recipe::untouched());
    replan();
    bumpRevision();
    scheduleRender();
}

void BarViewModel::applyRecipe(const Recipe& recipe) {
    Recipe applied = recipe;
    applied.pdf.pages = recipe_.pdf.pages;
    applied.bundleAsZip = recipe_.bundleAsZip;

    // The touched options cover what can be suggested, what the preset sets and what the old
    // recipe set, so planning neither refills an option the preset leaves empty nor overrides one
    // it fills.
    std::set<BarOption> options(BarOption::suggestible().begin(), BarOption::suggestible().end());
    options.merge(BarOption::options(applied));
    options.merge(BarOption::options(recipe_));
    store(touched_, std::move(options), Property::touched);
    store(remembered_, {}, Property::remembered);

    // Compared only after the choices are stored: a preset equal to the current recipe renders
    // nothing, but its values now count as chosen.
    if (applied == recipe_) return;
    setRecipe(std::move(applied));
    bumpRevision();
    scheduleRender();
}

void BarViewModel::switchAllOff() {
    // Marking every suggestible option is what keeps the recipe empty through later plans.
    // `remembered_` is left as it is, so a chip switched on afterwards applies its remembered
    // action, if any, else the first suggestion's.
    std::set<BarOption> options(BarOption::suggestible().begin(), BarOption::suggestible().end());
    options.merge(BarOption::options(recipe_));
    store(touched_, std::move(options), Property::touched);
    setRecipe(Recipe::untouched());
    bumpRevision();
    scheduleRender();
}

}  // namespace vandrel
