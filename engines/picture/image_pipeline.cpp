#include "engines/picture/image_pipeline.h"

#include "engines/picture/picture_drawing.h"
#include "engines/picture/picture_memory.h"
#include "engines/picture/picture_encoders.h"
#include "engines/picture/webp_writer.h"

#include <algorithm>

namespace vandrel {
namespace {

using vips::VImage;

// libvips addresses pixels with int coordinates up to this bound.
constexpr std::int64_t maxDrawnSide = 10000000;

const StageFailure encodeFailed{FileFailureReason::encodeFailed()};

bool hasCleanUp(const Recipe& recipe, Recipe::CleanUp step) { return recipe.cleanUp.count(step) != 0; }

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

}  // namespace

Outcome<BasePicture::Lookup> BasePicture::forLongerSide(std::int64_t longerSide, const std::stop_token& stop) {
    if (cached_) {
        const auto& image = cached_->image;
        if (cached_->isComplete || std::max<std::int64_t>(image.width(), image.height()) >= longerSide) {
            return Lookup{&*cached_, false};
        }
    }
    if (stop.stop_requested()) return Cancelled{};
    cached_.reset();
    const auto stored = image_.storedSize();
    const std::int64_t storedLonger = std::max(stored.width, stored.height);
    const bool thumbnail = image_.depth() <= 8 && storedLonger * 4 >= 2 * longerSide * 5;
    cached_ = image_.decode(thumbnail ? 2 * longerSide : 0, !thumbnail);
    if (!cached_) return StageFailure{FileFailureReason::unreadable()};
    return Lookup{&*cached_, true};
}

ImagePipeline::ImagePipeline(OpenedImage image, ImagePlan plan, Recipe recipe, FileFormat outputFormat,
                             std::optional<PictureMetadata> metadata, std::stop_token stop)
    : plan_(plan),
      recipe_(std::move(recipe)),
      outputFormat_(outputFormat),
      encoder_(outputFormat, std::move(metadata), plan.dpi),
      stop_(std::move(stop)),
      base_(std::move(image)) {}

bool ImagePipeline::needsSRGBConversion(const VImage& base) const {
    switch (drawing::colourModel(base)) {
        case drawing::ColourModel::none: return false;
        case drawing::ColourModel::rgb: return hasCleanUp(recipe_, Recipe::CleanUp::convertToSRGB) && !isSRGB(base);
        case drawing::ColourModel::grey: return hasCleanUp(recipe_, Recipe::CleanUp::convertToSRGB);
        case drawing::ColourModel::other: return true;
    }
    return true;
}

Outcome<ImagePipeline::Bytes> ImagePipeline::encode(double scale, double quality) {
    if (outputFormat_ == FileFormat::webp) {
        const PixelSize canvas = plan_.outputSize(scale);
        if (canvas.width > WebPWriter::maxSide || canvas.height > WebPWriter::maxSide) {
            return StageFailure{FileFailureReason::tooLargeForFormat(FileFormat::webp)};
        }
    }
    auto drawn = draw(scale);
    if (!succeeded(drawn)) return passOn<Bytes>(drawn);
    const VImage& picture = std::get<VImage>(drawn);
    Outcome<Bytes> encoded = outputFormat_ == FileFormat::webp ? WebPWriter::encode(picture, quality)
                                                               : encoder_.encode(picture, quality);
    return encoded;
}

Outcome<VImage> ImagePipeline::draw(double scale) {
    const PixelSize canvas = plan_.outputSize(scale);
    const ImagePlan::Placement placement = plan_.placement(scale);
    if (drawn_ && drawn_->canvas == canvas && drawn_->placement == placement) return drawn_->image;
    // The old drawing goes before the new one is made, so two never coexist.
    drawn_.reset();
    if (canvas.width > maxPixelSide || canvas.height > maxPixelSide || placement.width > maxDrawnSide ||
        placement.height > maxDrawnSide) {
        return encodeFailed;
    }

    const auto lookup = base_.forLongerSide(std::max(placement.width, placement.height), stop_);
    if (!succeeded(lookup)) return passOn<VImage>(lookup);
    const VImage& base = std::get<BasePicture::Lookup>(lookup).picture->image;

    try {
        const DrawingFormat format = drawingFormat(base);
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
        return encodeFailed;
    }
}

}  // namespace vandrel
