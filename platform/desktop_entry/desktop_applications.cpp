/*
 * Finds installed applications through their desktop entries and builds the command that opens
 * URLs with one. The environment is turned into ordered folder lists first, and every search walks
 * those lists from most to least important. defaultApplication() collects candidate ids from the
 * mimeapps lists and accepts one when find() confirms it is installed. commandFor() then works
 * from an entry's path, independently of the folders.
 */
#include "platform/desktop_entry/desktop_applications.h"

#include <cctype>
#include <cstdlib>

#include "platform/desktop_entry/desktop_entry.h"
#include "platform/paths/paths.h"
#include "platform/process/launch.h"

namespace vandrel {
namespace {

constexpr std::string_view entryGroup = DesktopFile::entryGroup;

std::vector<std::filesystem::path> absoluteFolders(const char* variable, std::string_view fallback) {
    const char* value = std::getenv(variable);
    // The fallback applies when the variable is unset or empty. A value holding nothing but
    // relative folders gives an empty list instead.
    std::string_view text = value != nullptr && *value != '\0' ? value : fallback;
    std::vector<std::filesystem::path> folders;
    while (!text.empty()) {
        const auto colon = text.find(':');
        const std::string_view folder = text.substr(0, colon);
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        // Relative and empty parts are dropped: "/a:b::/c" gives /a and /c.
        if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    }
    return folders;
}

// Names keep their order, which later decides which desktop's list is read first: "ubuntu:GNOME"
// gives "ubuntu", then "gnome".
std::vector<std::string> desktopNames(const char* value) {
    std::vector<std::string> names;
    std::string_view text = value != nullptr ? value : "";
    while (!text.empty()) {
        const auto colon = text.find(':');
        std::string name(text.substr(0, colon));
        text = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
        // tolower is undefined for negative values, so the character goes through unsigned char
        // first.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

XdgFolders XdgFolders::fromEnvironment() {
    return XdgFolders{
        .dataHome = paths::dataFolder(),
        .dataDirs = absoluteFolders("XDG_DATA_DIRS", "/usr/local/share/:/usr/share/"),
        .configHome = paths::configFolder(),
        .configDirs = absoluteFolders("XDG_CONFIG_DIRS", "/etc/xdg"),
        .currentDesktops = desktopNames(std::getenv("XDG_CURRENT_DESKTOP")),
    };
}

std::optional<std::filesystem::path> DesktopApplications::find(std::string_view desktopFileId) const {
    // The id must be a plain file name. With a leading slash, the path join below would discard
    // the folder altogether.
    if (desktopFileId.empty() || desktopFileId.find('/') != std::string_view::npos) return std::nullopt;
    std::vector<std::filesystem::path> folders = {folders_.dataHome};
    folders.insert(folders.end(), folders_.dataDirs.begin(), folders_.dataDirs.end());
    for (const std::filesystem::path& folder : folders) {
        const std::filesystem::path path = folder / "applications" / desktopFileId;
        std::error_code error;
        // The overload with an error code does not throw, so a folder that cannot be examined is
        // passed over like one without the file.
        if (!std::filesystem::exists(path, error)) continue;
        // The first entry found decides, also when it hides the application.
        const std::optional<DesktopFile> entry = DesktopFile::read(path);
        // An entry that cannot be read also ends the search, so a less important folder's file of
        // the same id does not take its place.
        if (!entry || entry->boolean(entryGroup, "Hidden") == true) return std::nullopt;
        if (std::optional<std::string> tryExec = entry->string(entryGroup, "TryExec")) {
            if (process::findProgram(*tryExec).empty()) return std::nullopt;
        }
        return path;
    }
    return std::nullopt;
}

std::optional<std::string> DesktopApplications::defaultApplication(std::string_view mimeType) const {
    std::vector<std::filesystem::path> lists;
    const auto addFolder = [&](const std::filesystem::path& folder) {
        // Within one folder the desktop-specific lists go first: for "gnome",
        // /etc/xdg/gnome-mimeapps.list is read before /etc/xdg/mimeapps.list.
        for (const std::string& desktop : folders_.currentDesktops)
            lists.push_back(folder / (desktop + "-mimeapps.list"));
        lists.push_back(folder / "mimeapps.list");
    };
    // Configuration folders come before data folders, so a choice made in configuration outranks
    // one in the applications folders.
    addFolder(folders_.configHome);
    for (const auto& folder : folders_.configDirs) addFolder(folder);
    addFolder(folders_.dataHome / "applications");
    for (const auto& folder : folders_.dataDirs) addFolder(folder / "applications");

    for (const std::filesystem::path& list : lists) {
        const std::optional<DesktopFile> file = DesktopFile::read(list);
        if (!file) continue;
        for (const std::string& id : file->list("Default Applications", mimeType)) {
            // An id that is not installed is skipped, and the search goes on with the next id and
            // then with the next list.
            if (find(id)) return id;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> DesktopApplications::commandFor(const std::filesystem::path& entry,
                                                                        const std::vector<std::string>& urls) {
    const std::optional<DesktopFile> file = DesktopFile::read(entry);
    if (!file) return std::nullopt;
    const std::optional<std::string> exec = file->string(entryGroup, "Exec");
    // A missing Exec and one that cannot be split both end as an absent result.
    const auto arguments = exec ? splitExec(*exec) : std::nullopt;
    if (!arguments) return std::nullopt;
    std::vector<std::string> command = expandFieldCodes(*arguments, urls);
    // This check must precede front(), which is undefined on an empty vector.
    if (command.empty()) return std::nullopt;
    const std::filesystem::path program = process::findProgram(command.front());
    if (program.empty()) return std::nullopt;
    // The program's name gives way to the path that was found, so the returned command names the
    // file that was checked.
    command.front() = program.string();
    return command;
}

}  // namespace vandrel
