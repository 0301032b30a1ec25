#pragma once

// The sentences of the rules: why each suggestion is offered, the tags that
// show a destination's rules, the words a broken rule is named by and the
// titles of an Open dialog's file views. Placeholders in braces are filled by
// texts::format.

#include <string_view>

namespace vandrel::ruleTexts {

// ---- Who the suggestions speak of, when the destination gives no name

inline constexpr std::string_view thisSite = "This site";
inline constexpr std::string_view thisApp = "This app";
inline constexpr std::string_view thisDestination = "This destination";

// ---- Why a suggestion is offered; {who} is the site or app

inline constexpr std::string_view zipForOneFile = "{who} takes one file, so these can go into one ZIP";
// An app whose dialog lets several files be chosen: it is still handed one, by Vandrel.
inline constexpr std::string_view zipForApp = "Vandrel can hand one file to {who}, so these can go into one ZIP";
inline constexpr std::string_view zipBundles = "Bundles these into one ZIP file";
inline constexpr std::string_view zipForType = "{who} doesn't take this type of file, but takes ZIP";
inline constexpr std::string_view mergeForApp = "Vandrel can hand one file to {who}, so these can go into one PDF";
inline constexpr std::string_view mergeForOneFile = "{who} takes one file, so these go into one PDF";
// "example.com takes JPG, PNG and PDF"
inline constexpr std::string_view convertForFormats = "{who} takes {formats}";
// The last of at most four format names when there are more: "JPG, PNG, WebP and 4 more".
inline constexpr std::string_view moreFormats = "{count} more";
// "example.com needs 600×600 pixels"
inline constexpr std::string_view resizeToExactPixels = "{who} needs {size} pixels";
// "example.com needs 3.5×4.5 cm"
inline constexpr std::string_view resizeToPrintedSize = "{who} needs {size}";
inline constexpr std::string_view resizeWithinPixels = "{who} takes pictures up to {size} pixels";
// What a size rule wants, as {wanted} in the sentences below: "files up to 2 MB".
inline constexpr std::string_view filesOfAtLeast = "files of at least {size}";
inline constexpr std::string_view filesOfRange = "files of {range}";
inline constexpr std::string_view filesUpTo = "files up to {size}";
inline constexpr std::string_view fitFileTooLarge = "This file is {size}, and {who} takes {wanted}";
inline constexpr std::string_view fitFilesTooLarge = "{who} takes {wanted}";
inline constexpr std::string_view fitFilesTooSmall = "{who} needs {wanted}";
inline constexpr std::string_view fitMergedPDF = "A merged PDF can come out larger, and {who} takes {wanted}";
inline constexpr std::string_view fitConvertedMayGrow = "Converting can make a file bigger, and {who} takes {wanted}";
inline constexpr std::string_view fitConvertedMayShrink =
    "Converting can make a file smaller, and {who} needs {wanted}";
inline constexpr std::string_view removeLocationOne = "This photo records where it was taken";
inline constexpr std::string_view removeLocationMany = "These photos record where they were taken";
inline constexpr std::string_view flattenForJPG = "JPG can't keep see-through areas, so they will be filled in white";
inline constexpr std::string_view safeNameNeeded = "The name has spaces or symbols that some sites reject";
inline constexpr std::string_view pictureTooLargeForApps = "This picture is {size}, which some apps refuse";
// "Saves this as PNG"
inline constexpr std::string_view convertToOther = "Saves this as {format}";
inline constexpr std::string_view smallerPicture = "This picture is {size}. Smaller files upload faster";
inline constexpr std::string_view smallerPDF = "This PDF is {size}. Smaller files upload faster";
inline constexpr std::string_view removePictureMetadata = "Takes out camera and editing details";
inline constexpr std::string_view removePDFMetadata = "Takes out title, author and other details";
inline constexpr std::string_view safeNameOffered = "Replaces spaces and symbols in the name";

// ---- The rule tags

// "1–5 MB", "500 KB–2 MB": a size range, the lower size without its unit when both share one.
inline constexpr std::string_view byteRange = "{lower}\u2013{upper}";

// "JPG +4": the first format name and how many more.
inline constexpr std::string_view formatsAndMore = "{first} +{more}";
// "JPG, PNG, PDF"
inline constexpr std::string_view formatsNext = "{list}, {item}";
inline constexpr std::string_view sizeAtLeast = "\u2265 {size}";
inline constexpr std::string_view sizeAtMost = "\u2264 {size}";
inline constexpr std::string_view oneFile = "{count} file";
inline constexpr std::string_view upToFiles = "Up to {count} files";

// ---- The words a broken rule is named by ("Site will reject: too large")

inline constexpr std::string_view wrongFormat = "wrong format";
inline constexpr std::string_view tooLarge = "too large";
inline constexpr std::string_view tooSmall = "too small";
inline constexpr std::string_view wrongSize = "wrong size";
inline constexpr std::string_view tooManyFiles = "too many files";

// ---- The file views of an Open dialog

inline constexpr std::string_view acceptedFiles = "Files this site accepts";
inline constexpr std::string_view fixableFiles = "Files Vandrel can fit";
inline constexpr std::string_view allFiles = "All files";

}  // namespace vandrel::ruleTexts
