#pragma once

// The size search of the picture engine.

#include "core/closed_range.h"
#include "engines/file_failure.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace vandrel {

// Fits one picture into a byte window by encoding it again and again: first
// the quality (lossy formats) by a short bisection, then the scale in log
// space, in whole pixels, within the plan's range. It stops early once a
// result lies just below the upper bound and makes at most 17 encodes; the
// best result seen is kept, so a window that cannot be met still gives the
// closest file.
//
// Slow encoders (HEVC, WebP, deflate of a large picture) take another order:
// the same search runs first on predicted sizes, which a cheap sample of the
// picture gives, and only its choice is encoded in full. The full encode's
// size corrects the prediction and the search runs again, up to three full
// encodes. Should the corrected prediction choose a result already encoded,
// that result stands if it lies within 3 % of the upper bound. Should none
// land in the accept window, the plain search's scale search goes on from
// these full encodes when they show that it would search the scale at their
// quality; otherwise the plain search above runs from its start and its
// result is kept. Only full encodes are ever results, so the byte window
// holds exactly as it does for the plain search.
class SizeFitter {
public:
    struct Attempt {
        double scale = 1;
        double quality = 0;
        std::int64_t bytes = 0;
        friend bool operator==(const Attempt&, const Attempt&) = default;
    };

    struct Limits {
        double minScale = 1;
        double maxScale = 1;
        std::int64_t longestSide = 0;  // the longer side of the plan's base; scales snap to its whole pixels
        friend bool operator==(const Limits&, const Limits&) = default;
    };

    // One encode's result. `data` may stay empty for a model that only measures.
    struct Encoding {
        std::int64_t bytes = 0;
        std::vector<std::uint8_t> data;
    };

    // Encodes at (scale, quality); a failure or a cancellation ends the search.
    using Encode = std::function<Outcome<Encoding>(double scale, double quality)>;

    // The predicted size of a full encode at (scale, quality), from a sample.
    using Predict = std::function<Outcome<std::int64_t>(double scale, double quality)>;

    struct Best {
        Attempt attempt;
        std::vector<std::uint8_t> data;
    };

    // `target`'s lower bound is raised to at least 1.
    SizeFitter(ClosedRange target, bool lossy, double startQuality, Limits limits, Encode encode,
               std::stop_token stop = {});

    // The engine's calling order: an encode at (1, startQuality), then the
    // search for a result too large or too small. Done when the search ran to
    // its end, and `best` then holds the closest result; otherwise the encode's
    // failure, or Cancelled when the stop token was set.
    Outcome<Done> run();

    // The order for slow encoders: the search on predicted sizes, a full
    // encode of its choice, and again with the prediction corrected by the
    // full size, at most `predictedEncodes` times; then, unless a result lies
    // in the accept window or the prediction settled on one near the upper
    // bound, the scale search from these encodes when they bound it, or else
    // `run`, whose best replaces these attempts'. A prediction that fails
    // falls back to `run` too; a cancellation ends the search.
    static constexpr int predictedEncodes = 3;
    Outcome<Done> runPredicted(const Predict& predict);

    // A size in this window is good enough to stop searching.
    ClosedRange window() const;

    // Encodes and records one attempt; its size, or nothing once stopped.
    std::optional<std::int64_t> attempt(double scale, double quality);
    void searchQuality(std::int64_t tooLargeSize);
    void searchQualityUp(std::int64_t tooSmallSize);
    void searchScale(std::int64_t sizeAtScaleOne, std::int64_t low, std::int64_t high, double quality);

    // Any size within the target beats any outside it; within it the larger
    // wins; below it beats above it; an equal size never replaces the best.
    bool isBetter(std::int64_t newSize, std::int64_t bestSize) const;

    const std::vector<Attempt>& attempts() const { return attempts_; }
    const std::optional<Best>& best() const { return best_; }

private:
    // The quality at which the plain search searches the scale of a picture
    // too large at scale 1.
    double scaleSearchQuality() const;
    bool attemptsBoundTheScaleSearch() const;
    // The scale search, knowing the sizes of `known` (all at `quality`).
    void searchScaleFrom(std::vector<Attempt> known, std::int64_t low, std::int64_t high, double quality);
    bool stopped() const { return !succeeded(outcome_); }
    bool withinTarget(std::int64_t size) const { return lower_ <= size && size <= upper_; }
    bool bestIn(const ClosedRange& range) const;
    // The bisection shared by both quality searches; returns the final too-large
    // quality and the last too-large size.
    std::pair<double, std::int64_t> bisect(double lo, double hi, std::int64_t tooLarge);

    std::int64_t lower_;
    std::int64_t upper_;
    bool lossy_;
    double startQuality_;
    Limits limits_;
    Encode encode_;
    std::stop_token stop_;
    std::vector<Attempt> attempts_;
    std::optional<Best> best_;
    Outcome<Done> outcome_ = Done{};
};

}  // namespace vandrel
