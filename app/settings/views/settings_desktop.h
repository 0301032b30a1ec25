#pragma once

// What the settings ask of the desktop through Qt: the panel that chooses an app to skip, and
// showing a folder in the file manager.

#include <filesystem>
#include <optional>

namespace vandrel {

// The "Choose an app" panel, starting in `start`: one desktop entry, modal over the active window,
// as the Apps page asks. None when cancelled.
std::optional<std::filesystem::path> chooseDesktopEntry(const std::filesystem::path& start);

// Opens `folder` in the desktop's file manager.
void showFolder(const std::filesystem::path& folder);

}  // namespace vandrel
