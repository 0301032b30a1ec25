#pragma once

// Picture files opened once: their format, properties and metadata, their facts,
// and the way back to their pixels.

#include <vips/vips8>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/file_facts.h"
#include "core/file_format.h"
#include "core/pixel_size.h"
#include "engines/formats/format_sniffing.h"
#include "engines/picture/picture_metadata.h"

namespace vandrel {

class PictureSource;

// What the codec header and the metadata say of the first picture, read
// without decoding pixels.
struct PictureProperties {
    PixelSize storedSize;                   // as stored, before orientation
    int depth = 8;                          // bits per component
    std::optional<std::string> colorModel;  // "RGB", "Gray", "CMYK" or "Lab"
    bool hasAlpha = false;                  // a declared alpha channel
    int orientation = 1;                    // EXIF orientation 1...8
    std::int64_t frames = 1;
    std::vector<std::uint8_t> iccProfile;
    std::optional<std::string> profileName;  // the ICC profile's description
    std::optional<double> dpi;
};

// Decoded pixels, upright. `isComplete` is false for a thumbnail.
struct DecodedPicture {
    vips::VImage image;
    bool isComplete = true;
};

// One picture file opened once: its format, properties and metadata, and the
// way back to its pixels. The file stays open (and so the same file) for the
// life of the value and its copies.
class OpenedImage {
public:
    // Nothing for a missing file, anything that is not a regular file (opened
    // without blocking), or bytes that no loader of ours reads.
    static std::optional<OpenedImage> open(const std::filesystem::path& file);
    // For reading back a written result.
    static std::optional<OpenedImage> open(std::vector<std::uint8_t> bytes);

    FileFormat format() const;
    PictureContainer container() const;
    const PictureProperties& properties() const;
    const PictureMetadata& metadata() const;

    PixelSize storedSize() const { return properties().storedSize; }
    int orientation() const { return properties().orientation; }
    std::int64_t frames() const { return properties().frames; }
    const std::optional<std::string>& colorModel() const { return properties().colorModel; }
    int depth() const { return properties().depth; }
    // The stored size with width and height swapped for orientations 5 to 8.
    PixelSize orientedSize() const;

    // Facts from properties and metadata only; pixels are never decoded.
    FileFacts facts(std::int64_t bytes) const;

    // How a thumbnail is shrunk past what the loader shrank: exactly, as
    // drawings are made from it, or for a picture only looked at small.
    enum class Shrinking { exact, preview };

    // The whole picture when `whole`, when maxPixelSize < 1 or when it is at
    // least the longer oriented side; otherwise a thumbnail whose longer side
    // is maxPixelSize, shrunk on load where the format allows. Always upright.
    // Nothing (unreadable) when the picture is beyond the decode limits or
    // does not decode.
    std::optional<DecodedPicture> decode(std::int64_t maxPixelSize, bool whole,
                                         Shrinking shrinking = Shrinking::exact) const;

    // Whether drawing the whole picture at its own size stays within what a
    // drawing may cost: false for an SVG whose filters would run over too
    // many pixels, which decode() refuses too. Such a picture is too large,
    // not damaged.
    bool drawableWhole() const;

    // The file's bytes, when there are at most `limit` of them.
    std::optional<std::vector<std::uint8_t>> readBytes(std::size_t limit) const;

    struct State;

private:
    explicit OpenedImage(std::shared_ptr<const State> state) : state_(std::move(state)) {}
    static std::optional<OpenedImage> openSource(std::shared_ptr<PictureSource> source);
    std::shared_ptr<const State> state_;
};

// The facts of the file at a path: PDF facts when its first bytes say PDF,
// picture facts when it opens as a picture, size-only facts otherwise.
// Nothing when no file exists at the path.
std::optional<FileFacts> readFileFacts(const std::filesystem::path& file);

// Whether "%PDF-" occurs in the first 1024 bytes of a regular file.
bool looksLikePDF(const std::filesystem::path& file);

// sRGB as the facts tell it: by the profile name, or, untagged, by an RGB model.
bool factsSayISRGB(const std::optional<std::string>& profileName, const std::optional<std::string>& colorModel);

// Whether decoded pixels are sRGB: by their embedded profile's name, or
// untagged RGB.
bool isSRGB(const vips::VImage& picture);

// Whether any pixel is less than fully opaque; false without an alpha channel.
bool hasVisibleTransparency(const vips::VImage& picture);

}  // namespace vandrel
