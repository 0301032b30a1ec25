/*
 * Turns one opened picture into encoded bytes for a scale and a quality, or predicts how many
 * bytes that would give. Encoding first asks for a drawing, which takes a decoded base that is
 * whole or large enough, applies colour, rotation, size and background in a fixed order, and then
 * goes to the WebP writer or the general encoder. The base, the last drawing and the prediction
 * sample are cached in members without locking, so a pipeline must stay on one thread.
 * Cancellation is checked before a decode and before a prediction.
 */
#include "engines/picture/image_pipeline.h"

#include "engines/picture/picture_drawing.h"
#include "engines/picture/picture_memory.h"
#include "engines/picture/picture_encoders.h"
#include "engines/picture/webp_writer.h"
#include "engines/picture/checked_rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vandrel {
namespace {

using vips::VImage;

// libvips addresses pixels with int coordinates up to this bound.
constexpr std::int64_t maxDrawnSide = 10000000;

const StageFailure encodeFailed{FileFailureReason::encodeFailed()};

bool hasCleanUp(const Recipe& recipe, Recipe::CleanUp step) { return recipe.cleanUp.count(step) != 0; }

// Compares the underlying image pointers, not the pixels, so it tells only whether the drawing
// steps handed back the very image they were given.
bool sameImage(const VImage& left, const VImage& right) { return left.get_image() == right.get_image(); }

// How a decoded picture is drawn: in its own colour space (RGB, or grey
// without alpha) or in sRGB, with 8 or 16 bits per component.
struct DrawingFormat {
    bool usesOwnSpace = true;
    bool isMonochrome = false;
    int bitsPerComponent = 8;
    bool hasAlpha = false;
};
DrawingFormat drawingFormat(const vips::VImage& picture) {
    DrawingFormat format;
    format.bitsPerComponent = drawing::isDeep(picture) ? 16 : 8;
    format.hasAlpha = picture.has_alpha();
    switch (picture.interpretation()) {
        case VIPS_INTERPRETATION_sRGB:
        case VIPS_INTERPRETATION_RGB:
        case VIPS_INTERPRETATION_RGB16:
        case VIPS_INTERPRETATION_scRGB: return format;
        case VIPS_INTERPRETATION_B_W:
        case VIPS_INTERPRETATION_GREY16:
            // Grey with alpha counts as neither monochrome nor drawable in its own space, which
            // makes `draw` convert it to sRGB.
            format.isMonochrome = !format.hasAlpha;
            format.usesOwnSpace = !format.hasAlpha;
            return format;
        case VIPS_INTERPRETATION_CMYK:
        case VIPS_INTERPRETATION_LAB:
        case VIPS_INTERPRETATION_LABQ:
        case VIPS_INTERPRETATION_LABS:
            format.usesOwnSpace = false;
            format.bitsPerComponent = 8;  // drawn in 8-bit sRGB
            return format;
        default:
            // Pictures without a colour model of their own keep their depth.
            format.usesOwnSpace = false;
            return format;
    }
}

// The sample of a drawing the size predictions encode: square tiles cut from
// the middles of a grid's cells, as many across and down as make about a
// sixteenth of the pixels, and set side by side in the grid's order. Tiles,
// rather than the whole picture scaled down, keep the detail per pixel that
// the encoder sees.
constexpr int sampleTileSide = 128;
// A quarter of each side, hence a sixteenth of the area.
constexpr double sampleSideShare = 0.25;

// A 4000 × 3000 picture gives 8 tiles across (0.25 × 4000 / 128 = 7.8) and 6 down (5.9), a sample
// of 1024 × 768.
VImage sampleTiles(const VImage& picture) {
    const int width = picture.width();
    const int height = picture.height();
    // Shrinks below 128 for a small picture, so that a tile never reaches outside it.
    const int side = std::min({sampleTileSide, width, height});
    const auto count = [side](int length) {
        const auto wanted = static_cast<int>(std::lround(sampleSideShare * length / side));
        // Since `side` is at most `length`, the upper bound is at least 1 and the clamp's range is
        // valid.
        return std::clamp(wanted, 1, length / side);
    };
    const int across = count(width);
    const int down = count(height);
    std::vector<VImage> tiles;
    for (int row = 0; row < down; ++row) {
        for (int column = 0; column < across; ++column) {
            // The middle of the cell less half a tile: for width 4000 and 8 columns the first tile
            // starts at 250 - 64 = 186 and the last at 3750 - 64 = 3686.
            const int left = std::clamp((2 * column + 1) * width / (2 * across) - side / 2, 0, width - side);
            const int top = std::clamp((2 * row + 1) * height / (2 * down) - side / 2, 0, height - side);
            tiles.push_back(picture.extract_area(left, top, side, side));
        }
    }
    // Copied into memory so that each prediction resamples finished pixels instead of running the
    // cutting and joining again.
    return VImage::arrayjoin(tiles, VImage::option()->set("across", across)).copy_memory();
}

}  // namespace

Outcome<BasePicture::Lookup> BasePicture::forLongerSide(std::int64_t longerSide, const std::stop_token& stop) {
    if (cached_) {
        const auto& image = cached_->image;
        if (cached_->isComplete || std::max<std::int64_t>(image.width(), image.height()) >= longerSide) {
            return Lookup{&*cached_, false};
        }
    }
    if (stop.stop_requested()) return Cancelled{};
    // Released before the decode, so the old and new bases are not held together; after a failed
    // decode nothing is cached.
    cached_.reset();
    const auto stored = image_.storedSize();
    const std::int64_t storedLonger = std::max(stored.width, stored.height);
    // The 2.5 times rule in whole numbers: for a longer side of 1000, a stored side of 2500 just
    // passes (10000 >= 10000) and a thumbnail of 2000 is decoded. Later drawings up to 2000 then
    // reuse it.
    const bool thumbnail = image_.depth() <= 8 && storedLonger * 4 >= 2 * longerSide * 5;
    cached_ = image_.decode(thumbnail ? 2 * longerSide : 0, !thumbnail);
    if (!cached_) return StageFailure{FileFailureReason::unreadable()};
    return Lookup{&*cached_, true};
}

// `plan` is copied, not moved, so `plan.dpi` is still there for the encoder.
ImagePipeline::ImagePipeline(OpenedImage image, ImagePlan plan, Recipe recipe, FileFormat outputFormat,
                             std::optional<PictureMetadata> metadata, std::stop_token stop)
    : plan_(plan),
      recipe_(std::move(recipe)),
      outputFormat_(outputFormat),
      encoder_(outputFormat, std::move(metadata), plan.dpi),
      stop_(std::move(stop)),
      base_(std::move(image)) {}

// RGB and grey are converted only when the recipe asks, and RGB only if it is not sRGB already;
// other models always need it. `draw` combines this answer with the output format and the drawing
// format.
bool ImagePipeline::needsSRGBConversion(const VImage& base) const {
    switch (drawing::colourModel(base)) {
        case drawing::ColourModel::none: return false;
        case drawing::ColourModel::rgb: return hasCleanUp(recipe_, Recipe::CleanUp::convertToSRGB) && !isSRGB(base);
        case drawing::ColourModel::grey: return hasCleanUp(recipe_, Recipe::CleanUp::convertToSRGB);
        case drawing::ColourModel::other: return true;
    }
    return true;
}

// When only the quality changes, `draw` returns its cached picture and just the encode is
// repeated.
Outcome<ImagePipeline::Bytes> ImagePipeline::encode(double scale, double quality) {
    if (outputFormat_ == FileFormat::webp) {
        const PixelSize canvas = plan_.outputSize(scale);
        if (canvas.width > WebPWriter::maxSide || canvas.height > WebPWriter::maxSide) {
            return StageFailure{FileFailureReason::tooLargeForFormat(FileFormat::webp)};
        }
    }
    auto drawn = draw(scale);
    if (!succeeded(drawn)) return passOn<Bytes>(drawn);
    return encodePicture(std::get<VImage>(drawn), quality);
}

// Predictions go through here too, so a sample is encoded by the same encoder as the real output.
Outcome<ImagePipeline::Bytes> ImagePipeline::encodePicture(const VImage& picture, double quality) const {
    return outputFormat_ == FileFormat::webp ? WebPWriter::encode(picture, quality) : encoder_.encode(picture, quality);
}

Outcome<std::int64_t> ImagePipeline::predictSize(double scale, double quality) {
    if (stop_.stop_requested()) return Cancelled{};
    try {
        // Made once, from the drawing at scale 1. The fixed bytes are measured at the quality of
        // this first call and kept for later calls at other qualities. Drawing at scale 1 also
        // replaces the cached drawing of another size.
        if (!sample_) {
            auto drawn = draw(1);
            if (!succeeded(drawn)) return passOn<std::int64_t>(drawn);
            const VImage tiles = sampleTiles(std::get<VImage>(drawn));
            auto piece = encodePicture(tiles.extract_area(0, 0, std::min(tiles.width(), 16),
                                                          std::min(tiles.height(), 16)),
                                       quality);
            if (!succeeded(piece)) return passOn<std::int64_t>(piece);
            sample_ = Sample{tiles, static_cast<std::int64_t>(std::get<Bytes>(piece).size())};
        }
        const PixelSize whole = plan_.outputSize(1);
        const PixelSize canvas = plan_.outputSize(scale);
        // Taken from the rounded canvases rather than from `scale`, so an exact size, whose canvas
        // ignores the scale, leaves the sample unscaled.
        const double across = static_cast<double>(canvas.width) / static_cast<double>(whole.width);
        const double down = static_cast<double>(canvas.height) / static_cast<double>(whole.height);
        const int width = std::max(1, static_cast<int>(std::lround(sample_->tiles.width() * across)));
        const int height = std::max(1, static_cast<int>(std::lround(sample_->tiles.height() * down)));
        auto encoded = encodePicture(drawing::resampled(sample_->tiles, width, height), quality);
        if (!succeeded(encoded)) return passOn<std::int64_t>(encoded);
        const double sampleBytes = static_cast<double>(std::get<Bytes>(encoded).size());
        const double fixed = static_cast<double>(sample_->fixedBytes);
        const double share = static_cast<double>(width) * height /
                             (static_cast<double>(canvas.width) * static_cast<double>(canvas.height));
        // Only the bytes above the fixed part are scaled up. For a 2000 × 1500 canvas and a 512 ×
        // 384 sample the share is 0.0655; 20600 sample bytes with 600 fixed predict 600 + 20000 /
        // 0.0655, about 305800. A sample smaller than the fixed part counts as zero, and a result
        // too large to round becomes the largest integer.
        return roundToInt64(fixed + std::max(sampleBytes - fixed, 0.0) / share)
            .value_or(std::numeric_limits<std::int64_t>::max());
    } catch (const vips::VError&) {
        return encodeFailed;
    }
}

Outcome<VImage> ImagePipeline::draw(double scale) {
    const PixelSize canvas = plan_.outputSize(scale);
    const ImagePlan::Placement placement = plan_.placement(scale);
    // Keyed by the rounded geometry, not the scale, so two scales that round to the same sizes
    // share one drawing.
    if (drawn_ && drawn_->canvas == canvas && drawn_->placement == placement) return drawn_->image;
    // The old drawing goes before the new one is made, so two never coexist.
    drawn_.reset();
    // A crop's placement can be far larger than its canvas, so it has a bound of its own, which
    // also keeps the casts to int below in range.
    if (canvas.width > maxPixelSide || canvas.height > maxPixelSide || placement.width > maxDrawnSide ||
        placement.height > maxDrawnSide) {
        return encodeFailed;
    }

    // Asks by the placement because a crop draws more than the canvas shows. The base is not
    // rotated yet, but a quarter turn leaves the longer side the same.
    const auto lookup = base_.forLongerSide(std::max(placement.width, placement.height), stop_);
    if (!succeeded(lookup)) return passOn<VImage>(lookup);
    const VImage& base = std::get<BasePicture::Lookup>(lookup).picture->image;

    try {
        const DrawingFormat format = drawingFormat(base);
        // Padding that leaves no bars needs no background, so it forces neither flattening nor a
        // colour conversion.
        const bool padNeedsFill = plan_.fit == Recipe::ExactFit::pad &&
                                  (placement.width < canvas.width || placement.height < canvas.height);
        const bool flatten = format.hasAlpha && (outputFormat_ == FileFormat::jpeg ||
                                                 hasCleanUp(recipe_, Recipe::CleanUp::flatten) || padNeedsFill);
        const bool needsSRGB = needsSRGBConversion(base);
        // Pictures of other models (and grey with alpha) are drawn in sRGB
        // whatever the output; a grey picture padded with a colour needs it too.
        const bool convert = (needsSRGB && outputFormat_ != FileFormat::webp) || !format.usesOwnSpace ||
                             (padNeedsFill && format.isMonochrome);
        const int bits = outputFormat_ == FileFormat::jpeg || outputFormat_ == FileFormat::webp
                             ? 8
                             : format.bitsPerComponent;

        // Notes are gathered on the first drawing only, or a size search would repeat them for
        // every scale. For WebP the colour note is added for RGB outside sRGB even if the recipe
        // does not ask for conversion.
        if (!examined_) {
            examined_ = true;
            if (flatten && hasVisibleTransparency(base)) notes_.push_back(OutputNote::transparencyFlattened());
            const auto model = drawing::colourModel(base);
            const bool alreadySRGB = model == drawing::ColourModel::rgb && isSRGB(base);
            if (model != drawing::ColourModel::none && model != drawing::ColourModel::grey && !alreadySRGB &&
                (needsSRGB || outputFormat_ == FileFormat::webp)) {
                notes_.push_back(OutputNote::colorsConvertedToSRGB());
            }
        }

        VImage picture = base;
        if (convert) picture = drawing::toSRGB(picture, bits == 16);
        if (bits == 8) picture = drawing::toEightBits(picture);
        // Rotation comes before resampling because the placement is measured on the turned
        // picture: 4000 × 3000 turned by a quarter is placed as 3000 × 4000.
        picture = drawing::rotated(picture, plan_.rotation);
        picture = drawing::resampled(picture, static_cast<int>(placement.width), static_cast<int>(placement.height));
        if (flatten) picture = drawing::flattened(picture, recipe_.background);
        picture = drawing::placed(picture, placement, canvas, recipe_.background);
        // The base itself is the drawing when nothing changed it. Any other
        // drawing is made once, on libvips' threads: the JPEG encoder reads
        // its pixels twice and the quality search encodes it again.
        if (!sameImage(picture, base)) picture = inMemory(picture);
        drawn_ = Drawn{canvas, placement, picture};
        return picture;
    } catch (const vips::VError&) {
        // The cached drawing was dropped above and is set only on success, so the next call starts
        // again from the base.
        return encodeFailed;
    }
}

}  // namespace vandrel
