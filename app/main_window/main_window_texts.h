#pragma once

// The prompts of the panel a tool opens to choose its files.

#include <string_view>

#include "platform/texts/text_format.h"

namespace vandrel::mainWindowTexts {

inline constexpr std::string_view chooseImagesOrPDFs = VANDREL_TEXT("tools", "Choose images or PDFs");
inline constexpr std::string_view chooseFilesForZip = VANDREL_TEXT("tools", "Choose files to put in one ZIP");
inline constexpr std::string_view choosePictures = VANDREL_TEXT("tools", "Choose pictures");

}  // namespace vandrel::mainWindowTexts
