#pragma once

// Reading a stored JSON file with a bound on its nesting, shared by the settings
// and the presets file: a file nested deeper than any of ours is damaged, and is
// refused as it streams by rather than built in full first.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vandrel::bounded_json {

// Far deeper than any file of ours.
inline constexpr int deepestNesting = 256;

struct Parsed {
    nlohmann::json document;
    int deepest = 0;  // how deep the document nests
};

// The document, or nothing for text that is not JSON or nests deeper than
// `deepest`. The parser keeps no recursion, and the tree it leaves is never
// deeper than the bound.
std::optional<Parsed> parse(std::string_view bytes, int deepest = deepestNesting);

}  // namespace vandrel::bounded_json
