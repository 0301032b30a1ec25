/*
 * Reduces what stat says of a path to a stamp; both lookups build it through stampOf and differ
 * only in which files they accept.
 */
#include "platform/files/file_stamp.h"

namespace vandrel {

FileStamp stampOf(const struct stat& status) {
    return FileStamp{
        .device = static_cast<std::uint64_t>(status.st_dev),
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .size = static_cast<std::int64_t>(status.st_size),
        .modifiedSeconds = static_cast<std::int64_t>(status.st_mtim.tv_sec),
        .modifiedNanoseconds = static_cast<std::int64_t>(status.st_mtim.tv_nsec),
    };
}

std::optional<FileStamp> currentStamp(const std::filesystem::path& path) {
    struct stat status {};
    // Every failure gives the same empty result: a deleted file and one in an unsearchable folder
    // compare equal.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return stampOf(status);
}

std::optional<FileStamp> regularFileStamp(const std::filesystem::path& path) {
    struct stat status {};
    // stat follows links, so a link to a folder gives none too.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return stampOf(status);
}

}  // namespace vandrel
