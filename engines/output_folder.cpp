#include "engines/output_folder.h"

#include "platform/paths/paths.h"
#include "platform/uuid/uuid.h"

#include <sys/stat.h>

#include <system_error>

namespace vandrel {

std::optional<std::filesystem::path> makeOutputFolder(const std::filesystem::path& outputRoot) {
    if (paths::ensurePrivateFolder(outputRoot)) {
        return std::nullopt;
    }
    const std::filesystem::path folder = outputRoot / makeUUID();
    if (::mkdir(folder.c_str(), 0700) != 0) {
        return std::nullopt;
    }
    return folder;
}

void removeOutputFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void discardOutput(const OutputFile& output) {
    removeOutputFolder(output.location.parent_path());
}

}  // namespace vandrel
