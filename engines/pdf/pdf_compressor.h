#pragma once

// Making a PDF smaller: a ladder of picture resolutions and qualities, searched
// for the gentlest level that fits.

#include "core/closed_range.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "engines/file_failure.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace vandrel::PDFCompressor {

// A target picture resolution and the JPEG quality pictures are re-encoded at.
struct Level {
    double dpi = 0;
    double quality = 0;  // 0...1

    bool operator==(const Level&) const = default;
};

// Gentlest first. Levels past the readable floor are used only when the
// recipe accepts a result below readable quality.
inline constexpr std::array<Level, 11> ladder{{
    {220, 0.80},
    {180, 0.70},
    {150, 0.62},
    {130, 0.55},
    {110, 0.48},
    {96, 0.42},
    {84, 0.36},
    {72, 0.30},
    {60, 0.26},
    {50, 0.22},
    {40, 0.18},
}};
inline constexpr std::size_t readableFloor = 7;

// One written candidate in the work folder.
struct Attempt {
    Level level;
    std::filesystem::path file;
    std::int64_t bytes = 0;
    bool madeOfPageImages = false;  // every page redrawn as a picture

    bool operator==(const Attempt&) const = default;
};

struct Result {
    // The chosen attempt's file, or the source when nothing better was made.
    std::filesystem::path file;
    std::vector<OutputNote> notes;

    bool operator==(const Result&) const = default;
};

// Whether a candidate file is an acceptable copy of the source.
using Check = std::function<bool(const std::filesystem::path& candidate)>;

// Writes one candidate at a level into a new file. A failed write is no
// error: that level simply gives no attempt.
using CandidateWriter = std::function<Outcome<Done>(const Level& level, const std::filesystem::path& file)>;

// What the ladder walk knows of the source, and how it writes candidates.
struct Source {
    std::filesystem::path file;
    std::int64_t bytes = 0;

    // What the content scan found; absent when it could not read the file.
    struct Scan {
        bool mayHoldPictures = false;
        std::optional<double> pictureDPI;  // of the largest measured picture
    };
    std::optional<Scan> scan;

    // Whether the pages may become pictures (mostly vector drawing); asked only
    // when the fallback is otherwise due.
    std::function<bool()> pagesMayBecomePictures;
    Check check;
    CandidateWriter writeFiltered;    // pictures down-sampled and re-encoded as JPEG
    CandidateWriter writePageImages;  // every page redrawn as a JPEG picture
};

// The state the attempts of one compression share.
class Run {
public:
    Run(const Source& source, std::optional<std::int64_t> limit, std::filesystem::path workFolder,
        std::stop_token stop);

    // A fresh attempt file name in the work folder, recorded before anything is written.
    std::filesystem::path newFile();

    // Absent when the write failed; Cancelled when the task was cancelled.
    std::variant<std::optional<Attempt>, Cancelled> filterAttempt(const Level& level);
    std::variant<std::optional<Attempt>, Cancelled> pageImageAttempt(const Level& level);

    // The gentlest level that fits the limit: the strongest first, a binary
    // search, then one midpoint between the fitting level and the gentler one
    // when the fit leaves more than 10 % of the limit unused. Every attempt
    // made, in order of making.
    std::variant<std::vector<Attempt>, Cancelled> searchFilterLadder(const std::vector<Level>& levels,
                                                                     std::int64_t limit);
    std::variant<std::vector<Attempt>, Cancelled> searchPageImageLadder(const std::vector<Level>& levels,
                                                                        std::int64_t limit);

    // The first acceptable attempt: with a limit, those within it by quality
    // (highest first), then the others by size; without, the order of making.
    std::optional<Attempt> choose(const std::vector<Attempt>& attempts) const;

    // Deletes every attempt file but the one to keep.
    void removeFiles(const std::optional<std::filesystem::path>& keep);

    const std::vector<std::filesystem::path>& files() const { return files_; }

private:
    using Maker = std::variant<std::optional<Attempt>, Cancelled> (Run::*)(const Level&);
    std::variant<std::optional<Attempt>, Cancelled> attempt(const CandidateWriter& writer, const Level& level,
                                                            bool madeOfPageImages);
    std::variant<std::vector<Attempt>, Cancelled> search(const std::vector<Level>& levels, std::int64_t limit,
                                                         Maker make);

    const Source& source_;
    std::optional<std::int64_t> limit_;
    std::filesystem::path workFolder_;
    std::stop_token stop_;
    std::vector<std::filesystem::path> files_;
};

// The file's size on disk; 0 when it cannot be read.
std::int64_t fileSize(const std::filesystem::path& file);

// The ladder walk over a prepared source: the re-writer's ladder (capped by
// the largest picture's resolution), then the page-picture fallback for
// vector-heavy documents, then the choice. The work folder keeps at most the
// chosen attempt.
std::variant<Result, Cancelled> walk(const Source& source, const Recipe::PDFOptions& options,
                                     std::optional<std::int64_t> limit, const std::filesystem::path& workFolder,
                                     std::stop_token stop = {});

// Makes a PDF smaller. Only the upper bound of the size target is read; a
// target the source already meets returns the source untouched. An
// unopenable, locked or empty source, or no acceptable attempt, returns the
// source with couldNotCompress. Without a check, a candidate must hold what
// the source shows when it is opened again. The source is never changed.
std::variant<Result, Cancelled> compress(const std::filesystem::path& source, const Recipe::PDFOptions& options,
                                         const std::optional<ClosedRange>& sizeTarget,
                                         const std::filesystem::path& workFolder, Check check = {},
                                         std::stop_token stop = {});

}  // namespace vandrel::PDFCompressor
