#pragma once

// Uniform access to the closed sets of the core vocabulary.
//
//   allCases<FileFormat>()            every case, in declaration order
//   rawValue(FileFormat::jpeg)        the stored value ("jpeg"), for enums that have one
//   fromRaw<FileFormat>("jpeg")       the case with that stored value, or none
//
// An enumeration joins by specialising CaseList next to its declaration; it
// has a raw value when an overload of rawValue() for it is declared too.

#include <optional>

namespace vandrel {

template <class E>
struct CaseList;  // static constexpr std::array<E, N> cases, in declaration order

template <class E>
constexpr const auto& allCases() {
    return CaseList<E>::cases;
}

// Exact comparison: a raw value matches only the case that writes it.
template <class E, class Raw>
std::optional<E> fromRaw(const Raw& raw) {
    for (E value : allCases<E>()) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

}  // namespace vandrel
