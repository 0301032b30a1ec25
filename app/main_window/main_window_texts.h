#pragma once

// The prompts of the panel a tool opens to choose its files.

#include <string_view>

namespace vandrel::mainWindowTexts {

inline constexpr std::string_view chooseImagesOrPDFs = "Choose images or PDFs";
inline constexpr std::string_view chooseFilesForZip = "Choose files to put in one ZIP";
inline constexpr std::string_view choosePictures = "Choose pictures";

}  // namespace vandrel::mainWindowTexts
