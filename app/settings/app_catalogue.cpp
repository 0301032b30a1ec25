/*
 * Indexes desktop entries by id and answers lookups from that index. reindex() must run before
 * find() can return anything, and it rebuilds the map from nothing, so removed programs drop out.
 */
#include "app/settings/app_catalogue.h"

#include "platform/process/process_identity.h"

namespace vandrel {
namespace {

// Deep enough for any real menu layout; a folder loop stops here.
constexpr int maxDepth = 8;

}  // namespace

void AppCatalogue::reindex() {
    entries_.clear();
    std::vector<std::filesystem::path> roots = {folders_.dataHome};
    roots.insert(roots.end(), folders_.dataDirs.begin(), folders_.dataDirs.end());
    for (const auto& root : roots) {
        std::error_code error;
        // A missing applications folder sets the error, which skips the loop and moves on to the
        // next root.
        std::filesystem::recursive_directory_iterator it(root / "applications", error), end;
        for (; !error && it != end; it.increment(error)) {
            if (it.depth() >= maxDepth) it.disable_recursion_pending();
            const auto& path = it->path();
            // An error from is_regular_file does not end the walk, because increment() resets it
            // before the loop tests it again.
            if (path.extension() != ".desktop" || !it->is_regular_file(error)) continue;
            const std::string id = ProcessIdentity::desktopFileIdFromPath(path);
            // The data home is walked first, so its entry is kept and later files with the same id
            // are not even read.
            if (entries_.contains(id)) continue;
            if (auto entry = readAppEntry(path)) entries_.emplace(id, std::move(*entry));
        }
    }
}

std::optional<SettingsViewModel::AppEntry> AppCatalogue::find(const std::string& id) const {
    if (const auto it = entries_.find(id); it != entries_.end()) return it->second;
    return std::nullopt;
}

std::filesystem::path AppCatalogue::chooserFolder() const {
    std::error_code error;
    const auto home = folders_.dataHome / "applications";
    if (std::filesystem::is_directory(home, error)) return home;
    for (const auto& folder : folders_.dataDirs) {
        if (std::filesystem::is_directory(folder / "applications", error)) return folder / "applications";
    }
    // With no existing folder anywhere, the data home's path is returned although it does not
    // exist.
    return home;
}

}  // namespace vandrel
