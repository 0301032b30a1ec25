#pragma once

// What this process holds open, for tests that race the ZIP engine's reads.

#include "tests/support/file_io.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vandrel::testing {

// The files under `folder` this process has open.
inline std::vector<std::filesystem::path> openFilesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> open;
    std::error_code error;
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code readError;
        const auto target = std::filesystem::read_symlink(link.path(), readError);
        if (!readError && target.string().starts_with(folder.string() + "/")) {
            open.push_back(target);
        }
    }
    return open;
}

// The read position of this process's descriptor open on `file`, if any.
inline std::optional<long long> readPositionOf(const std::filesystem::path& file) {
    std::error_code error;
    for (const auto& link : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code readError;
        if (std::filesystem::read_symlink(link.path(), readError) != file) {
            continue;
        }
        const std::string info = readFile("/proc/self/fdinfo/" + link.path().filename().string());
        const auto at = info.find("pos:");
        if (at != std::string::npos) {
            return std::stoll(info.substr(at + 4));
        }
    }
    return std::nullopt;
}

}  // namespace vandrel::testing
