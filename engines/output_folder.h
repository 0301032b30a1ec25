#pragma once

// Where outputs are written and how they are thrown away: one fresh folder
// per output under the output root, and the one check every deletion of such
// a folder goes through.

#include "core/output_file.h"

#include <filesystem>
#include <optional>

namespace vandrel {

// Every output lives alone in a new folder named by a fresh random UUID
// directly under the engines' output root, so output names never need
// de-duplication and a consumer discards an output by deleting its folder.
// The root is made when missing and must be a real folder owned by the user;
// the new folder is private (0700). Absent when either step fails.
std::optional<std::filesystem::path> makeOutputFolder(const std::filesystem::path& outputRoot);

enum class FolderRemoval {
    removed,        // removed, or already gone
    outsideRoot,    // not directly inside the root: refused
    notAFolder,     // a symbolic link or a file: refused
    failed,
};

// Deletes a folder and what it holds, but only a real folder (never a
// symbolic link) directly inside `root`, never the root itself. Links inside
// it are removed, never followed.
FolderRemoval removeOutputFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

// The same, for a folder under the root it was made in. Errors are ignored:
// the caller has nothing better to do with them.
void removeOutputFolder(const std::filesystem::path& folder);

// Deletes the folder that holds an output.
void discardOutput(const OutputFile& output);

}  // namespace vandrel
