#include "engines/output_folder.h"

#include "platform/files/own_folder.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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

constexpr std::string_view workPrefix = ".work-";

// Output folders hold files and, at most, a few levels of folders of our own.
constexpr int deepestFolder = 16;

std::string errnoText(int error) { return std::strerror(error); }

const log::Logger logger("engines");

// The mount an entry lies on. Removal stays on the output root's own: a folder mounted inside a
// result (a bind mount of the person's documents, a network share) holds another file system's
// files, even where a bind mount of the same disk shows the same device.
struct Mount {
    std::uint64_t device = 0;
    std::uint64_t id = 0;  // 0 where the kernel gives none
    bool operator==(const Mount&) const = default;
};

Mount mountOf(const struct statx& status) {
    return Mount{.device = makedev(status.stx_dev_major, status.stx_dev_minor),
                 .id = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0};
}

// The entry `name` of `folder` (the open folder itself for ""), its links not followed.
std::optional<struct statx> statusAt(int folder, const char* name) {
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name == '\0' ? AT_EMPTY_PATH : 0);
    struct statx status {};
    if (::statx(folder, name, flags, STATX_TYPE | STATX_MNT_ID, &status) != 0) return std::nullopt;
    return status;
}

// One removal of a tree: the mount it stays on, and whether it met another.
struct TreeRemoval {
    Mount home;
    bool metOtherMount = false;
};

bool removeTree(int parent, const std::string& name, int depth, TreeRemoval& removal);

// Removes everything in the open folder that lies on the removal's mount: files and links by name
// (never followed), folders through descriptors opened without following links. A mount point met
// is left with what it holds.
bool emptyFolder(int folder, int depth, TreeRemoval& removal) {
    bool emptied = true;
    for (const std::string& name : entryNamesAt(folder)) {
        const std::optional<struct statx> status = statusAt(folder, name.c_str());
        if (!status) {
            emptied = emptied && errno == ENOENT;
        } else if (mountOf(*status) != removal.home) {
            removal.metOtherMount = true;
            emptied = false;
        } else if (S_ISDIR(status->stx_mode)) {
            emptied = depth < deepestFolder && removeTree(folder, name, depth + 1, removal) && emptied;
        } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
            emptied = false;
        }
    }
    return emptied;
}

bool removeTree(int parent, const std::string& name, int depth, TreeRemoval& removal) {
    {
        FileDescriptor folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.isOpen()) return errno == ENOENT;
        // Looked at again through the descriptor: a mount made since the entry was looked at is
        // what was opened.
        const std::optional<struct statx> opened = statusAt(folder.get(), "");
        if (!opened) return false;
        if (mountOf(*opened) != removal.home) {
            removal.metOtherMount = true;
            return false;
        }
        if (!emptyFolder(folder.get(), depth, removal)) return false;
    }
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Why the output root can't be used, in the log's words.
std::string refusalOf(std::error_code error) {
    if (error == std::errc::too_many_symbolic_link_levels) return "another user's link stands there";
    if (error == std::errc::not_a_directory) return "something that is not a folder stands there";
    if (error == std::errc::permission_denied) return "another user owns it, or it may not be written";
    return error.message();
}

// A file that fails for it names no reason the person could act on ("Couldn't prepare photo.jpg."):
// the log says why, once while the root stays refused for the same reason, not for every file.
void tellRootRefused(const std::filesystem::path& root, std::optional<std::error_code> error) {
    static std::mutex mutex;
    static std::map<std::filesystem::path, std::error_code> told;
    std::lock_guard lock(mutex);
    if (!error) {
        told.erase(root);
        return;
    }
    const auto known = told.find(root);
    if (known != told.end() && known->second == *error) return;
    told.insert_or_assign(root, *error);
    logger.error("output folder can't be made in " + log::untrusted(root.string(), 200) + ": " + refusalOf(*error));
}

}  // namespace

std::vector<std::string> entryNamesAt(int folder) {
    std::vector<std::string> names;
    const int listed = ::dup(folder);
    if (listed < 0) return names;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(listed), ::closedir);
    if (!listing) {
        ::close(listed);
        return names;
    }
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    return names;
}

bool isOutputFolderName(std::string_view name) {
    if (name.starts_with(workPrefix)) name.remove_prefix(workPrefix.size());
    return isUUIDText(name);
}

OpenedOutputRoot openOutputRootForRemoval(const std::filesystem::path& root) {
    OpenedOutputRoot opened;
    FileDescriptor descriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor.isOpen()) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT) {
            opened.missing = true;
        } else if ((error == ELOOP || error == ENOTDIR) && ::lstat(root.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            opened.refusal = "it is a symbolic link";
        } else if (error == ENOTDIR) {
            opened.refusal = "it is not a folder";
        } else {
            opened.refusal = "it can't be opened: " + errnoText(error);
        }
        return opened;
    }
    struct stat info {};
    if (::fstat(descriptor.get(), &info) != 0) {
        opened.refusal = "it can't be examined: " + errnoText(errno);
    } else if (!S_ISDIR(info.st_mode)) {
        opened.refusal = "it is not a folder";
    } else if (info.st_uid != ::geteuid()) {
        opened.refusal = "another user owns it";
    } else if ((info.st_mode & 0777) != 0700 && ::fchmod(descriptor.get(), 0700) != 0) {
        opened.refusal = "others may use it (mode " + paths::modeText(info.st_mode) +
                         ") and it can't be made private: " + errnoText(errno);
    } else {
        // A folder of ours opened up (a chmod -R, a restored backup) is made private again, as making one does.
        if ((info.st_mode & 0777) != 0700) {
            logger.notice("output folder made private again (its mode was " + paths::modeText(info.st_mode) +
                          "): " + log::untrusted(root.string(), 200));
        }
        opened.descriptor = std::move(descriptor);
    }
    return opened;
}

FolderRemoval removeOutputFolderAt(const FileDescriptor& root, const std::string& name) {
    if (!isOutputFolderName(name)) return FolderRemoval::notAFolder;
    struct stat info {};
    if (::fstatat(root.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? FolderRemoval::removed : FolderRemoval::failed;
    }
    if (!S_ISDIR(info.st_mode)) return FolderRemoval::notAFolder;
    const std::optional<struct statx> rootStatus = statusAt(root.get(), "");
    if (!rootStatus) return FolderRemoval::failed;
    TreeRemoval removal{.home = mountOf(*rootStatus)};
    if (removeTree(root.get(), name, 0, removal)) return FolderRemoval::removed;
    return removal.metOtherMount ? FolderRemoval::holdsOtherMount : FolderRemoval::failed;
}

std::variant<std::filesystem::path, FileFailureReason> makeOutputFolder(const std::filesystem::path& outputRoot,
                                                                        std::string_view namePrefix) {
    if (const std::error_code error = files::ensureOwnFolder(outputRoot)) {
        tellRootRefused(outputRoot, error);
        return outputFolderFailure(error);
    }
    tellRootRefused(outputRoot, std::nullopt);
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
    if (!isOutputFolderName(name.native())) return FolderRemoval::notAFolder;
    const OpenedOutputRoot opened = openOutputRootForRemoval(standardRoot);
    if (opened.missing) return FolderRemoval::removed;
    if (!opened.usable()) return FolderRemoval::rootRefused;
    return removeOutputFolderAt(opened.descriptor, name.native());
}

void removeOutputFolder(const std::filesystem::path& folder) {
    const std::filesystem::path standardFolder = standard(folder);
    removeOutputFolder(standardFolder.parent_path(), standardFolder);
}

void discardOutput(const OutputFile& output) { removeOutputFolder(output.location.parent_path()); }

}  // namespace vandrel
