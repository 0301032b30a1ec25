#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scoped_variable.h"
#include "tests/support/temp_folder.h"

namespace vandrel::testing {

// A fresh home for a test: HOME is the folder, and the XDG data, config and cache
// folders are its "data", "config" and "cache", for as long as it lives.
class PrivateHome {
public:
    const std::filesystem::path& path() const { return root_.path(); }

private:
    TempFolder root_;
    ScopedVariable home_{"HOME", root_.path().string()};
    ScopedVariable data_{"XDG_DATA_HOME", (root_.path() / "data").string()};
    ScopedVariable config_{"XDG_CONFIG_HOME", (root_.path() / "config").string()};
    ScopedVariable cache_{"XDG_CACHE_HOME", (root_.path() / "cache").string()};
    // The picture libraries point TMPDIR at their work folder in the cache folder
    // above, which goes with this home: TMPDIR is put back with the rest.
    ScopedVariable temporary_{"TMPDIR",
                              std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt};
};

}  // namespace vandrel::testing
