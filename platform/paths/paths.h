#pragma once

// The user's folders, as the XDG base-directory rules place them. Only absolute
// XDG values count; a relative or empty one falls back to the default under home.

#include <filesystem>
#include <system_error>

namespace vandrel::paths {

std::filesystem::path homeFolder();
std::filesystem::path dataFolder();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path cacheFolder();   // $XDG_CACHE_HOME or ~/.cache
std::filesystem::path configFolder();  // $XDG_CONFIG_HOME or ~/.config

// Our own folders below them.
std::filesystem::path appDataFolder();       // <data>/Vandrel
std::filesystem::path readyResultsFolder();  // <cache>/Vandrel/Ready

// Makes `folder` (and missing parents) and checks it is a real directory owned by
// this user, not a symlink. A folder made here gets mode 0700; an existing one
// keeps its mode. Gives the errno of the first failure, or EEXIST-style codes:
// ENOTDIR when something else stands there, ELOOP for a symlink, EACCES when
// another user owns it.
std::error_code ensurePrivateFolder(const std::filesystem::path& folder);

}  // namespace vandrel::paths
