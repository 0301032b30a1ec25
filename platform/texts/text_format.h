#pragma once

// Building user sentences from whole patterns instead of glued pieces, for the
// layers that stay free of Qt: named placeholders ("{host} requires") filled by
// name, and the one plural rule every counted word follows. These texts are
// fixed English strings; views use Qt's own translation with %1 and %n instead.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::texts {

struct Placeholder {
    std::string_view name;
    std::string_view value;
};

// The pattern with every "{name}" replaced by its value. A name without a
// value, and any other brace, stay as written; values are never read again as
// patterns.
std::string format(std::string_view pattern, std::initializer_list<Placeholder> values);

// The one plural rule: the `one` form for a count of 1, `other` for every other
// count (0 included), with "{count}" in the chosen form filled by the count.
std::string plural(std::int64_t count, std::string_view one, std::string_view other);

// The items as one list, built the way a language joins lists: `middle`
// ("{list}, {item}") adds every item after the first but the last, `end`
// ("{list} and {item}") adds the last. Empty items are kept; none gives "".
std::string list(const std::vector<std::string>& items, std::string_view middle, std::string_view end);

// "1 file", "3 files": how every text counts files.
std::string fileCount(std::int64_t count);

}  // namespace vandrel::texts
