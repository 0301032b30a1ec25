#pragma once

// Telling a file's format from its first bytes: the magic numbers, ISOBMFF
// brands, TIFF and camera-raw signatures, SVG's opening and the PDF marker.
// Pure functions over bytes, so the fuzzers reach every test here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vandrel {

// How a picture's bytes are laid out; decides the loader.
enum class PictureContainer {
    jpeg,
    png,
    gif,
    webp,
    bmp,
    heic,
    avif,
    tiff,
    cameraRaw,
    jpegXL,
    jpeg2000,
    pnm,
    radiance,
    openEXR,
    svg,
};

namespace sniff {

// How many leading bytes the picture tests look at.
inline constexpr std::size_t pictureHeadSize = 4096;
// "%PDF-" counts when it starts within this many leading bytes.
inline constexpr std::size_t pdfMarkerWindow = 1024;

// The container the leading bytes announce. TIFF-based camera raw files
// without a magic of their own come out as `tiff`.
std::optional<PictureContainer> pictureContainer(std::span<const std::uint8_t> head);

// The container an ISOBMFF `ftyp` box names by its brands: HEIC, AVIF or Canon's CR3.
std::optional<PictureContainer> isobmffBrand(std::span<const std::uint8_t> head);

bool isTiff(std::span<const std::uint8_t> head);

// Raw files whose own magic tells them apart from TIFF.
bool hasCameraRawMagic(std::span<const std::uint8_t> head);

// An XML or SVG opening (after an optional byte-order mark and white space)
// with an `<svg` element in the first kilobyte.
bool looksLikeSVG(std::span<const std::uint8_t> head);

// The frame count an animated PNG's acTL chunk declares, looked for between
// the signature and the first IDAT; nothing for a still PNG or when the chunks
// before it run past the bytes given.
std::optional<std::uint32_t> pngAnimationFrames(std::span<const std::uint8_t> png);

// Whether "%PDF-" occurs within the first pdfMarkerWindow bytes.
bool hasPDFMarker(std::span<const std::uint8_t> head);

}  // namespace sniff
}  // namespace vandrel
