#pragma once

// The texts of the presets: the built-in presets' names, what a failed save
// says, how a second preset of a name is named, and the descriptions a damaged
// presets or tool settings file is reported with, where a stored name matches
// none that is known: "Unknown format jpg".

#include <string>
#include <string_view>

#include "platform/texts/text_format.h"

namespace vandrel::presetTexts {

// ---- The built-in presets

inline constexpr std::string_view idPhotoCentimeters = "ID photo, 3.5 \u00d7 4.5 cm, under 50 KB";
inline constexpr std::string_view idPhotoInches = "ID photo, 2 \u00d7 2 in";
inline constexpr std::string_view photoUnder100KB = "Photo under 100 KB";
inline constexpr std::string_view webPhoto = "Web photo, 1600 px";
inline constexpr std::string_view documentAsPDF = "Document as PDF, under 2 MB";

// ---- Naming a preset

// The name of a preset saved without one.
inline constexpr std::string_view unnamed = "Preset";
// "Web photo 2": a name already taken, with the first number that makes it new.
inline constexpr std::string_view numberedName = "{name} {number}";

// ---- What a failed save says, by its cause

inline constexpr std::string_view saveFailure = "Couldn't save your presets. Check that your disk has room.";
inline constexpr std::string_view unreadableFailure =
    "Couldn't save your presets. Vandrel can't read the presets file, so it won't write over it.";
inline constexpr std::string_view inTheWayFailure =
    "Couldn't save your presets. Something else is where the presets file belongs.";
inline constexpr std::string_view forbiddenFailure =
    "Couldn't save your presets. Vandrel isn't allowed to write the presets file.";

// ---- A damaged file

inline constexpr std::string_view unknownFormat = "Unknown format {name}";
inline constexpr std::string_view unknownResize = "Unknown resize {name}";
inline constexpr std::string_view unknownUnit = "Unknown unit {name}";
inline constexpr std::string_view unknownFit = "Unknown fit {name}";
inline constexpr std::string_view unknownCleanUp = "Unknown clean-up {name}";
inline constexpr std::string_view unknownCompression = "Unknown compression {name}";
inline constexpr std::string_view unknownValue = "Unknown value {name}";

// One of the patterns above with the stored name filled in.
inline std::string unknownName(std::string_view pattern, std::string_view name) {
    return texts::format(pattern, {{"name", name}});
}

}  // namespace vandrel::presetTexts
