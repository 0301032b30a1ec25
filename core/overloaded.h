#pragma once

// A visitor helper for std::visit.

namespace vandrel {

// Lambdas joined into one visitor for std::visit over a payload enumeration.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;  // clang 14 does not deduce aggregates by itself

}  // namespace vandrel
