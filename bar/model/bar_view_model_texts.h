#pragma once

// Lists the bar words the same way in every sentence that names several
// choices.

#include <string>
#include <string_view>
#include <vector>

namespace vandrel::barTexts {

// ---- When the system keeps a file from Vandrel; {system} is the system's name

inline constexpr std::string_view readBlockedTitle = "{system} didn't let Vandrel read this folder";
inline constexpr std::string_view readBlockedWebsite = "Upload sends the file as it is.";
inline constexpr std::string_view readBlockedApp = "The dialog's Open sends the file as it is.";
inline constexpr std::string_view readBlockedWorkbench = "Allow it in Settings to fix this file.";
inline constexpr std::string_view allowInSettings = "Allow in Settings";
inline constexpr std::string_view waitingForPermission = "Waiting for {system} permission\u2026";
inline constexpr std::string_view chooseAllow = "Choose Allow when {system} asks, so Vandrel can show the fix.";

// ---- The help, by destination

inline constexpr std::string_view helpWebsite =
    "Vandrel checks it against the site's rules. Nothing changes until you upload.";
inline constexpr std::string_view helpApp =
    "To use the fixed file, press the button here. The dialog's Open sends the original.";
inline constexpr std::string_view helpWorkbench = "Vandrel shows the result first. Nothing changes until you save.";

// ---- A file's facts and failures

// A file that can't be read at all; {reason} is why ("it's no longer there").
inline constexpr std::string_view cantBeRead = "Can't be read: {reason}";
inline constexpr std::string_view cantReadThisFile = "Vandrel can't read this file";
// Another program is writing a chosen file: the verdict, the file's line, and the result's face.
inline constexpr std::string_view beingWritten = "Being written";
inline constexpr std::string_view beingWrittenMeta = "Being written\u2026";
inline constexpr std::string_view waitingForFile = "Waiting\u2026";
inline constexpr std::string_view checkedOnceWritten = "Vandrel checks it once it's written";

inline constexpr std::string_view onePage = "{count} page";
inline constexpr std::string_view pages = "{count} pages";
// "1200×800"
inline constexpr std::string_view pixelSize = "{width}\u00D7{height}";
// What a failed render says when it names no failure of its own.
inline constexpr std::string_view originalStillUsable = "The original can still be used.";

// "Merge into PDF", "Merge into PDF or Make one ZIP": the titles as one list of
// choices; none gives "".
std::string eitherOf(const std::vector<std::string>& titles);

}  // namespace vandrel::barTexts
