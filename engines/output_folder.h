#pragma once

// Where outputs are written and how they are thrown away: one fresh folder
// per output under the output root, and the one check every deletion of such
// a folder goes through.

#include "core/output_file.h"
#include "engines/file_failure.h"
#include "platform/files/regular_file.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace vandrel {

// Every output lives alone in a new folder named by a fresh random UUID
// directly under the engines' output root, so output names never need
// de-duplication and a consumer discards an output by deleting its folder.
// The root is made when missing and must be a real folder owned by the user: a
// link of the person's own standing there is set aside, never followed (see
// files::ensureOwnFolder); the new folder is private (0700). When either step fails, the reason the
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

// The names in the open folder `folder`, "." and ".." left out.
std::vector<std::string> entryNamesAt(int folder);

// True for a name makeOutputFolder gives: a UUID, bare or after ".work-".
bool isOutputFolderName(std::string_view name);

// The output root, opened once (never through a symbolic link) for deleting in
// it. Deletion trusts only a real folder owned by this user, made private (mode
// 0700, repaired and logged when it was opened up) so that no one else may
// enter it: where the root could be swapped by someone else, what lies in it
// may not be ours. `refusal` says why a root that is
// there may not be used; `missing` is set when nothing is there.
struct OpenedOutputRoot {
    FileDescriptor descriptor;
    bool missing = false;
    std::string refusal;
    bool usable() const { return descriptor.isOpen(); }
};
OpenedOutputRoot openOutputRootForRemoval(const std::filesystem::path& root);

enum class FolderRemoval {
    removed,          // removed, or already gone
    outsideRoot,      // not directly inside the root: refused
    notAFolder,       // a symbolic link, a file, or a folder not named as outputs are: refused
    rootRefused,      // the root is not a private folder of this user: refused
    holdsOtherMount,  // another file system is mounted in it: left there with the folders that lead to it
    failed,
};

// Deletes a folder and what it holds, but only a real folder (never a
// symbolic link) directly inside `root` and named as output folders are, never
// the root itself, and only under a root openOutputRootForRemoval accepts.
// Everything goes through descriptors opened without following links: links
// inside are removed, never followed, at any depth. Nothing on another file
// system is removed, nor anything mounted over a name inside, whatever device it
// shows: removal never leaves the root's own mount.
FolderRemoval removeOutputFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

// The same, for the entry `name` of a root already opened for removal.
FolderRemoval removeOutputFolderAt(const FileDescriptor& root, const std::string& name);

// The same, for a folder under the root it was made in. Errors are ignored:
// the caller has nothing better to do with them.
void removeOutputFolder(const std::filesystem::path& folder);

// Deletes the folder that holds an output.
void discardOutput(const OutputFile& output);

}  // namespace vandrel
