#pragma once

// Setting a damaged file aside without ever replacing one set aside before.

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vandrel::files {

// Moves `path` to the first free name of "<name><suffix>", "<name><suffix>.2",
// "<name><suffix>.3", ... beside it, never replacing anything there. Gives the
// new path, or the error of the move (EEXIST when a thousand names are taken).
struct MovedAside {
    std::filesystem::path to;
    std::error_code error;
};
MovedAside moveAside(const std::filesystem::path& path, std::string_view suffix);

}  // namespace vandrel::files
