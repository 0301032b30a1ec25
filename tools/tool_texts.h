#pragma once

// The texts of the batch tools' lists: note wordings, size lines and the
// end-of-run count. Pure functions of their inputs.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/output_file.h"

namespace vandrel {

// White space and line breaks (Unicode White_Space) trimmed from both ends.
std::string trimmingWhiteSpace(std::string_view text);

// The tool list's wording of one note; `carrier` is the output that holds it.
std::string toolText(const OutputNote& note, const OutputFile* carrier);

// The notes of all outputs, each once, most important first, worded.
std::vector<std::string> noteTexts(const std::vector<OutputFile>& outputs);

// True when any output missed its size target.
bool missesTarget(const std::vector<OutputFile>& outputs);

// A size as the lists and footers show it, "2.4 MB" with a no-break space: a narrow line never
// puts the number on one line and its unit on the next. The sizes of the texts below are written
// so, with a no-break space after an arrow or a colon too, so that no line ends on one.
std::string wholeSizeText(std::int64_t bytes);

// "2.4 MB → 480 KB, −80%": the percentage only when it rounds to 1 or more.
std::string sizeChangeText(std::int64_t before, std::int64_t after);

// "3 files ready", "2 files ready, 1 couldn't be made", "1 file couldn't be made"; none for 0 and 0.
std::optional<std::string> countText(std::int64_t ready, std::int64_t failed);

// The sentences and patterns of the tools' models, filled by texts::format.
namespace toolTexts {

// ---- Why a file is skipped or kept as it is

inline constexpr std::string_view extractNeedsPDFs = "Extract pages works on PDFs. Use Images to PDF for pictures.";
inline constexpr std::string_view splitNeedsPDFs = "Split works on PDFs. Use Images to PDF for pictures.";
inline constexpr std::string_view imagesToPDFNeedsPictures = "Images to PDF works on pictures.";
inline constexpr std::string_view pdfToImagesLater = "PDF to images comes in a later version.";
// A file of a kind Convert doesn't take, such as a text or a document.
inline constexpr std::string_view notConvertible = "Not a file Vandrel can convert.";
// "Already JPG, kept as it is"
inline constexpr std::string_view alreadyInFormat = "Already {format}, kept as it is";
inline constexpr std::string_view pngHasNoQuality = "PNG has no quality setting. Use Fit under or Convert to JPG.";
inline constexpr std::string_view tiffHasNoQuality = "TIFF has no quality setting. Use Fit under or Convert to JPG.";
inline constexpr std::string_view resizeNeedsPictures = "Resize works on pictures. Use Compress for PDFs.";
inline constexpr std::string_view alreadySmallerInPixels = "Already smaller, kept as it is";
// Also the note of an output that could not be compressed.
inline constexpr std::string_view couldNotMakePDFSmaller = "Couldn't make this PDF smaller";
inline constexpr std::string_view couldNotMakeSmaller = "Couldn't make this smaller, kept as it is";
inline constexpr std::string_view alreadySmall = "Already small, kept as it is";

// What a failure names when the render was given no file: "Couldn't prepare the file."
inline constexpr std::string_view theFile = "the file";

// ---- A row as a screen reader says it: "photo.jpg, done, 2.4 megabytes to 480 kilobytes"

inline constexpr std::string_view spokenSizeChange = "{before} to {after}";
inline constexpr std::string_view rowUnchanged = "{name}, {why}";
inline constexpr std::string_view rowSkipped = "{name}, skipped. {why}";
inline constexpr std::string_view rowWaiting = "{name}, waiting";
inline constexpr std::string_view rowWorking = "{name}, working";
inline constexpr std::string_view rowBeingWritten = "{name}, being written";
inline constexpr std::string_view rowDone = "{name}, done";
inline constexpr std::string_view rowDetail = "{list}, {item}";

// The byte units as they are written and as they are said.
struct SpokenUnit {
    std::string_view written;
    std::string_view spoken;
};
inline constexpr SpokenUnit spokenUnits[] = {{"KB", "kilobytes"},
                                             {"MB", "megabytes"},
                                             {"GB", "gigabytes"},
                                             {"B", "bytes"}};

// ---- The tools' settings

inline constexpr std::string_view sizeProblem = "Type a size bigger than zero.";
inline constexpr std::string_view pagesHint = "Type pages like 1-3, 5";
inline constexpr std::string_view kilobytes = "{count} KB";
inline constexpr std::string_view megabytes = "{count} MB";
inline constexpr std::string_view idPhotoCentimeters = "3.5 \u00d7 4.5 cm";
inline constexpr std::string_view idPhotoInches = "2 \u00d7 2 in";

// ---- The batch's notices

inline constexpr std::string_view expiredNotice = "That result expired, so Vandrel is making it again.";
inline constexpr std::string_view foldersNotice = "Folders can't go in yet. Add the files inside.";

// ---- A row's results

// "4000×3000"
inline constexpr std::string_view pixels = "{width}\u00d7{height}";
// "4000×3000 → 2000×1500"
inline constexpr std::string_view pixelsChange = "{before} \u2192 {after}";
// "3 files, 1.2 MB"
inline constexpr std::string_view outputsSummary = "{files}, {size}";
inline constexpr std::string_view notMadeBecause = "Not made, because {name} couldn't be used.";
inline constexpr std::string_view inTheZIP = "{size}, in the ZIP";
inline constexpr std::string_view inThePDF = "{size}, in the PDF";

}  // namespace toolTexts

// What a batch says under its file list: its status line (its notices are the tools' texts above).
namespace batchTexts {

inline constexpr std::string_view nothingToMake = "Nothing here this tool can make";

// "Working · 2 of 5"
std::string working(std::int64_t settled, std::int64_t count);
// "Waiting for “photo.jpg” to be written", or "Waiting for 3 files to be written": what a batch
// waits for once nothing else is under way.
std::string waitingForWriting(std::int64_t count, std::string_view name);
// "3 files into one PDF · 1.2 MB", or "3 files in the ZIP · 1.2 MB".
std::string combined(std::int64_t made, bool isZip, std::int64_t bytes);
// "2 of 3 ready", then " · 4.1 MB" for the bytes before when there are any, and
// " → 1.2 MB" for the bytes after when they differ.
std::string ready(std::int64_t made, std::int64_t count, std::int64_t before, std::int64_t after);
// "3 saved, 1 couldn't be made, 2 skipped"; none when nothing failed or was skipped.
std::optional<std::string> saveSummary(std::int64_t saved, std::int64_t failed, std::int64_t skipped);

}  // namespace batchTexts

}  // namespace vandrel
