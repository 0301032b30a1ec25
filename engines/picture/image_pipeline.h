#pragma once

// The redraw of one picture: its decoded base, the drawing for a scale and the
// encode at a quality.

#include "core/file_format.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "engines/file_failure.h"
#include "engines/picture/image_plan.h"
#include "engines/picture/picture_encoders.h"
#include "engines/picture/picture_metadata.h"
#include "engines/picture/picture_reader.h"

#include <vips/vips8>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <variant>
#include <vector>

namespace vandrel {

// The cached base picture of a render: decoded once and reused for every
// drawing that needs no larger one.
class BasePicture {
public:
    explicit BasePicture(OpenedImage image) : image_(std::move(image)) {}

    struct Lookup {
        const DecodedPicture* picture = nullptr;  // valid until the next call
        bool isNew = false;                       // decoded by this call: drop any drawing made from the old one
    };

    // The base for a drawing whose longer side is `longerSide`: the cached one
    // when it is whole or large enough; otherwise, after a cancellation check,
    // a thumbnail of twice that size when the picture has at most 8 bits per
    // component and is at least 2.5 times larger, or else the whole picture.
    // A picture that does not decode fails with unreadable.
    Outcome<Lookup> forLongerSide(std::int64_t longerSide, const std::stop_token& stop = {});

private:
    OpenedImage image_;
    std::optional<DecodedPicture> cached_;
};

// Draws one picture for a scale (upright, rotated, resampled, padded or
// cropped, flattened on the background, converted to sRGB where needed) and
// encodes it at a quality. The size search calls `encode` many times; the
// decoded base and the last drawing are cached so only what changed is redone.
// One pipeline belongs to one render of one picture, on one thread.
class ImagePipeline {
public:
    using Bytes = std::vector<std::uint8_t>;

    // `metadata` is written with the picture (none for WebP); absent writes none.
    ImagePipeline(OpenedImage image, ImagePlan plan, Recipe recipe, FileFormat outputFormat,
                  std::optional<PictureMetadata> metadata, std::stop_token stop = {});

    // Fails with tooLargeForFormat(webp) before anything is decoded when a
    // WebP canvas is too large; with unreadable when the picture does not
    // decode; with encodeFailed, or unsupportedOutput, when drawing or
    // encoding does.
    Outcome<Bytes> encode(double scale, double quality);
    Outcome<vips::VImage> draw(double scale);

    // The size `encode` would give at (scale, quality), predicted from a
    // sample of the drawing at scale 1: tiles cut from a grid over it and set
    // side by side, about a sixteenth of its pixels, resampled to the scale
    // and encoded at the quality. What every file carries whatever its pixels
    // (headers, metadata) is measured once on a tiny piece and not scaled.
    // Fails as `encode` does.
    Outcome<std::int64_t> predictSize(double scale, double quality);

    // Transparency flattened and colours converted, worked out on the first drawing.
    const std::vector<OutputNote>& notes() const { return notes_; }

    const ImagePlan& plan() const { return plan_; }

private:
    struct Drawn {
        PixelSize canvas;
        ImagePlan::Placement placement;
        vips::VImage image;
    };

    // The encoded bytes of a drawn picture in the output format.
    Outcome<Bytes> encodePicture(const vips::VImage& picture, double quality) const;
    bool needsSRGBConversion(const vips::VImage& base) const;

    struct Sample {
        vips::VImage tiles;
        std::int64_t fixedBytes = 0;
    };

    ImagePlan plan_;
    Recipe recipe_;
    FileFormat outputFormat_;
    PictureEncoder encoder_;  // every format but WebP
    std::stop_token stop_;
    BasePicture base_;
    std::optional<Drawn> drawn_;
    std::optional<Sample> sample_;
    bool examined_ = false;
    std::vector<OutputNote> notes_;
};

}  // namespace vandrel
