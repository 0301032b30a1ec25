#pragma once

// The main window's models ask for files and places through this port rather than through Qt's
// dialogs, so that they stay free of Qt and tests can answer the panels themselves.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// The file panels the main window's models ask for files and places. The
// application passes the Qt panels; tests answer them themselves. Every panel
// answers later through its callback, exactly once (empty or none when the
// user cancelled).
struct FilePanelsPort {
    using Path = std::filesystem::path;
    using FilesAnswer = std::function<void(std::vector<Path>)>;
    using PlaceAnswer = std::function<void(std::optional<Path>)>;
    // The name to propose in the folder the panel opens in, which only the panel knows.
    using NameIn = std::function<std::string(const Path& folder)>;

    // MIME types the panel lists ("image/*", "application/pdf"; none for any file), and the kinds
    // of file among them whose folder it opens in: where files of those kinds were last added from.
    // A panel for any file keeps a folder of its own.
    std::function<void(std::optional<std::vector<std::string>> types, std::vector<std::string> folderKinds,
                       std::string message, FilesAnswer)>
        chooseFiles;
    // A folder to save several results into. `start` is the originals' folder; the panel opens
    // there unless it remembers a folder saved to.
    std::function<void(std::optional<Path> start, PlaceAnswer)> chooseSaveFolder;
    // A file to save one result as, opening as the folder panel does, with the name `suggestedName`
    // gives for that folder; the panel confirms replacing an existing file.
    std::function<void(std::optional<Path> start, NameIn suggestedName, PlaceAnswer)> chooseSaveLocation;
};

inline constexpr std::string_view imageTypes = "image/*";
inline constexpr std::string_view pdfType = "application/pdf";

}  // namespace vandrel
