#include "results/preview_rendering.h"

#include <sys/stat.h>

#include "platform/files/file_stamp.h"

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

Task<std::unique_ptr<FileWatch>> PreviewRendering::watchAway(std::vector<std::filesystem::path> files,
                                                             Executor& executor, FolderWatcher::OnChange onChange,
                                                             FolderWatcher::OnWriting onWriting) const {
    co_return watch(files, executor, std::move(onChange), std::move(onWriting));
}

Task<std::vector<std::filesystem::path>> PreviewRendering::changedSince(KnownVersions known) const {
    co_return changedNow(known);
}

std::vector<std::filesystem::path> changedNow(const PreviewRendering::KnownVersions& known) {
    std::vector<std::filesystem::path> changed;
    for (const auto& [file, version] : known) {
        if (regularFileStamp(file) != version) changed.push_back(file);
    }
    return changed;
}

}  // namespace vandrel
