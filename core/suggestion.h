#pragma once

// The fixes the planner proposes for the chosen files, each one chip of a surface.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <variant>

#include "core/closed_range.h"
#include "core/file_format.h"
#include "core/recipe.h"

namespace vandrel {

// One switchable fix the planner proposes for the chosen files.
struct Suggestion {
    // The fix itself, built through its named constructors:
    //   Suggestion::Action::convert(FileFormat::jpeg)
    //   Suggestion::Action::fitSize(*ClosedRange::make(1, 500000))
    //   Suggestion::Action::resize(Recipe::Resize::longestSide(1600))
    //   Suggestion::Action::cleanUp(Recipe::CleanUp::removeLocation)
    //   Suggestion::Action::mergeToPDF(), Suggestion::Action::makeZip()
    // The resize and cleanUp cases carry Recipe::Resize and Recipe::CleanUp
    // themselves: action.as<Recipe::Resize>().
    struct Action {
        struct Convert {
            FileFormat to{};
            friend bool operator==(const Convert&, const Convert&) = default;
        };
        struct FitSize {  // fit each file into this byte window
            ClosedRange bytes;
            friend bool operator==(const FitSize&, const FitSize&) = default;
        };
        struct MergeToPDF {
            friend bool operator==(const MergeToPDF&, const MergeToPDF&) = default;
        };
        struct MakeZip {
            friend bool operator==(const MakeZip&, const MakeZip&) = default;
        };

        std::variant<Convert, FitSize, Recipe::Resize, Recipe::CleanUp, MergeToPDF, MakeZip> value;

        static Action convert(FileFormat to) { return {Convert{to}}; }
        static Action fitSize(ClosedRange bytes) { return {FitSize{bytes}}; }
        static Action resize(Recipe::Resize resize) { return {std::move(resize)}; }
        static Action cleanUp(Recipe::CleanUp step) { return {step}; }
        static Action mergeToPDF() { return {MergeToPDF{}}; }
        static Action makeZip() { return {MakeZip{}}; }

        template <class Case>
        bool is() const {
            return std::holds_alternative<Case>(value);
        }
        template <class Case>
        const Case* as() const {
            return std::get_if<Case>(&value);
        }

        friend bool operator==(const Action&, const Action&) = default;
    };

    Action action;
    std::string reason{};  // why the fix is proposed, in the user's words
    bool isOn = false;

    // Two suggestions with the same action are the same item in a list, even
    // when their reason or switch differ.
    const Action& id() const { return action; }

    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::Suggestion::Action> {
    std::size_t operator()(const vandrel::Suggestion::Action& action) const;
};
