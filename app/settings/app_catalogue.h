#pragma once

// The installed programs the Apps settings page lists, read from their desktop entries where the
// desktop itself finds them.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/settings/settings_view_model.h"
#include "platform/desktop_entry/desktop_applications.h"

namespace vandrel {

// The installed apps' desktop entries by desktop-file id, for the Apps page's rows.
// Built by reindex (when the page appears); the data home wins over the system's
// folders, as it does when an app is started.
class AppCatalogue {
public:
    explicit AppCatalogue(XdgFolders folders) : folders_(std::move(folders)) {}

    void reindex();
    std::optional<SettingsViewModel::AppEntry> find(const std::string& id) const;

    // Where the "Choose an app" panel starts: the data home's applications folder,
    // else the first existing one of the system's data folders.
    std::filesystem::path chooserFolder() const;

private:
    XdgFolders folders_;
    std::map<std::string, SettingsViewModel::AppEntry> entries_;
};

}  // namespace vandrel
