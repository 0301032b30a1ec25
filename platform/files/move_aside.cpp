/*
 * Renames a path to a sibling name, letting the kernel's no-replace rename decide whether each
 * candidate is free, so that no separate check can go stale before the move.
 */
#include "platform/files/move_aside.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <string>

namespace vandrel::files {

MovedAside moveAside(const std::filesystem::path& path, std::string_view suffix) {
    for (int n = 1; n <= 1000; ++n) {
        std::filesystem::path aside = path;
        aside += std::string(suffix) + (n == 1 ? std::string() : "." + std::to_string(n));
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return {aside, {}};
        // Only a taken name leads on to the next.
        if (errno != EEXIST) return {{}, {errno, std::generic_category()}};
    }
    return {{}, std::make_error_code(std::errc::file_exists)};
}

}  // namespace vandrel::files
