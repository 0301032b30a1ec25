/*
 * Clears a link of this user's out of the way before the private folder is made, so that the
 * making never goes through it.
 */
#include "platform/files/own_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/move_aside.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

namespace vandrel::files {
namespace {

const log::Logger logger("files");

}  // namespace

std::error_code ensureOwnFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // Another user's link is left for ensurePrivateFolder to refuse.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid == ::geteuid()) {
        const MovedAside moved = moveAside(folder, ".link");
        // Going on with the link still in place would hand ensurePrivateFolder the very path it
        // must not be given.
        if (moved.error) return moved.error;
        logger.notice("a link stood where our folder goes; set aside as " + log::untrusted(moved.to.string(), 200));
    }
    return paths::ensurePrivateFolder(folder);
}

}  // namespace vandrel::files
