#pragma once

// The values a bar keeps of the user's edits: which parts of the recipe were
// touched and what they held.

#include <compare>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/recipe.h"
#include "core/suggestion.h"

namespace vandrel {

// The name of one adjustable part of a recipe: the key by which a bar
// remembers which parts the user touched and which action a part held.
// Fifteen values: ten plain options and cleanUp once per clean-up step.
class BarOption {
public:
    // Declaration order; a cleanUp option carries its step.
    enum class Kind {
        format,
        quality,
        size,
        resize,
        rotation,
        cleanUp,
        pages,
        pageSize,
        compression,
        belowReadable,
        zip
    };

    static constexpr BarOption format() { return BarOption(Kind::format); }
    static constexpr BarOption quality() { return BarOption(Kind::quality); }
    static constexpr BarOption size() { return BarOption(Kind::size); }
    static constexpr BarOption resize() { return BarOption(Kind::resize); }
    static constexpr BarOption rotation() { return BarOption(Kind::rotation); }
    static constexpr BarOption cleanUp(Recipe::CleanUp step) { return BarOption(Kind::cleanUp, step); }
    static constexpr BarOption pages() { return BarOption(Kind::pages); }
    static constexpr BarOption pageSize() { return BarOption(Kind::pageSize); }
    static constexpr BarOption compression() { return BarOption(Kind::compression); }
    static constexpr BarOption belowReadable() { return BarOption(Kind::belowReadable); }
    static constexpr BarOption zip() { return BarOption(Kind::zip); }

    constexpr Kind kind() const { return kind_; }
    // Present for cleanUp only.
    constexpr std::optional<Recipe::CleanUp> step() const { return step_; }

    // The options a recipe sets. pageSize never counts, and the background
    // has no option.
    static std::set<BarOption> options(const Recipe& recipe);

    // The suggestion action the recipe holds for the option: convert, fitSize,
    // resize, cleanUp, mergeToPDF (for the merge page job only) or makeZip;
    // absent when the recipe does not set it, and always for quality,
    // rotation, pageSize, compression and belowReadable.
    static std::optional<Suggestion::Action> action(const Recipe& recipe, BarOption option);

    // The options suggestions can set, in planning order: format, size,
    // resize, pages, zip, then cleanUp of each step in declaration order.
    static const std::vector<BarOption>& suggestible();

    friend constexpr bool operator==(const BarOption&, const BarOption&) = default;
    // Declaration order, then step order; for ordered sets.
    friend constexpr auto operator<=>(const BarOption&, const BarOption&) = default;

private:
    constexpr explicit BarOption(Kind kind, std::optional<Recipe::CleanUp> step = std::nullopt)
        : kind_(kind), step_(step) {}

    Kind kind_;
    std::optional<Recipe::CleanUp> step_;
};

// One switchable suggestion shown as a chip; identified by `id`.
struct BarChip {
    BarOption id;
    std::string title{};   // the suggestion's title
    std::string symbol{};  // name of the symbol drawn on the chip
    std::string reason{};  // why the fix is suggested
    bool isOn = false;

    friend bool operator==(const BarChip&, const BarChip&) = default;
};

// One notice line with an optional link button.
struct BarNotice {
    struct Action {
        std::string title{};  // the button's label
        std::string url{};    // opened when the button is pressed
        friend bool operator==(const Action&, const Action&) = default;
    };

    std::string title{};
    std::string detail{};
    std::string symbol{};
    std::optional<Action> action{};

    friend bool operator==(const BarNotice&, const BarNotice&) = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::BarOption> {
    std::size_t operator()(const vandrel::BarOption& option) const {
        std::size_t seed = static_cast<std::size_t>(option.kind());
        if (const auto step = option.step()) vandrel::hashCombine(seed, static_cast<std::size_t>(*step));
        return seed;
    }
};
