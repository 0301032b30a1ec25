// The size fit that predicts from a sample, against the plain search on the
// same real pipeline and encoders: the byte window holds exactly, and the
// result is as good (at least 97 % of the pixels, SSIM at most 0.005 lower).

#include "engines/picture/image_pipeline.h"
#include "engines/picture/picture_libraries.h"
#include "engines/picture/size_fitter.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/ssim_measure.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <vips/vips8>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace vandrel {
namespace {

using vips::VImage;
using Bytes = std::vector<std::uint8_t>;

// A deterministic picture with calm and busy parts: a gradient, a band of
// fine seeded noise across the middle and a ring pattern in one corner, so
// the sample's tiles see unlike content.
VImage mixedPicture(int width, int height) {
    const VImage xyz = VImage::xyz(width, height);
    const VImage x = xyz[0];
    const VImage y = xyz[1];
    const VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 40)->set("seed", 7));
    const VImage band = ((y > height / 3) & (y < 2 * height / 3)).ifthenelse(noise - 128, 0);
    const VImage rings = (((x * x + y * y) / 97).sin() * 60).linear(1, 0);
    const VImage ringsInCorner = ((x < width / 2) & (y < height / 2)).ifthenelse(rings, 0);
    const VImage red = x * (200.0 / width) + band + ringsInCorner + 20;
    const VImage green = y * (180.0 / height) + band * 0.5 + 30;
    const VImage blue = (x + y) * (150.0 / (width + height)) + ringsInCorner * 0.7 + 60;
    return red.bandjoin({green, blue})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .copy_memory();
}

// The mean SSIM of the luminance of `result` against the source scaled to
// the result's size.
double ssimAtOutputSize(const VImage& source, const Bytes& result) {
    const VImage decoded = VImage::new_from_buffer(result.data(), result.size(), "");
    return measure::meanSsim(measure::luminance(source, decoded.width(), decoded.height()),
                             measure::luminance(decoded, decoded.width(), decoded.height()));
}

struct Fitted {
    bool succeeded = false;
    std::vector<SizeFitter::Attempt> attempts;
    SizeFitter::Attempt best;
    Bytes data;
};

struct Case {
    const char* name;
    FileFormat format;
    double upperShare;  // of the first encode's size at scale 1 and the start quality
    double lowerShare;  // of the upper bound; 0 for no minimum
    int width = 1024;   // large enough for a sample of four tiles
    int height = 768;
};

class PredictedFitTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { initializePictureLibraries(); }

    void SetUp() override {
        width = GetParam().width;
        height = GetParam().height;
        source_ = mixedPicture(width, height);
        file_ = folder_.path() / "mixed.png";
        testing::writeFile(file_, testing::saveAs(source_, "pngsave"));
    }

    ImagePipeline pipeline(const Recipe& recipe, const ImagePlan& plan) const {
        return ImagePipeline(*OpenedImage::open(file_), plan, recipe, *recipe.format, std::nullopt);
    }

    Fitted fit(const Recipe& recipe, bool predicted) const {
        const auto plan = ImagePlan::make({width, height}, recipe);
        ImagePipeline drawing = pipeline(recipe, *plan);
        const SizeFitter::Limits limits{plan->minScale, plan->maxScale, width};
        const bool lossy = recipe.format != FileFormat::png;
        SizeFitter fitter(*recipe.sizeTarget, lossy, 0.9, limits, [&](double scale, double quality) {
            auto encoded = drawing.encode(scale, quality);
            if (!succeeded(encoded)) return passOn<SizeFitter::Encoding>(encoded);
            Bytes& bytes = std::get<Bytes>(encoded);
            return Outcome<SizeFitter::Encoding>(
                SizeFitter::Encoding{static_cast<std::int64_t>(bytes.size()), std::move(bytes)});
        });
        const auto outcome = predicted ? fitter.runPredicted([&](double scale, double quality) {
            return drawing.predictSize(scale, quality);
        })
                                       : fitter.run();
        Fitted result;
        result.succeeded = succeeded(outcome) && fitter.best().has_value();
        result.attempts = fitter.attempts();
        if (result.succeeded) {
            result.best = fitter.best()->attempt;
            result.data = fitter.best()->data;
        }
        return result;
    }

    testing::TempFolder folder_;
    int width = 0;
    int height = 0;
    VImage source_;
    std::filesystem::path file_;
};

TEST_P(PredictedFitTest, HoldsTheByteWindowAndIsAsGoodAsThePlainSearch) {
    const Case& each = GetParam();
    Recipe recipe;
    recipe.format = each.format;
    const auto plan = ImagePlan::make({width, height}, recipe);
    ImagePipeline first = pipeline(recipe, *plan);
    const auto whole = first.encode(1, 0.9);
    ASSERT_TRUE(succeeded(whole));
    const double wholeBytes = static_cast<double>(std::get<Bytes>(whole).size());
    const auto upper = static_cast<std::int64_t>(wholeBytes * each.upperShare);
    const auto lower = static_cast<std::int64_t>(static_cast<double>(upper) * each.lowerShare);
    recipe.sizeTarget = ClosedRange::make(lower, upper);
    const ClosedRange target = *ClosedRange::make(std::max<std::int64_t>(lower, 1), upper);

    const Fitted plain = fit(recipe, false);
    const Fitted predicted = fit(recipe, true);
    ASSERT_TRUE(plain.succeeded);
    ASSERT_TRUE(predicted.succeeded);
    ASSERT_TRUE(target.contains(plain.best.bytes)) << plain.best.bytes;

    // The byte window, exactly: the kept result is a full encode of that size.
    EXPECT_TRUE(target.contains(predicted.best.bytes)) << predicted.best.bytes << " not in " << lower << "..." << upper;
    EXPECT_EQ(predicted.best.bytes, static_cast<std::int64_t>(predicted.data.size()));
    // Either the predictions ended within the target and the budget of full
    // encodes, or a search went on after them: from their encodes, or the
    // plain search from its start.
    const auto budget = static_cast<std::size_t>(SizeFitter::predictedEncodes);
    EXPECT_LE(predicted.attempts.size(), budget + plain.attempts.size());

    // As good: the pixels and the quality at the size chosen.
    const auto pixels = [&](const SizeFitter::Attempt& attempt) {
        const PixelSize size = plan->outputSize(attempt.scale);
        return static_cast<double>(size.width * size.height);
    };
    EXPECT_GE(pixels(predicted.best), 0.97 * pixels(plain.best));
    EXPECT_GE(ssimAtOutputSize(source_, predicted.data), ssimAtOutputSize(source_, plain.data) - 0.005);
}

INSTANTIATE_TEST_SUITE_P(SlowEncoders, PredictedFitTest,
                         ::testing::Values(Case{"heicByQuality", FileFormat::heic, 0.5, 0},
                                           Case{"webpByQuality", FileFormat::webp, 0.5, 0},
                                           Case{"webpByScale", FileFormat::webp, 0.05, 0},
                                           Case{"pngByScale", FileFormat::png, 0.3, 0},
                                           Case{"pngWithMinimum", FileFormat::png, 0.5, 0.85}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vandrel
