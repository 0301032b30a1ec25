#pragma once

#include <filesystem>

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
};

}  // namespace vandrel::testing
