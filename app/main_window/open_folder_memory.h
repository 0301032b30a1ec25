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

// The folders files were last added from: one for each kind of file (pictures, PDFs), which the
// panels of those kinds open in, and one of the panel for any file, which opens where it last
// added files. A picture added in one tool thus never sends the PDF tools' panel to a folder of
// pictures, nor the ZIP's panel away from where it was.
class OpenFolderMemory {
public:
    using Path = std::filesystem::path;
    using Kinds = std::optional<std::vector<std::string>>;

    explicit OpenFolderMemory(SettingsStore& store) : store_(store) {}

    // The folder a panel opens in: for a panel whose folder follows `kinds` (types as the file
    // panels port gives them), the newest of those kinds' folders that still is one; for the panel
    // for any file (none), its own. None when there is none.
    std::optional<Path> startFor(const Kinds& kinds) const;
    // Files were added through a panel of `kinds` (none: the panel for any file): for each kind
    // among them the folder of its first file, and the panel for any file's own, its first file's.
    void remember(const std::vector<Path>& files, const Kinds& kinds);

private:
    SettingsStore& store_;
};

}  // namespace vandrel
