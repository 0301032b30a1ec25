/*
 * Makes a recipe copy without ZIP bundling and hashes a resize. The hash picks a payloadHash
 * overload through std::visit, so a new resize case does not compile until it has one.
 */
#include "core/recipe.h"

namespace vandrel {

Recipe Recipe::withoutZip() const {
    Recipe copy = *this;
    copy.bundleAsZip = false;
    return copy;
}

namespace {

using Resize = Recipe::Resize;

std::size_t payloadHash(const Resize::Exact& exact) { return hashFields(exact.size, exact.fit); }

std::size_t payloadHash(const Resize::Physical& physical) {
    return hashFields(physical.width, physical.height, physical.unit, physical.dpi, physical.fit);
}

std::size_t payloadHash(const Resize::FitWithin& fitWithin) { return hashFields(fitWithin.size); }

std::size_t payloadHash(const Resize::LongestSide& longestSide) { return hashFields(longestSide.pixels); }

}  // namespace

}  // namespace vandrel

std::size_t std::hash<vandrel::Recipe::Resize>::operator()(const vandrel::Recipe::Resize& resize) const {
    // Seeding with the case index (Exact 0 to LongestSide 3) lets the case itself count, not just
    // its payload.
    std::size_t seed = resize.value.index();
    vandrel::hashCombine(seed,
                         std::visit([](const auto& payload) { return vandrel::payloadHash(payload); }, resize.value));
    return seed;
}
