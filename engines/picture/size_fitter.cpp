#include "engines/picture/size_fitter.h"

#include "engines/picture/checked_rounding.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace vandrel {
namespace {

// Encodes are bounded: the first, one probe, at most 7 bisections and at most
// 8 scale steps; both loops also stop once this many attempts exist.
constexpr std::size_t attemptCeiling = 24;
constexpr int maxBisections = 7;
constexpr int maxScaleSteps = 8;

// A predicted fit that settles on a result this close to the upper bound
// keeps it: within the pixels a fit may give up against the plain search.
constexpr double settledShare = 0.97;

struct Tried {
    double scale;
    std::int64_t bytes;
    std::int64_t pixels;  // the snapped longer side, to spot a repeated size
};

// A log of a byte count; an empty result counts as one byte so no search
// step becomes infinite or NaN.
double logBytes(double bytes) { return std::log(std::max(bytes, 1.0)); }

}  // namespace

SizeFitter::SizeFitter(ClosedRange target, bool lossy, double startQuality, Limits limits, Encode encode,
                       std::stop_token stop)
    : lower_(std::max<std::int64_t>(1, target.lowerBound())),
      upper_(target.upperBound()),
      lossy_(lossy),
      startQuality_(startQuality),
      limits_(limits),
      encode_(std::move(encode)),
      stop_(std::move(stop)) {}

ClosedRange SizeFitter::window() const {
    const double fraction = lower_ < 2 ? 0.98 : 0.90;
    const std::int64_t near = roundToInt64(std::ceil(fraction * static_cast<double>(upper_))).value_or(upper_);
    const std::int64_t start = std::min(upper_, std::max(lower_, near));
    return *ClosedRange::make(start, std::max(start, upper_));
}

Outcome<Done> SizeFitter::run() {
    const auto first = attempt(1.0, startQuality_);
    if (!first) return outcome_;
    if (*first > upper_) {
        searchQuality(*first);
    } else if (*first < lower_) {
        searchQualityUp(*first);
    }
    return outcome_;
}

Outcome<Done> SizeFitter::runPredicted(const Predict& predict) {
    // Predictions are made once per (scale, quality) and scaled by the
    // correction the full encodes so far have shown.
    std::map<std::pair<double, double>, std::int64_t> predicted;
    double correction = 1;
    bool predictionFailed = false;
    const Encode model = [&](double scale, double quality) -> Outcome<Encoding> {
        auto found = predicted.find({scale, quality});
        if (found == predicted.end()) {
            auto size = predict(scale, quality);
            if (!succeeded(size)) {
                predictionFailed = true;
                return passOn<Encoding>(size);
            }
            found = predicted.emplace(std::pair{scale, quality}, std::get<std::int64_t>(size)).first;
        }
        const double corrected = std::max(1.0, static_cast<double>(found->second) * correction);
        return Encoding{roundToInt64(corrected).value_or(upper_), {}};
    };
    const ClosedRange target = *ClosedRange::make(lower_, upper_);
    const ClosedRange accept = window();
    const std::int64_t nearTop = roundToInt64(std::ceil(settledShare * static_cast<double>(upper_))).value_or(upper_);
    const ClosedRange settled = *ClosedRange::make(std::min(upper_, std::max(lower_, nearTop)), upper_);
    for (int round = 0; round < predictedEncodes; ++round) {
        SizeFitter search(target, lossy_, startQuality_, limits_, model, stop_);
        const Outcome<Done> searched = search.run();
        if (stop_.stop_requested()) {
            outcome_ = Cancelled{};
            return outcome_;
        }
        if (!succeeded(searched) || predictionFailed || !search.best()) break;
        const Attempt choice = search.best()->attempt;
        const bool encodedBefore = std::any_of(attempts_.begin(), attempts_.end(), [&](const Attempt& made) {
            return made.scale == choice.scale && made.quality == choice.quality;
        });
        // The corrected prediction settles on a result already made: an
        // encoder with whole quality steps can leave no setting nearer the
        // top. A result that close to the top stands; the plain search would
        // spend its encodes to end on it or beside it.
        if (encodedBefore) {
            if (bestIn(settled)) return outcome_;
            break;
        }
        const auto size = attempt(choice.scale, choice.quality);
        if (!size) return outcome_;
        if (accept.contains(*size)) return outcome_;
        correction *= static_cast<double>(std::max<std::int64_t>(*size, 1)) /
                      static_cast<double>(std::max<std::int64_t>(choice.bytes, 1));
    }
    // The predictions missed the window. Full encodes that already show the
    // plain search's course bound its scale search, which goes on from them;
    // otherwise the plain search decides, from its own first encode, and its
    // result is the one kept, so a picture the sample misjudges ends exactly
    // where it always did.
    if (attemptsBoundTheScaleSearch()) {
        searchScaleFrom(attempts_, window().lowerBound(), upper_, scaleSearchQuality());
        return outcome_;
    }
    best_.reset();
    return run();
}

double SizeFitter::scaleSearchQuality() const { return lossy_ && startQuality_ > 0.31 ? 0.30 : startQuality_; }

// Sizes grow with the scale and the quality: an encode too large at the
// quality of the scale search and a scale of at most 1 means the plain
// search's first encode and its probe are too large as well, so it would
// search the scale at that quality, as attempts that are all at it do.
bool SizeFitter::attemptsBoundTheScaleSearch() const {
    const double quality = scaleSearchQuality();
    const bool sameQuality = std::all_of(attempts_.begin(), attempts_.end(),
                                         [&](const Attempt& made) { return made.quality == quality; });
    const bool tooLargeAtMostWhole = std::any_of(attempts_.begin(), attempts_.end(), [&](const Attempt& made) {
        return made.scale <= 1 && made.bytes > upper_;
    });
    return !attempts_.empty() && sameQuality && tooLargeAtMostWhole;
}

std::optional<std::int64_t> SizeFitter::attempt(double scale, double quality) {
    if (stopped()) return std::nullopt;
    if (stop_.stop_requested()) {
        outcome_ = Cancelled{};
        return std::nullopt;
    }
    auto encoded = encode_(scale, quality);
    if (!succeeded(encoded)) {
        outcome_ = stop_.stop_requested() ? Outcome<Done>{Cancelled{}} : passOn<Done>(encoded);
        return std::nullopt;
    }
    auto* encoding = &std::get<Encoding>(encoded);
    const Attempt made{scale, lossy_ ? quality : startQuality_, encoding->bytes};
    attempts_.push_back(made);
    if (!best_ || isBetter(made.bytes, best_->attempt.bytes)) {
        best_ = Best{made, std::move(encoding->data)};
    }
    return made.bytes;
}

bool SizeFitter::isBetter(std::int64_t newSize, std::int64_t bestSize) const {
    if (withinTarget(newSize)) return !withinTarget(bestSize) || bestSize < newSize;
    if (newSize > upper_) return bestSize > upper_ && newSize < bestSize;
    return bestSize > upper_ || (bestSize < lower_ && newSize > bestSize);
}

bool SizeFitter::bestIn(const ClosedRange& range) const { return best_ && range.contains(best_->attempt.bytes); }

std::pair<double, std::int64_t> SizeFitter::bisect(double lo, double hi, std::int64_t tooLarge) {
    const ClosedRange accept = window();
    for (int step = 0; step < maxBisections && hi - lo > 0.01; ++step) {
        if (bestIn(accept) || attempts_.size() >= attemptCeiling) break;
        const double mid = (hi + lo) * 0.5;
        const auto size = attempt(1.0, mid);
        if (!size) break;
        if (*size > upper_) {
            hi = mid;
            tooLarge = *size;
        } else {
            lo = mid;
        }
    }
    return {hi, tooLarge};
}

void SizeFitter::searchQuality(std::int64_t tooLargeSize) {
    const double probeQuality = scaleSearchQuality();
    if (probeQuality < startQuality_) {
        const auto probe = attempt(1.0, probeQuality);
        if (!probe) return;
        if (*probe <= upper_) {
            const auto [hi, lastTooLarge] = bisect(probeQuality, startQuality_, tooLargeSize);
            if (stopped() || bestIn(*ClosedRange::make(lower_, upper_))) return;
            if (limits_.minScale < limits_.maxScale && lastTooLarge > upper_) {
                searchScale(lastTooLarge, lower_, upper_, hi);
            }
        } else {
            searchScale(*probe, window().lowerBound(), upper_, probeQuality);
        }
        return;
    }
    searchScale(tooLargeSize, window().lowerBound(), upper_, startQuality_);
}

void SizeFitter::searchQualityUp(std::int64_t tooSmallSize) {
    double quality = startQuality_;
    if (lossy_ && startQuality_ < 1) {
        const auto full = attempt(1.0, 1.0);
        if (!full) return;
        if (withinTarget(*full)) return;
        if (*full < lower_) {
            quality = 1.0;
            tooSmallSize = *full;
        } else {
            const auto [hi, lastTooLarge] = bisect(startQuality_, 1.0, *full);
            if (stopped() || bestIn(*ClosedRange::make(lower_, upper_))) return;
            if (limits_.minScale < limits_.maxScale && lastTooLarge > upper_) {
                searchScale(lastTooLarge, lower_, upper_, hi);
            }
            return;
        }
    }
    if (limits_.maxScale > 1) searchScale(tooSmallSize, lower_, upper_, quality);
}

void SizeFitter::searchScale(std::int64_t sizeAtScaleOne, std::int64_t low, std::int64_t high, double quality) {
    searchScaleFrom({Attempt{1.0, quality, sizeAtScaleOne}}, low, high, quality);
}

void SizeFitter::searchScaleFrom(std::vector<Attempt> known, std::int64_t low, std::int64_t high, double quality) {
    const std::int64_t side = limits_.longestSide;
    // Pixels of the longer side at a scale; the scale itself is bounded by the
    // limits, so the rounding stays in range.
    const auto pixelsAt = [side](double scale) {
        return std::max<std::int64_t>(roundToInt64(scale * static_cast<double>(side)).value_or(1), 1);
    };
    std::vector<Tried> tried;
    for (const Attempt& made : known) tried.push_back({made.scale, made.bytes, side >= 1 ? pixelsAt(made.scale) : 0});
    const double mid = (static_cast<double>(low) + static_cast<double>(high)) / 2.0;
    int steps = 0;
    while (attempts_.size() <= attemptCeiling - 1 && !stopped()) {
        const Tried& last = tried.back();
        if (low <= last.bytes && last.bytes <= high) return;

        const Tried* small = nullptr;
        const Tried* large = nullptr;
        for (const Tried& entry : tried) {
            if (entry.bytes < low && (small == nullptr || entry.scale > small->scale)) small = &entry;
            if (entry.bytes > high && (large == nullptr || entry.scale < large->scale)) large = &entry;
        }

        double scale = 1;
        if (small != nullptr && large != nullptr) {
            const double spread = logBytes(static_cast<double>(large->bytes)) -
                                  logBytes(static_cast<double>(small->bytes));
            double t = 0.5;
            if (spread > 0) {
                t = (std::log(mid) - logBytes(static_cast<double>(small->bytes))) / spread;
                if (t <= 0.1) t = 0.1;
                if (t > 0.9) t = 0.9;
            }
            scale = std::exp(std::log(small->scale) + (std::log(large->scale) - std::log(small->scale)) * t);
        } else if (large != nullptr) {
            const double nearTop = 0.95 * static_cast<double>(high);
            const double aim = steps == 0 && nearTop >= static_cast<double>(low) ? nearTop : mid;
            scale = large->scale * std::sqrt(aim / static_cast<double>(large->bytes));
        } else if (small != nullptr) {
            scale = small->scale * std::sqrt(mid / std::max(static_cast<double>(small->bytes), 1.0));
        }

        scale = std::min(std::max(scale, limits_.minScale), limits_.maxScale);
        std::int64_t pixels = 0;
        if (side >= 1) {
            pixels = pixelsAt(scale);
            scale = static_cast<double>(pixels) / static_cast<double>(side);
        }
        const bool repeats = std::any_of(tried.begin(), tried.end(), [&](const Tried& entry) {
            return side >= 1 ? entry.pixels == pixels : entry.scale == scale;
        });
        if (repeats) return;

        const auto size = attempt(scale, quality);
        if (!size) return;
        tried.push_back({scale, *size, pixels});
        if (++steps >= maxScaleSteps) return;
    }
}

}  // namespace vandrel
