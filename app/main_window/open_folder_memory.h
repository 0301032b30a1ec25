#pragma once

// Where the open panel starts: the folder files of the kinds it lists were last added from, kept in
// the settings so that it outlives the run.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings/settings_store.h"

namespace vandrel {

// The folder stored under `key` while it still is one; none when none is stored or it has gone.
std::optional<std::filesystem::path> storedFolder(const SettingsStore& store, std::string_view key);

// The folders files were last added from, one for any file and one for each kind of file a panel
// lists (pictures, PDFs), so that a panel for pictures does not open where only PDFs were picked.
class OpenFolderMemory {
public:
    using Path = std::filesystem::path;

    explicit OpenFolderMemory(SettingsStore& store) : store_(store) {}

    // The folder a panel listing `types` (as the file panels port gives them; none for any file)
    // opens in: the newest of its kinds' folders that still is one; none when there is none.
    std::optional<Path> startFor(const std::optional<std::vector<std::string>>& types) const;
    // Files were added: the folder of the first one, and for each kind among them the folder of its
    // first file.
    void remember(const std::vector<Path>& files);

private:
    SettingsStore& store_;
};

}  // namespace vandrel
