#pragma once

// The descriptions a damaged presets or tool settings file is reported with,
// where a stored name matches none that is known: "Unknown format jpg".

#include <string>
#include <string_view>

#include "platform/texts/text_format.h"

namespace vandrel::presetTexts {

inline constexpr std::string_view unknownFormat = VANDREL_TEXT("presets", "Unknown format {name}");
inline constexpr std::string_view unknownResize = VANDREL_TEXT("presets", "Unknown resize {name}");
inline constexpr std::string_view unknownUnit = VANDREL_TEXT("presets", "Unknown unit {name}");
inline constexpr std::string_view unknownFit = VANDREL_TEXT("presets", "Unknown fit {name}");
inline constexpr std::string_view unknownCleanUp = VANDREL_TEXT("presets", "Unknown clean-up {name}");
inline constexpr std::string_view unknownCompression = VANDREL_TEXT("presets", "Unknown compression {name}");
inline constexpr std::string_view unknownValue = VANDREL_TEXT("presets", "Unknown value {name}");

// One of the patterns above with the stored name filled in.
inline std::string unknownName(std::string_view pattern, std::string_view name) {
    return texts::format(pattern, {{"name", name}});
}

}  // namespace vandrel::presetTexts
