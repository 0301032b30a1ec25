/*
 * Turns the outcome of removeOutputFolder into a yes or no, and gives each kind of refusal its own
 * log line. A list of files is first reduced to the distinct folders holding them, and each of
 * those takes the same path as a single folder.
 */
#include "results/result_folders.h"

#include <set>

#include "engines/output_folder.h"
#include "platform/log/log.h"

namespace vandrel {
namespace {

const log::Logger logger("renderer");

// Works on the text alone, so symbolic links are not resolved. Normalising keeps a trailing slash,
// which leaves the last component empty: "/r/a/" becomes "/r/a" here, while "/" stays as it is.
std::filesystem::path standard(const std::filesystem::path& path) {
    std::filesystem::path normal = path.lexically_normal();
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
        normal = normal.parent_path();
    }
    return normal;
}

}  // namespace

bool removeResultFolder(const std::filesystem::path& root, const std::filesystem::path& folder) {
    switch (removeOutputFolder(root, folder)) {
        case FolderRemoval::removed: return true;
        case FolderRemoval::outsideRoot:
            logger.error("refused to delete outside the ready folder: " + log::untrusted(folder.string(), 80));
            return false;
        case FolderRemoval::notAFolder:
            logger.error("refused to delete what is not a result folder: " +
                         log::untrusted(standard(folder).filename().string(), 80));
            return false;
        case FolderRemoval::rootRefused: {
            // The outcome carries no reason, so the root is opened again to get one. An empty
            // refusal means the root passes by now.
            const OpenedOutputRoot opened = openOutputRootForRemoval(standard(root));
            logger.error("refused to delete in the ready folder, " +
                         (opened.refusal.empty() ? std::string("it changed while in use") : opened.refusal));
            return false;
        }
        case FolderRemoval::holdsOtherMount:
            logger.error("result folder left in place, another file system is mounted in it: " +
                         log::untrusted(standard(folder).filename().string(), 80));
            return false;
        case FolderRemoval::failed: return false;
    }
    return false;
}

void removeResultFoldersOf(const std::filesystem::path& root, const std::vector<std::filesystem::path>& files) {
    std::set<std::filesystem::path> removed;
    for (const std::filesystem::path& file : files) {
        const std::filesystem::path folder = standard(file).parent_path();
        // A folder already seen is skipped: "/r/a/1.png" and "/r/a/2.png" lead to one removal.
        if (removed.insert(folder).second) removeResultFolder(root, folder);
    }
}

}  // namespace vandrel
