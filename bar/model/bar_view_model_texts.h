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

// ---- A file the bar leaves as it is, by destination

inline constexpr std::string_view uploadedAsIs = "Uploaded as is";
inline constexpr std::string_view openSendsAsIs = readBlockedApp;
inline constexpr std::string_view cantChangeThisFile = "Vandrel can't change this file";

// ---- A destination that takes one file, with several chosen; {who} is the site or the app

inline constexpr std::string_view takesOneFilePickOne = "{who} takes one file. Pick one file.";
// {actions}: "Merge into PDF", "Make one ZIP", or both joined by eitherOf.
inline constexpr std::string_view takesOneFileSwitchOn = "{who} takes one file. Switch on {actions}, or pick one file.";
inline constexpr std::string_view zipNotMade = "The ZIP couldn't be made. {reason} Pick one file, or try again.";
inline constexpr std::string_view pdfNotMade = "The PDF couldn't be made. {reason} Pick one file, or try again.";
// The same on the card, where the result would be: its title, and the line under it.
inline constexpr std::string_view takesOneFile = "{who} takes one file";
inline constexpr std::string_view pickOneFile = "Pick one file.";
inline constexpr std::string_view switchOnOrPickOne = "Switch on {actions}, or pick one file.";
// The same beside a dialog that lets several files be chosen: it would take them, but Vandrel hands
// it one file (or the one merged file or ZIP it makes of them); {who} is the app.
inline constexpr std::string_view handsOneFilePickOne = "Vandrel can hand one file to {who}. Pick one file.";
inline constexpr std::string_view handsOneFileSwitchOn =
    "Vandrel can hand one file to {who}. Switch on {actions}, or pick one file.";
inline constexpr std::string_view handsOneFile = "Vandrel can hand one file to {who}";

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
// ---- What the bar says aloud, for a person who listens rather than looks

// A notice as it appears: its two lines, "{title}. {detail}", or without the stop when the title
// ends in one of its own ("Reading the selection…").
inline constexpr std::string_view spokenNotice = "{title}. {detail}";
inline constexpr std::string_view spokenNoticeAfterStop = "{title} {detail}";
// A chosen file another program starts writing.
inline constexpr std::string_view spokenBeingWritten = "{name} is being written. Vandrel checks it once it's written.";
inline constexpr std::string_view spokenSeveralBeingWritten =
    "{count} of the chosen files are being written. Vandrel checks them once they're written.";
// A check of files found changed on disk (or written) has ended: what the card shows now.
// "Checked again: beach.jpg, JPG · 1.1 MB · no location. Ready to use."
inline constexpr std::string_view spokenCheckedAgain = "Checked again: {title}, {meta}. {verdict}.";
inline constexpr std::string_view spokenCheckedAgainNoVerdict = "Checked again: {title}, {meta}.";
// The same where the card's line ends in a stop of its own ("… or pick one file.").
inline constexpr std::string_view spokenCheckedAgainAfterStop = "Checked again: {title}, {meta} {verdict}.";
inline constexpr std::string_view spokenCheckedAgainNoVerdictAfterStop = "Checked again: {title}, {meta}";

// What a failed render says when it names no failure of its own.
inline constexpr std::string_view originalStillUsable = "The original can still be used.";

// "Merge into PDF", "Merge into PDF or Make one ZIP": the titles as one list of
// choices; none gives "".
std::string eitherOf(const std::vector<std::string>& titles);

}  // namespace vandrel::barTexts
