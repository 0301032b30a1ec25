/*
 * Gives a test its own directory on disk through mkdtemp and ties that directory's life to a C++
 * object, so cleanup follows from scope.
 */
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vandrel::testing {

// A fresh folder under the system's temporary folder (or under `parent`), removed with everything in it.
class TempFolder {
public:
    TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}
    explicit TempFolder(const std::filesystem::path& parent) {
        std::string pattern = (parent / "vandrel-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in place, so the pattern must be a
        // mutable string, and path_ is taken from it only after the call.
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    std::filesystem::path file(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace vandrel::testing
