#pragma once

// The applications the desktop lists, read from their desktop entries.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// The folders the XDG base-directory rules name, most important first.
struct XdgFolders {
    std::filesystem::path dataHome{};
    std::vector<std::filesystem::path> dataDirs{};
    std::filesystem::path configHome{};
    std::vector<std::filesystem::path> configDirs{};
    std::vector<std::string> currentDesktops{};  // $XDG_CURRENT_DESKTOP, lower-case

    // From the environment, with the XDG base-directory defaults.
    static XdgFolders fromEnvironment();
};

// Installed applications as desktop entries name them.
class DesktopApplications {
public:
    explicit DesktopApplications(XdgFolders folders) : folders_(std::move(folders)) {}

    // The entry of an installed application: the first file of that id in the
    // "applications" folders (data home first), unless that entry is hidden or its
    // TryExec names no executable program.
    std::optional<std::filesystem::path> find(std::string_view desktopFileId) const;

    // The desktop-file id of the first installed default application for a MIME
    // type, reading [Default Applications] of every mimeapps.list in XDG order.
    std::optional<std::string> defaultApplication(std::string_view mimeType) const;

    // The command that opens `urls` with the entry: its Exec with the field codes
    // filled in and the program found on PATH. Absent when the entry is unreadable
    // or its program cannot be found.
    static std::optional<std::vector<std::string>> commandFor(const std::filesystem::path& entry,
                                                              const std::vector<std::string>& urls);

private:
    XdgFolders folders_;
};

}  // namespace vandrel
