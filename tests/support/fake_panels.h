/*
 * Stands in for the file panels by turning calls through a FilePanelsPort into stored requests. A
 * test hands port() to the code it tests, lets that code ask for files or a place, then reads the
 * request and runs its stored callback when it chooses. Requests wait in one list per kind of
 * panel, in the order they came.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window/file_panels_port.h"

namespace vandrel::testing {

// File panels that a test answers: each request is recorded with its callback,
// and `answer…` calls the oldest waiting one.
class FakePanels {
public:
    using Path = std::filesystem::path;

    struct FilesRequest {
        std::optional<std::vector<std::string>> types;
        std::vector<std::string> folderKinds;
        std::string message;
        FilePanelsPort::FilesAnswer answer;
    };
    struct FolderRequest {
        std::optional<Path> start;
        FilePanelsPort::PlaceAnswer answer;
    };
    // `suggestedName` is the name proposed in `start`, where the panel opens
    // when it remembers no folder.
    struct LocationRequest {
        std::optional<Path> start;
        std::string suggestedName;
        FilePanelsPort::PlaceAnswer answer;
    };

    std::vector<FilesRequest> files;
    std::vector<FolderRequest> folders;
    std::vector<LocationRequest> locations;

    // The port's functions hold `this`, so the FakePanels must outlive the port and stay where it
    // is.
    FilePanelsPort port() {
        return FilePanelsPort{
            .chooseFiles =
                [this](std::optional<std::vector<std::string>> types, std::vector<std::string> folderKinds,
                       std::string message, FilePanelsPort::FilesAnswer answer) {
                    files.push_back({std::move(types), std::move(folderKinds), std::move(message), std::move(answer)});
                },
            .chooseSaveFolder =
                [this](std::optional<Path> start, FilePanelsPort::PlaceAnswer answer) {
                    folders.push_back({std::move(start), std::move(answer)});
                },
            .chooseSaveLocation =
                [this](std::optional<Path> start, FilePanelsPort::NameIn name, FilePanelsPort::PlaceAnswer answer) {
                    // The name is worked out at once, with an empty path when no start was given,
                    // so the request keeps a plain string.
                    std::string suggested = name(start.value_or(Path()));
                    locations.push_back({std::move(start), std::move(suggested), std::move(answer)});
                },
        };
    }

    // Counts what the three lists hold now, whichever kind of panel was asked for.
    std::size_t total() const { return files.size() + folders.size() + locations.size(); }
};

}  // namespace vandrel::testing
