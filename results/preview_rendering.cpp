#include "results/preview_rendering.h"

#include <sys/stat.h>

namespace vandrel {

bool PreviewRendering::hasLost(const std::vector<OutputFile>& outputs) const {
    for (const OutputFile& output : outputs) {
        struct stat status {};
        if (::lstat(output.location.c_str(), &status) != 0) return true;
    }
    return false;
}

std::unique_ptr<FileWatch> PreviewRendering::watch(const std::vector<std::filesystem::path>&, Executor&,
                                                   FolderWatcher::OnChange, FolderWatcher::OnWriting) const {
    return nullptr;
}

}  // namespace vandrel
