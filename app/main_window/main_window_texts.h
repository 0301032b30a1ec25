#pragma once

// The prompts of the panel a tool opens to choose its files, and what Fix files says of what it
// was given and left out.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts/text_format.h"

namespace vandrel::mainWindowTexts {

inline constexpr std::string_view chooseImagesOrPDFs = "Choose images or PDFs";
inline constexpr std::string_view chooseFilesForZip = "Choose files to put in one ZIP";
inline constexpr std::string_view choosePictures = "Choose pictures";

inline constexpr std::string_view folderLeftOutMessage =
    "\u201C{name}\u201D is a folder, not a file Vandrel can fix. Add the files inside it.";
inline constexpr std::string_view foldersLeftOutMessage =
    "Those {count} folders aren't files Vandrel can fix. Add the files inside them.";

// What Fix files says of the folders it was given and left out (at least one).
inline std::string foldersLeftOut(const std::vector<std::filesystem::path>& folders) {
    if (folders.size() > 1) return texts::format(foldersLeftOutMessage, {{"count", std::to_string(folders.size())}});
    // "/a/x.jpg/" is named as "x.jpg".
    const std::filesystem::path& folder = folders.front();
    const std::filesystem::path named = folder.has_filename() ? folder : folder.parent_path();
    return texts::format(folderLeftOutMessage, {{"name", named.filename().string()}});
}

}  // namespace vandrel::mainWindowTexts
