#pragma once

// The folders rendered results live in, and the one way they are deleted.

#include <filesystem>
#include <vector>

namespace vandrel {

// Every rendered result lives in a folder of its own directly under the
// ready-results folder; a result is thrown away by removing that folder.
// These are the only ways results are deleted, through the check the engines'
// own clean-up uses (engines/output_folder): a folder is removed only when it
// is a real folder (not a symbolic link) directly inside `root` and named as
// result folders are, never the root itself, never anything elsewhere, never
// another file system mounted inside one, and only while `root` is a private
// folder of this user. Anything else is refused and logged.

// True when the folder was removed or was already gone.
bool removeResultFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

// Removes the folder holding each file, each folder once, ignoring failures.
void removeResultFoldersOf(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files);

}  // namespace vandrel
