#pragma once

// Where outputs are written and how they are thrown away: one fresh folder
// per output under the output root, and the one check every deletion of such
// a folder goes through.

#include "core/output_file.h"
#include "engines/file_failure.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <variant>

namespace vandrel {

// Every output lives alone in a new folder named by a fresh random UUID
// directly under the engines' output root, so output names never need
// de-duplication and a consumer discards an output by deleting its folder.
// The root is made when missing and must be a real folder owned by the user;
// the new folder is private (0700). When either step fails, the reason the
// file the folder was for fails with (outputFolderFailure). `namePrefix` goes
// before the UUID, for a folder that is not an output (".work-").
std::variant<std::filesystem::path, FileFailureReason> makeOutputFolder(const std::filesystem::path& outputRoot,
                                                                        std::string_view namePrefix = {});

// Why a file fails when a folder under the output root cannot be made:
// `writeFailed`, whose sentence says the disk may be full, only where the disk
// may be the cause (no space, over quota, an input or output error). A root
// that is a symbolic link, a file or another user's folder, or one that may
// not be written, is an unexpected error (`encodeFailed`).
FileFailureReason outputFolderFailure(std::error_code error);

enum class FolderRemoval {
    removed,      // removed, or already gone
    outsideRoot,  // not directly inside the root: refused
    notAFolder,   // a symbolic link or a file: refused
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
