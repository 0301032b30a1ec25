#include "app/state/upload_panel.h"

namespace vandrel {

bool panelShows(const std::optional<FileViewFilter>& filter, FileView view, const UploadPanel::Url& url) {
    if (!filter) return true;
    std::error_code error;
    if (std::filesystem::is_directory(url, error)) return true;
    // "photo." has the extension "." and ".jpg" none: either way nothing follows a dot.
    const std::string extension = url.extension().string();
    return filter->allows(extension.empty() ? extension : extension.substr(1), view);
}

}  // namespace vandrel
