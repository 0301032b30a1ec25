#include "engines/output_folder.h"

#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace vandrel {
namespace {

// Absolute and lexically normal, without a trailing separator.
std::filesystem::path standard(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path normal = std::filesystem::absolute(path, error).lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

std::variant<std::filesystem::path, FileFailureReason> makeOutputFolder(const std::filesystem::path& outputRoot,
                                                                        std::string_view namePrefix) {
    if (const std::error_code error = paths::ensurePrivateFolder(outputRoot)) {
        return outputFolderFailure(error);
    }
    const std::filesystem::path folder = outputRoot / (std::string(namePrefix) + makeUUID());
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return outputFolderFailure({errno, std::generic_category()});
    }
    return folder;
}

FileFailureReason outputFolderFailure(std::error_code error) {
    // Both categories carry errno values on Linux.
    if (error.category() == std::generic_category() || error.category() == std::system_category()) {
        switch (error.value()) {
            case ENOSPC:
            case EDQUOT:
            case EIO: return FileFailureReason::writeFailed();
            default: break;
        }
    }
    return FileFailureReason::encodeFailed();
}

FolderRemoval removeOutputFolder(const std::filesystem::path& root, const std::filesystem::path& folder) {
    const std::filesystem::path standardRoot = standard(root);
    const std::filesystem::path standardFolder = standard(folder);
    const std::filesystem::path name = standardFolder.filename();
    if (standardRoot.empty() || standardFolder.parent_path() != standardRoot || name.empty() || name == "." ||
        name == "..") {
        return FolderRemoval::outsideRoot;
    }
    struct stat info {};
    if (::lstat(standardFolder.c_str(), &info) != 0) {
        return errno == ENOENT ? FolderRemoval::removed : FolderRemoval::failed;
    }
    if (!S_ISDIR(info.st_mode)) return FolderRemoval::notAFolder;
    // remove_all never follows a symbolic link inside the folder; it removes the link itself.
    std::error_code error;
    std::filesystem::remove_all(standardFolder, error);
    return error ? FolderRemoval::failed : FolderRemoval::removed;
}

void removeOutputFolder(const std::filesystem::path& folder) {
    const std::filesystem::path standardFolder = standard(folder);
    removeOutputFolder(standardFolder.parent_path(), standardFolder);
}

void discardOutput(const OutputFile& output) { removeOutputFolder(output.location.parent_path()); }

}  // namespace vandrel
