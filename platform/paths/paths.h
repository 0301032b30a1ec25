#pragma once

// The user's folders, as the XDG base-directory rules place them. Only absolute
// XDG values count; a relative or empty one falls back to the default under home.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace vandrel::paths {

std::filesystem::path homeFolder();
std::filesystem::path dataFolder();    // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path cacheFolder();   // $XDG_CACHE_HOME or ~/.cache
std::filesystem::path configFolder();  // $XDG_CONFIG_HOME or ~/.config

// The folder this program's executable is in, links resolved; empty when the kernel does not say.
std::filesystem::path programFolder();

// Our own folders below them.
std::filesystem::path appDataFolder();       // <data>/Vandrel
std::filesystem::path readyResultsFolder();  // <cache>/Vandrel/Ready

// Makes `folder` (and missing parents) and checks it is a real directory owned by
// this user. A link of the user's own is followed to the folder it names; one of
// another user's is not. A folder made here gets mode 0700, and an existing one
// whose mode lets others in is made 0700 again (logged). Gives the errno of the
// first failure, or EEXIST-style codes: ENOTDIR when something else stands there,
// ELOOP for another user's link, EACCES when another user owns the folder.
std::error_code ensurePrivateFolder(const std::filesystem::path& folder);

// A file's permission bits as chmod takes them: "755".
std::string modeText(mode_t mode);

// Where a file of ours is written: `file` itself, or, when it is a link the
// person made to a regular file of theirs (a dotfiles folder's), that file, so
// that replacing it keeps the link. Another user's link is not followed (ELOOP),
// nor one naming nothing (ENOENT: nothing is made at its far end) or anything
// but a regular file (EINVAL); a file another user owns gives EACCES.
std::error_code fileToWrite(const std::filesystem::path& file, std::filesystem::path& target);

}  // namespace vandrel::paths
