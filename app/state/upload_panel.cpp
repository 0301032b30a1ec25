/*
 * Decides which entries an Open panel offers under the bar's file filter.
 */
#include "app/state/upload_panel.h"

#include "core/file_name.h"

namespace vandrel {

bool panelShows(const std::optional<FileViewFilter>& filter, FileView view, const UploadPanel::Url& url) {
    if (!filter) return true;
    std::error_code error;
    // The error_code overload doesn't throw; an unreadable entry is judged by extension.
    if (std::filesystem::is_directory(url, error)) return true;
    return filter->allows(pathExtension(url.filename().string()), view);
}

}  // namespace vandrel
