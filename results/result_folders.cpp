#include "results/result_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <system_error>

#include "platform/log/log.h"

namespace vandrel {
namespace {

const log::Logger logger("renderer");

std::filesystem::path standard(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

bool removeResultFolder(const std::filesystem::path& root, const std::filesystem::path& folder) {
    const std::filesystem::path standardRoot = standard(root);
    const std::filesystem::path standardFolder = standard(folder);
    const std::filesystem::path name = standardFolder.filename();
    if (!standardRoot.is_absolute() || standardFolder.parent_path() != standardRoot || name.empty() ||
        name == "." || name == "..") {
        logger.error("refused to delete outside the ready folder: " + log::untrusted(folder.string(), 80));
        return false;
    }
    struct stat info {};
    if (::lstat(standardFolder.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) {
        logger.error("refused to delete what is not a result folder: " + log::untrusted(name.string(), 80));
        return false;
    }
    // remove_all never follows a symbolic link inside the folder; it removes the link itself.
    std::error_code error;
    std::filesystem::remove_all(standardFolder, error);
    return !error;
}

void removeResultFoldersOf(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files) {
    std::set<std::filesystem::path> removed;
    for (const std::filesystem::path& file : files) {
        const std::filesystem::path folder = standard(file).parent_path();
        if (removed.insert(folder).second) removeResultFolder(root, folder);
    }
}

}  // namespace vandrel
