/*
 * Hashes an action by seeding with the position of the case it holds and folding in a hash of that
 * case's payload, chosen by overload through std::visit.
 */
#include "core/suggestion.h"

namespace vandrel {

namespace {

using Action = Suggestion::Action;

std::size_t payloadHash(const Action::Convert& convert) { return hashOf(convert.to); }

std::size_t payloadHash(const Action::FitSize& fitSize) { return hashOf(fitSize.bytes); }

std::size_t payloadHash(const Recipe::Resize& resize) { return hashOf(resize); }

std::size_t payloadHash(Recipe::CleanUp step) { return hashOf(step); }

// No fields to hash, so a constant will do: the seed already differs, 4 for a merge and 5 for a
// zip.
std::size_t payloadHash(const Action::MergeToPDF&) { return 0; }

std::size_t payloadHash(const Action::MakeZip&) { return 0; }

}  // namespace

}  // namespace vandrel

std::size_t std::hash<vandrel::Suggestion::Action>::operator()(const vandrel::Suggestion::Action& action) const {
    std::size_t seed = action.value.index();
    vandrel::hashCombine(seed,
                         std::visit([](const auto& payload) { return vandrel::payloadHash(payload); }, action.value));
    return seed;
}
