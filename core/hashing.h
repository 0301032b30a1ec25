#pragma once

// Building blocks for std::hash specialisations of the core values. Only
// agreement with equality matters; the mix need not be stable across runs.

#include <cstddef>
#include <functional>

namespace vandrel {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// -0.0 == 0.0, so both must land on the same hash. A NaN equals nothing, so
// whatever it hashes to is fine.
inline std::size_t hashDouble(double value) { return std::hash<double>{}(value == 0.0 ? 0.0 : value); }

template <class T>
std::size_t hashOf(const T& value) {
    return std::hash<T>{}(value);
}

inline std::size_t hashOf(double value) { return hashDouble(value); }

// Combines the hashes of several fields in order.
template <class... Fields>
std::size_t hashFields(const Fields&... fields) {
    std::size_t seed = 0;
    (hashCombine(seed, hashOf(fields)), ...);
    return seed;
}

}  // namespace vandrel
