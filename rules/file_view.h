#pragma once

// Which files an Open panel shows while the user picks files for an upload:
// those the destination accepts, those Vandrel can turn into something it
// accepts, or every file.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/enum_cases.h"
#include "core/upload_rules.h"
#include "platform/content_types/content_types.h"

namespace vandrel {

enum class FileView { accepted, fixable, all };

template <>
struct CaseList<FileView> {
    static constexpr std::array cases{FileView::accepted, FileView::fixable, FileView::all};
};

std::string_view rawValue(FileView view);  // "accepted", "fixable", "all"
std::string_view title(FileView view);     // "Files this site accepts", ...

struct FileViewFilter {
    UploadRules rules;

    // All three views when the rules name formats; none (no choice to offer)
    // when they accept any format.
    std::vector<FileView> views() const;

    // Whether a file with this extension (any case, without the dot) is shown
    // under the view. `types` says which unknown extensions name pictures.
    bool allows(std::string_view extension, FileView view, const ContentTypes& types = systemContentTypes()) const;

    friend bool operator==(const FileViewFilter&, const FileViewFilter&) = default;
};

}  // namespace vandrel

template <>
struct std::hash<vandrel::FileView> {
    std::size_t operator()(vandrel::FileView view) const {
        return std::hash<std::string_view>{}(vandrel::rawValue(view));
    }
};
