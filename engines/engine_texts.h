#pragma once

// The sentences a failed file is reported with, one for each kind of failure, and what a page says
// while it checks again a file that changed. {name} is the file's name, {format} the output format
// in capitals.

#include <string_view>

namespace vandrel::engineTexts {

inline constexpr std::string_view unsupportedOutput = "Vandrel can't save {format} files yet.";
inline constexpr std::string_view tooLargeForFormat = "{name} is too large to save as {format}.";
inline constexpr std::string_view fileNotFound = "{name} couldn't be found.";
inline constexpr std::string_view unreadable = "{name} is damaged or isn't a file Vandrel can read.";
inline constexpr std::string_view encodeFailed = "Couldn't prepare {name}.";
inline constexpr std::string_view invalidRecipe =
    "{name} was left as it is, because the size asked for isn't possible.";
inline constexpr std::string_view verificationFailed = "Couldn't prepare {name}: the result didn't check out.";
inline constexpr std::string_view writeFailed = "Couldn't save {name}. The disk may be full.";
inline constexpr std::string_view passwordRequired = "{name} needs a password, so it was left as it is.";
inline constexpr std::string_view restricted = "{name} is protected by its owner, so its pages can't be changed.";
inline constexpr std::string_view pageOutOfRange = "{name} doesn't have the pages you chose.";
inline constexpr std::string_view changedSinceChecked =
    "\u201C{name}\u201D changed after Vandrel checked it, so nothing was made from it. Vandrel has checked it again: "
    "look at what it shows now.";
inline constexpr std::string_view tooManyOpenFiles =
    "{name} couldn't be opened, because too many files are open at once. The file itself is fine: try again with "
    "fewer files.";
// What a page says while it reads a file again that a render refused as changed since it was checked,
// until it shows the file as it is now. Short, for two lines beside a page's buttons.
inline constexpr std::string_view checkingChangedAgain = "\u201C{name}\u201D changed. Checking it again.";

}  // namespace vandrel::engineTexts
