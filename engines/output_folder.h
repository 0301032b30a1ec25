#pragma once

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

// Deletes a folder and what it holds, without following symbolic links.
// Errors are ignored: the caller has nothing better to do with them.
void removeOutputFolder(const std::filesystem::path& folder);

// Deletes the folder that holds an output.
void discardOutput(const OutputFile& output);

}  // namespace vandrel
