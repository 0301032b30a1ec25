/*
 * Writes, reads and counts files in one call each, with contents held whole in memory. The streams
 * are opened in binary mode, so bytes come back exactly as they were written.
 */
#pragma once

// Whole-file reads and writes for tests.

#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::testing {

// Creates the missing parent folders and replaces what the file held. The stream closes on return,
// so the bytes can be read back straight away.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Only views the bytes; nothing is copied on the way to the overload above.
    writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Stream-buffer iterators skip no whitespace. A file that cannot be opened reads as empty.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// How many files and folders lie below `folder`, at any depth.
inline std::size_t entryCount(const std::filesystem::path& folder) {
    // Counts what is inside, not `folder` itself. Links to folders count as one entry and are not
    // entered.
    std::size_t count = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

}  // namespace vandrel::testing
