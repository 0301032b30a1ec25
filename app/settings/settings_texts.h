#pragma once

// The sentences the settings model gives its pages: the version line, the
// notices that answer adding a skipped app, what is announced or shown when
// something could not be done, and the parts of a preset's one-line summary.

#include <string_view>

namespace vandrel::settingsTexts {

// "Version 1.2 (34)"
inline constexpr std::string_view version = "Version {version} ({build})";
inline constexpr std::string_view diagnosticsCopied = "Diagnostics copied";
inline constexpr std::string_view noticesUnreadable = "The open-source notices couldn't be loaded.";
inline constexpr std::string_view unknownApp = "Vandrel couldn't tell which app that is.";
inline constexpr std::string_view alreadySkipped = "Vandrel already skips that app.";
inline constexpr std::string_view alreadyListed = "That app is already on the list.";
// Said once an app is taken off the apps to leave alone: "Example Wallet removed".
inline constexpr std::string_view appRemoved = "{name} removed";

// ---- A preset's summary: "JPG · 3.5 × 4.5 cm · under 50 KB · no location"

inline constexpr std::string_view summaryNext = "{list} \u00B7 {item}";
inline constexpr std::string_view noChanges = "No changes";
inline constexpr std::string_view exactPixels = "{width} \u00D7 {height} px";
inline constexpr std::string_view withinPixels = "within {width} \u00D7 {height} px";
inline constexpr std::string_view longestSidePixels = "longest side {pixels} px";
inline constexpr std::string_view centimeters = "{width} \u00D7 {height} cm";
inline constexpr std::string_view inches = "{width} \u00D7 {height} in";
inline constexpr std::string_view under = "under {size}";
inline constexpr std::string_view sizeRange = "{lower} to {upper}";
inline constexpr std::string_view noLocation = "no location";
inline constexpr std::string_view noMetadata = "no metadata";
inline constexpr std::string_view safeFilename = "safe filename";
inline constexpr std::string_view cleanUpNext = "{list}, {item}";

}  // namespace vandrel::settingsTexts
