/*
 * Tests the size search against made-up encoders whose byte count is a formula of scale and
 * quality, so that the attempts can be worked out by hand. A fitter takes the byte target, a lossy
 * flag, the start quality, the limits and an encoder; run() then calls the encoder until a size
 * lands in the accept window or the search ends. attempts() lists the full encodes in order, and
 * best() holds the one kept, which may lie outside the target. runPredicted() starts from
 * estimated sizes instead and is compared with run() on the same model.
 */
#include "engines/picture/size_fitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <vector>

namespace vandrel {
namespace {

using Attempt = SizeFitter::Attempt;

// A deterministic size model: bytes as a function of scale and quality.
using Model = std::function<double(double scale, double quality)>;

// Rounds the model's value to whole bytes and returns no data, so tests using it can check sizes
// only. The model is captured by copy, so the encoder does not depend on the argument's lifetime.
SizeFitter::Encode encodeWith(Model model) {
    return [model](double scale, double quality) -> Outcome<SizeFitter::Encoding> {
        return SizeFitter::Encoding{static_cast<std::int64_t>(std::llround(model(scale, quality))), {}};
    };
}

// Dereferences the result of make() unchecked, so pass only bounds that make() accepts.
ClosedRange range(std::int64_t lower, std::int64_t upper) { return *ClosedRange::make(lower, upper); }

// Smallest scale, largest scale, and the side in pixels to which scales are snapped: with 4000,
// every scale tried is a multiple of 1/4000.
constexpr SizeFitter::Limits photoLimits{16.0 / 3000, 1.25, 4000};

// Qualities to two decimals: the bisection's midpoints carry rounding noise.
std::vector<double> qualities(const SizeFitter& fitter) {
    std::vector<double> result;
    for (const Attempt& each : fitter.attempts()) result.push_back(std::round(each.quality * 100) / 100);
    return result;
}

TEST(SizeFitterTest, QualityBisectionStopsInTheAcceptWindow) {
    // 400000 bytes at 0.90, proportional to the quality.
    SizeFitter fitter(range(0, 200000), true, 0.90, photoLimits,
                      encodeWith([](double s, double q) { return 400000 * s * s * q / 0.9; }));
    // Without a minimum the window is the top 2 % of the target.
    EXPECT_EQ(fitter.window(), range(196000, 200000));
    EXPECT_TRUE(succeeded(fitter.run()));
    // 0.90 gives 400000 bytes, too many; the probe at 0.30 gives 133333, which fits. The midpoint
    // 0.60 gives 266667, too many again, and the next midpoint, 0.45, gives exactly 200000 and
    // ends the search.
    EXPECT_EQ(qualities(fitter), (std::vector<double>{0.90, 0.30, 0.60, 0.45}));
    ASSERT_TRUE(fitter.best());
    EXPECT_EQ(fitter.best()->attempt, fitter.attempts().back());
    EXPECT_TRUE(fitter.window().contains(fitter.best()->attempt.bytes));
}

TEST(SizeFitterTest, BisectionGoesUpWhenTheMiddleFits) {
    // 0.60 fits but lies below the window; 0.75 lands in it.
    SizeFitter fitter(range(0, 200000), true, 0.90, photoLimits, encodeWith([](double s, double q) {
                          return s * s * (q < 0.7 ? 150000 : 198500 + (q - 0.75) * 100000);
                      }));
    fitter.run();
    // At 0.60 the model gives 150000 bytes, so 0.60 becomes the lower bound and the next try is
    // halfway to 0.90. There it gives 198500, inside 196000 to 200000.
    EXPECT_EQ(qualities(fitter), (std::vector<double>{0.90, 0.30, 0.60, 0.75}));
}

// 250000 bytes at quality 0.30 and 400000 at 0.90, growing with the area.
double tooLargeEvenAtLowQuality(double s, double q) { return s * s * (250000 + (q - 0.3) / 0.6 * 150000); }

TEST(SizeFitterTest, ScaleSearchAimsAtTheWindowMiddleWhenNearTopLiesBelowIt) {
    SizeFitter fitter(range(0, 200000), true, 0.90, photoLimits, encodeWith(tooLargeEvenAtLowQuality));
    fitter.run();
    // Attempts 0 and 1 are the start quality and the 0.30 probe, both too large at full scale, so
    // index 2 is the first scale step.
    ASSERT_GE(fitter.attempts().size(), 3u);
    const Attempt& step = fitter.attempts()[2];
    // Bytes are taken to grow with the area, hence the square root. The aim is 198000, the middle
    // of the window, because 95 % of the upper bound, 190000, would fall below the window's lower
    // end of 196000.
    const double aimed = std::sqrt(0.99 * 200000 / 250000.0);
    EXPECT_NEAR(aimed, 0.890, 0.001);
    // Snapping to whole pixels: 0.88994 of 4000 is 3559.8, so 3560 pixels and a scale of 0.89,
    // which gives 198025 bytes.
    EXPECT_DOUBLE_EQ(step.scale, std::round(aimed * 4000) / 4000);
    // Once the low probe is too large, the scale search stays at that quality.
    EXPECT_DOUBLE_EQ(step.quality, 0.30);
    EXPECT_TRUE(fitter.window().contains(fitter.best()->attempt.bytes));
}

TEST(SizeFitterTest, ScaleSearchAimsNearTheTopWhenAMinimumLeavesRoom) {
    SizeFitter fitter(range(100000, 200000), true, 0.90, photoLimits, encodeWith(tooLargeEvenAtLowQuality));
    // The minimum widens the window downwards, so that 190000, 95 % of the upper bound, now lies
    // inside it and becomes the aim.
    EXPECT_EQ(fitter.window(), range(180000, 200000));
    fitter.run();
    ASSERT_GE(fitter.attempts().size(), 3u);
    // The square root of 190000 / 250000 is 0.87178, which snaps to 3487 of 4000 pixels.
    EXPECT_DOUBLE_EQ(fitter.attempts()[2].scale, std::round(std::sqrt(0.95 * 200000 / 250000.0) * 4000) / 4000);
}

TEST(SizeFitterTest, LosslessFormatGoesStraightToTheScaleSearch) {
    SizeFitter fitter(range(0, 200000), false, 0.90, photoLimits,
                      encodeWith([](double s, double) { return 400000 * s * s; }));
    fitter.run();
    ASSERT_GE(fitter.attempts().size(), 2u);
    // Without a quality to lower there is no probe, so the scale step is already the second
    // attempt: 0.70356 snaps to 2814 pixels and gives about 197965 bytes.
    EXPECT_DOUBLE_EQ(fitter.attempts()[1].scale, std::round(std::sqrt(198000 / 400000.0) * 4000) / 4000);
    for (const Attempt& each : fitter.attempts()) EXPECT_DOUBLE_EQ(each.quality, 0.90);
}

TEST(SizeFitterTest, StartQualityOfPointThirtyOneSkipsTheProbe) {
    SizeFitter fitter(range(0, 200000), true, 0.31, photoLimits,
                      encodeWith([](double s, double) { return 400000 * s * s; }));
    fitter.run();
    ASSERT_GE(fitter.attempts().size(), 2u);
    // The start lies only 0.01 above the usual probe quality of 0.30, so the second attempt
    // shrinks the picture instead and keeps 0.31.
    EXPECT_LT(fitter.attempts()[1].scale, 1);
    EXPECT_DOUBLE_EQ(fitter.attempts()[1].quality, 0.31);
}

TEST(SizeFitterTest, TooSmallWithNoRoomToGrowKeepsTheClosestAttempt) {
    const SizeFitter::Limits noGrowth{1, 1, 1000};
    SizeFitter fitter(range(500000, 600000), true, 0.90, noGrowth,
                      encodeWith([](double s, double q) { return 400000 * s * s * q; }));
    fitter.run();
    // Quality 0.90 gives 360000 bytes and 1.0 gives 400000, both below the minimum. With both
    // scale limits at 1 nothing else is left to try.
    EXPECT_EQ(qualities(fitter), (std::vector<double>{0.90, 1.0}));
    EXPECT_EQ(fitter.best()->attempt, fitter.attempts()[1]);
    // best() is set even when no attempt meets the target, so a caller has to check its bytes.
    EXPECT_FALSE(range(500000, 600000).contains(fitter.best()->attempt.bytes));
}

TEST(SizeFitterTest, TooSmallGrowsTheScaleWhenAllowed) {
    const SizeFitter::Limits roomToGrow{0.1, 4, 1000};
    SizeFitter fitter(range(500000, 600000), true, 0.90, roomToGrow,
                      encodeWith([](double s, double q) { return 400000 * s * s * q; }));
    fitter.run();
    ASSERT_TRUE(fitter.best());
    EXPECT_TRUE(range(500000, 600000).contains(fitter.best()->attempt.bytes));
    // Full quality at scale 1 gives only 400000 bytes, so reaching 500000 takes a scale of at
    // least 1.118, the square root of 1.25.
    EXPECT_GT(fitter.best()->attempt.scale, 1);
}

TEST(SizeFitterTest, EqualSizesKeepTheEarlierAttempt) {
    SizeFitter fitter(range(0, 200000), true, 0.90, photoLimits, encodeWith([](double, double) { return 300000; }));
    fitter.run();
    ASSERT_GT(fitter.attempts().size(), 2u);
    // Every attempt is equally far above the target. A later one replaces the best only if it is
    // strictly better, so the unshrunk first attempt stays.
    EXPECT_EQ(fitter.best()->attempt, fitter.attempts().front());
}

TEST(SizeFitterTest, ARepeatedPixelSizeStopsTheSearch) {
    // A ten-pixel side leaves few sizes: 8, then 9, then 10 again.
    const SizeFitter::Limits fewPixels{0.1, 1, 10};
    SizeFitter fitter(range(0, 200000), false, 0.90, fewPixels,
                      encodeWith([](double s, double) { return s >= 0.95 ? 300000 : 100000; }));
    fitter.run();
    std::vector<double> scales;
    for (const Attempt& each : fitter.attempts()) scales.push_back(each.scale);
    // The first step aims at 0.81, which snaps to 8 pixels. Both 8 and 9 pixels give 100000 bytes,
    // below the window, and 10 gives 300000, so no untried whole size is left between 9 and 10.
    EXPECT_EQ(scales, (std::vector<double>{1.0, 0.8, 0.9}));
}

TEST(SizeFitterTest, EncodeFailureAndCancellationEndTheSearch) {
    int calls = 0;
    SizeFitter failing(range(0, 100), true, 0.9, photoLimits, [&](double, double) -> Outcome<SizeFitter::Encoding> {
        // The first encode returns 1000 bytes, above the target of 100, so the search has to ask
        // for a second one, which fails.
        if (++calls == 2) return StageFailure{FileFailureReason::encodeFailed()};
        return SizeFitter::Encoding{1000, {}};
    });
    EXPECT_EQ(failing.run(), Outcome<Done>{StageFailure{FileFailureReason::encodeFailed()}});
    // The failed encode is not recorded; only the finished one before it is.
    EXPECT_EQ(failing.attempts().size(), 1u);

    std::stop_source source;
    SizeFitter cancelled(
        range(0, 100), true, 0.9, photoLimits,
        [&](double, double) -> Outcome<SizeFitter::Encoding> {
            // The stop is requested while the first encode runs. That encode still counts as an
            // attempt, but no second one is started.
            source.request_stop();
            return SizeFitter::Encoding{1000, {}};
        },
        source.get_token());
    EXPECT_EQ(cancelled.run(), Outcome<Done>{Cancelled{}});
    EXPECT_EQ(cancelled.attempts().size(), 1u);
}

TEST(SizeFitterTest, BestKeepsTheDataOfItsAttempt) {
    SizeFitter fitter(range(0, 200000), true, 0.90, photoLimits, [](double, double q) {
        const auto bytes = static_cast<std::int64_t>(std::llround(400000 * q / 0.9));
        // The single data byte is the quality in hundredths, which shows which attempt the kept
        // data came from.
        return Outcome<SizeFitter::Encoding>(
            SizeFitter::Encoding{bytes, {static_cast<std::uint8_t>(std::llround(q * 100))}});
    });
    fitter.run();
    // The sizes are those of the first bisection test, so the search ends at quality 0.45.
    EXPECT_EQ(fitter.best()->data, (std::vector<std::uint8_t>{45}));
}

// An encoder with whole quality steps (as HEVC's is), whose steps straddle
// the accept window: 975000 bytes at 0.33, 1004545 at 0.34.
double wholeQualitySteps(double s, double q) { return s * s * std::round(q * 100) / 100 * 2954545; }

TEST(SizeFitterTest, APredictionSettledWithinTheTargetKeepsItsResult) {
    SizeFitter plain(range(0, 1000000), true, 0.90, photoLimits, encodeWith(wholeQualitySteps));
    ASSERT_TRUE(succeeded(plain.run()));
    // 975000 bytes meet the target but lie below the accept window, and the next quality step is
    // already above the target. The plain search therefore cannot stop early on a hit.
    ASSERT_EQ(plain.best()->attempt.bytes, 975000);

    // The sample overestimates by 8 %; the first full encode corrects it.
    SizeFitter predicted(range(0, 1000000), true, 0.90, photoLimits, encodeWith(wholeQualitySteps));
    ASSERT_TRUE(succeeded(predicted.runPredicted([](double s, double q) -> Outcome<std::int64_t> {
        // At 0.33 the estimate is 1053000, above the target, although the true size fits;
        // uncorrected, it would rule out the best quality.
        return static_cast<std::int64_t>(std::llround(wholeQualitySteps(s, q) * 1.08));
    })));
    EXPECT_EQ(predicted.best()->attempt, plain.best()->attempt);
    EXPECT_LE(predicted.attempts().size(), static_cast<std::size_t>(SizeFitter::predictedEncodes));
    EXPECT_LT(predicted.attempts().size(), plain.attempts().size());
}

TEST(SizeFitterTest, APredictionSettledAboveTheTargetFallsBackToThePlainSearch) {
    // The prediction claims the first setting fits; no full encode does.
    const Model neverFits = [](double, double) { return 150000.0; };
    SizeFitter predicted(range(0, 100000), true, 0.90, photoLimits, encodeWith(neverFits));
    // Success here means only that the search ran to its end, as the encoder's 150000 bytes never
    // fit.
    ASSERT_TRUE(succeeded(predicted.runPredicted([](double, double) -> Outcome<std::int64_t> { return 99000; })));
    SizeFitter plain(range(0, 100000), true, 0.90, photoLimits, encodeWith(neverFits));
    ASSERT_TRUE(succeeded(plain.run()));
    EXPECT_EQ(predicted.best()->attempt, plain.best()->attempt);
    // The full encodes spent on the predictions stay in the list, ahead of those of the plain
    // search.
    EXPECT_GT(predicted.attempts().size(), plain.attempts().size());
}

// A sample that misjudges each scale differently, so that no correction
// settles it: the full encodes it asked for bound the scale search that
// follows, which goes on from them instead of from a first encode of its own.
TEST(SizeFitterTest, MissedPredictionsHandTheirEncodesToTheScaleSearch) {
    // At quality 0.30 and full scale this still gives about 1.31 million bytes against a target of
    // 150000, so only shrinking can reach it.
    const Model photo = [](double s, double q) { return 8e6 * s * s * std::pow(q, 1.5); };
    const auto erratic = [&](double amplitude) {
        // The error follows the sine of 4000 times the scale. One pixel of the 4000-pixel side
        // moves that angle by a whole radian, so a correction learnt at one size is wrong at its
        // neighbour. The model is held by reference and must outlive the returned function.
        return [&photo, amplitude](double s, double q) -> Outcome<std::int64_t> {
            return static_cast<std::int64_t>(std::llround(photo(s, q) * (1 + amplitude * std::sin(4000 * s))));
        };
    };
    SizeFitter plain(range(0, 150000), true, 0.90, photoLimits, encodeWith(photo));
    ASSERT_TRUE(succeeded(plain.run()));
    const ClosedRange window = plain.window();
    ASSERT_TRUE(window.contains(plain.best()->attempt.bytes));

    for (const double amplitude : {0.05, 0.1, 0.2, 0.39}) {
        SCOPED_TRACE(amplitude);
        SizeFitter predicted(range(0, 150000), true, 0.90, photoLimits, encodeWith(photo));
        ASSERT_TRUE(succeeded(predicted.runPredicted(erratic(amplitude))));
        const auto& attempts = predicted.attempts();
        ASSERT_GT(attempts.size(), static_cast<std::size_t>(SizeFitter::predictedEncodes)) << "the predictions missed";
        EXPECT_TRUE(window.contains(predicted.best()->attempt.bytes)) << predicted.best()->attempt.bytes;
        // Not even one full encode was made at the start quality of 0.90, so the search after the
        // predictions did not begin from scratch.
        EXPECT_EQ(qualities(predicted), std::vector<double>(attempts.size(), 0.30));
        // Strictly fewer than both budgets together: the encodes handed over save some of the
        // plain search's own.
        EXPECT_LT(attempts.size(), SizeFitter::predictedEncodes + plain.attempts().size());
        const double scale = predicted.best()->attempt.scale;
        const double plainScale = plain.best()->attempt.scale;
        // The pixel count goes with the square of the scale.
        EXPECT_GE(scale * scale, 0.97 * plainScale * plainScale);
    }
}

TEST(SizeFitterTest, RandomMonotoneModelsStayBoundedAndKeepTheBest) {
    // The fixed seed repeats the same rounds on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int round = 0; round < 2000; ++round) {
        const double bytesAtFull = 1000 + unit(random) * 5e6;
        const double areaPower = 1 + unit(random) * 1.5;
        const double qualityPower = 0.5 + unit(random) * 3;
        const double floorShare = unit(random) * 0.5;
        const Model model = [=](double s, double q) {
            // floorShare is the part of the size that remains at quality 0. Size never falls as
            // scale or quality rises, which the search relies on to narrow its bounds.
            return bytesAtFull * std::pow(s, areaPower) * (floorShare + (1 - floorShare) * std::pow(q, qualityPower));
        };
        const auto upper = static_cast<std::int64_t>(1 + unit(random) * 4e6);
        // About half the rounds have no minimum. In the others the minimum is a fraction of the
        // upper bound, so the range is never reversed.
        const auto lower = unit(random) < 0.5 ? 0
                                              : static_cast<std::int64_t>(unit(random) * static_cast<double>(upper));
        const std::int64_t side = 1 + static_cast<std::int64_t>(unit(random) * 8000);
        // The smallest side is 16 pixels. For a side of 16 or less that share would reach 1 or
        // more, so shrinking is ruled out instead.
        const double minScale = side >= 17 ? 16.0 / static_cast<double>(side) : 1;
        const SizeFitter::Limits limits{minScale, 1 + unit(random) * 3, side};
        const bool lossy = unit(random) < 0.6;
        const double start = unit(random);

        SizeFitter fitter(range(lower, upper), lossy, start, limits, encodeWith(model));
        ASSERT_TRUE(succeeded(fitter.run()));
        const auto& attempts = fitter.attempts();
        ASSERT_FALSE(attempts.empty());
        EXPECT_LE(attempts.size(), 17u);
        ASSERT_TRUE(fitter.best());
        EXPECT_NE(std::find(attempts.begin(), attempts.end(), fitter.best()->attempt), attempts.end());
        std::set<std::int64_t> pixelSizes;
        for (const Attempt& each : attempts) {
            // No attempt may beat the one kept, whichever order they came in.
            EXPECT_FALSE(fitter.isBetter(each.bytes, fitter.best()->attempt.bytes));
            EXPECT_GE(each.scale, std::min(1.0, limits.minScale) - 0.5 / static_cast<double>(side) - 1e-12);
            // Scale 1 is left out because the quality search encodes it several times. Any other
            // scale must give a new pixel size, as a repeated one ends the search.
            if (each.scale != 1) {
                EXPECT_TRUE(pixelSizes.insert(std::llround(each.scale * static_cast<double>(side))).second);
            }
            // Snapping to whole pixels may pass the limit by half a pixel.
            EXPECT_LE(each.scale, limits.maxScale + 0.5 / static_cast<double>(side) + 1e-12);
        }
    }
}

// Over random monotone encoders and samples that misjudge them erratically,
// the predicted order ends within the accept window whenever the plain search
// does, with at least 97 % of its pixels, and spends no more full encodes.
TEST(SizeFitterTest, RandomMisjudgedPredictionsAreAsGoodAsThePlainSearch) {
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    int missed = 0;
    for (int round = 0; round < 2000; ++round) {
        const double bytesAtFull = 1e5 + unit(random) * 5e6;
        const double areaPower = 0.8 + unit(random) * 0.4;
        const double qualityPower = 0.5 + unit(random) * 3;
        const Model model = [=](double s, double q) {
            return bytesAtFull * std::pow(s * s, areaPower) * (0.05 + 0.95 * std::pow(q, qualityPower));
        };
        // Estimates are off by up to 40 % either way, and the wobble sets how quickly the error
        // changes with the scale.
        const double amplitude = unit(random) * 0.4;
        const double wobble = 100 + unit(random) * 5000;
        const SizeFitter::Predict predict = [&](double s, double q) -> Outcome<std::int64_t> {
            return static_cast<std::int64_t>(std::llround(model(s, q) * (1 + amplitude * std::sin(wobble * s))));
        };
        const auto upper = static_cast<std::int64_t>(1000 + unit(random) * bytesAtFull);
        const std::int64_t side = 500 + static_cast<std::int64_t>(unit(random) * 6000);
        // With a largest scale of 1, these rounds never enlarge.
        const SizeFitter::Limits limits{16.0 / static_cast<double>(side), 1, side};
        const bool lossy = unit(random) < 0.7;

        SizeFitter plain(range(0, upper), lossy, 0.9, limits, encodeWith(model));
        ASSERT_TRUE(succeeded(plain.run()));
        SizeFitter predicted(range(0, upper), lossy, 0.9, limits, encodeWith(model));
        ASSERT_TRUE(succeeded(predicted.runPredicted(predict)));
        ASSERT_TRUE(predicted.best());
        // More attempts than the prediction budget means that a search went on after the
        // predictions.
        if (predicted.attempts().size() > static_cast<std::size_t>(SizeFitter::predictedEncodes)) ++missed;
        // A missed prediction may cost its whole budget on top of the plain search's count, but no
        // more.
        EXPECT_LE(predicted.attempts().size(), plain.attempts().size() + SizeFitter::predictedEncodes);
        // If the plain search itself found nothing in its window, there is no result to measure
        // against.
        if (!plain.window().contains(plain.best()->attempt.bytes)) continue;
        const auto& best = predicted.best()->attempt;
        // The result is checked against the whole target from 1 byte up, not against the narrower
        // window.
        EXPECT_TRUE(range(1, upper).contains(best.bytes)) << round;
        const double pixels = best.scale * best.scale;
        const double plainPixels = plain.best()->attempt.scale * plain.best()->attempt.scale;
        EXPECT_GE(pixels, 0.97 * plainPixels) << round;
    }
    // More than 100 of the 2000 rounds must miss; otherwise the checks above would say little
    // about the search that follows a miss.
    EXPECT_GT(missed, 100) << "the samples misjudge often enough to test the searches after them";
}

}  // namespace
}  // namespace vandrel
