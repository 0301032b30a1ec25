#include "app/main_window/open_folder_memory.h"

#include <algorithm>
#include <string_view>
#include <system_error>

#include "app/main_window/file_panels_port.h"
#include "core/file_format.h"
#include "core/file_name.h"

namespace vandrel {
namespace {

// The folder any file was last added from. Written before kinds were told apart, and still read
// where nothing of a kind, or of the panel for any file, was remembered since.
constexpr std::string_view anyFileKey = "lastOpenFolder";
// One entry per kind, newest first, each "<type> <folder>" with a type of the port's, or with
// anyFilePanel for the panel for any file.
constexpr std::string_view kindsKey = "lastOpenFolderOfEachKind";
constexpr std::string_view anyFilePanel = "*";

struct KindFolder {
    std::string type;
    OpenFolderMemory::Path folder;
};

std::optional<std::string> kindOf(const OpenFolderMemory::Path& file) {
    const std::string name = file.filename().string();
    const std::optional<FileFormat> format = formatForExtension(lowercasedASCII(pathExtension(name)));
    if (!format) return std::nullopt;
    if (isImage(*format)) return std::string(imageTypes);
    if (*format == FileFormat::pdf) return std::string(pdfType);
    return std::nullopt;
}

std::vector<KindFolder> decoded(const std::vector<std::string>& entries) {
    std::vector<KindFolder> kinds;
    for (const std::string& entry : entries) {
        const std::size_t space = entry.find(' ');
        if (space != std::string::npos) kinds.push_back({entry.substr(0, space), entry.substr(space + 1)});
    }
    return kinds;
}

std::vector<std::string> encoded(const std::vector<KindFolder>& kinds) {
    std::vector<std::string> entries;
    for (const KindFolder& kind : kinds) entries.push_back(kind.type + ' ' + kind.folder.string());
    return entries;
}

bool isFolder(const OpenFolderMemory::Path& folder) {
    std::error_code error;
    return folder.is_absolute() && std::filesystem::is_directory(folder, error);
}

}  // namespace

std::optional<std::filesystem::path> storedFolder(const SettingsStore& store, std::string_view key) {
    const std::optional<SettingsData> stored = store.data(key);
    if (!stored || stored->bytes.empty() || !isFolder(stored->bytes)) return std::nullopt;
    return std::filesystem::path(stored->bytes);
}

std::optional<OpenFolderMemory::Path> OpenFolderMemory::startFor(const Kinds& kinds) const {
    const std::optional<std::vector<std::string>> entries = store_.stringArray(kindsKey);
    if (!entries) return storedFolder(store_, anyFileKey);
    const std::vector<std::string> wanted = kinds.value_or(std::vector<std::string>{std::string(anyFilePanel)});
    bool known = false;
    for (const KindFolder& kind : decoded(*entries)) {
        if (std::find(wanted.begin(), wanted.end(), kind.type) == wanted.end()) continue;
        known = true;
        if (isFolder(kind.folder)) return kind.folder;
    }
    // The panel for any file went where the last files came from, whatever they were, before it
    // kept a folder of its own.
    if (!kinds && !known) return storedFolder(store_, anyFileKey);
    return std::nullopt;
}

void OpenFolderMemory::remember(const std::vector<Path>& files, const Kinds& kinds) {
    if (files.empty()) return;
    std::vector<KindFolder> remembered;
    auto has = [&remembered](const std::string& type) {
        return std::any_of(remembered.begin(), remembered.end(),
                           [&](const KindFolder& kind) { return kind.type == type; });
    };
    if (!kinds) remembered.push_back({std::string(anyFilePanel), files.front().parent_path()});
    for (const Path& file : files) {
        const std::optional<std::string> type = kindOf(file);
        if (type && !has(*type)) remembered.push_back({*type, file.parent_path()});
    }
    if (remembered.empty()) return;
    for (KindFolder& older : decoded(store_.stringArray(kindsKey).value_or(std::vector<std::string>()))) {
        if (!has(older.type)) remembered.push_back(std::move(older));
    }
    store_.set(std::string(kindsKey), encoded(remembered));
}

}  // namespace vandrel
