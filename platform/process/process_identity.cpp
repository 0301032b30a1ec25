/*
 * Derives the names of a process from /proc through ProcessFacts. `of` gathers them: the program
 * name from the executable's path, then the desktop-file id from the starting environment. Either
 * may be missing without hindering the other, and nothing is kept between calls.
 */
#include "platform/process/process_identity.h"

#include "platform/process/process_facts.h"

#include <string_view>

namespace vandrel::ProcessIdentity {

std::optional<std::string> programName(pid_t pid) {
    std::optional<std::string> path = ProcessFacts::executable(pid);
    if (!path) return std::nullopt;
    constexpr std::string_view deleted = " (deleted)";
    std::string_view text = *path;
    // A program whose file was replaced while it runs keeps its name: "/usr/bin/edit (deleted)"
    // gives "edit".
    if (text.ends_with(deleted)) text.remove_suffix(deleted.size());
    std::string name = std::filesystem::path(text).filename().string();
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> desktopFileId(pid_t pid) {
    if (std::optional<std::string> flatpak = ProcessFacts::environmentValue(pid, "FLATPAK_ID")) return flatpak;
    std::optional<std::string> launched = ProcessFacts::environmentValue(pid, "GIO_LAUNCHED_DESKTOP_FILE");
    if (!launched) return std::nullopt;
    std::string id = desktopFileIdFromPath(*launched);
    // A file named just ".desktop" leaves nothing once the suffix is cut, and counts as no id.
    if (id.empty()) return std::nullopt;
    return id;
}

std::string desktopFileIdFromPath(const std::filesystem::path& desktopFile) {
    std::vector<std::string> parts;
    for (const std::filesystem::path& part : desktopFile.lexically_normal()) {
        // A later `applications` folder starts the id afresh, so the last one counts.
        // "/usr/share/applications/tools/edit.desktop" leaves {"", "tools", "edit.desktop"}, which
        // becomes "tools-edit".
        if (part == "applications") {
            parts.clear();
            parts.emplace_back();  // marks that an applications folder was seen
        } else if (!parts.empty() && part != "/") {
            parts.push_back(part.string());
        }
    }
    std::string id;
    if (parts.size() > 1) {
        for (std::size_t i = 1; i < parts.size(); ++i) id += (i > 1 ? "-" : "") + parts[i];
    } else {
        id = desktopFile.filename().string();
    }
    constexpr std::string_view suffix = ".desktop";
    if (id.ends_with(suffix)) id.resize(id.size() - suffix.size());
    return id;
}

std::vector<std::string> of(pid_t pid) {
    std::vector<std::string> identities;
    if (pid <= 0) return identities;
    if (std::optional<std::string> name = programName(pid)) identities.push_back(*name);
    if (std::optional<std::string> id = desktopFileId(pid)) identities.push_back(*id);
    return identities;
}

}  // namespace vandrel::ProcessIdentity
