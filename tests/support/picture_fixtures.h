#pragma once

// Pictures the tests make for themselves: generated pixels, encoded files in
// every format the engines read, metadata written with exiv2, HEICs in forms
// our own encoder never writes, and small readers (exiftool, pixel values) to
// check what came out.

#include <vips/vips8>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/picture/picture_metadata.h"
#include "tests/support/file_io.h"

namespace vandrel::testing {

using Bytes = std::vector<std::uint8_t>;

// A smooth RGB test picture (alpha added with `alpha`, every pixel opaque).
vips::VImage gradient(int width, int height, bool alpha = false);
// A photo-like one: the gradient under fine noise; with `alpha`, its left
// half fully transparent.
vips::VImage textured(int width, int height, bool alpha = false);

// A photograph-like sRGB picture of Gaussian noise: detail everywhere, so its
// JPEG stays large.
vips::VImage noisyPhoto(int width, int height, double sigma);

// ICC profiles made with lcms2, named by their description.
Bytes srgbProfile(const std::string& description);
Bytes displayP3Profile();

Bytes saveAs(const vips::VImage& picture, const std::string& saver, vips::VOption* options = nullptr);

// Writes metadata into an encoded picture with exiv2.
Bytes withMetadata(const Bytes& picture, const std::function<void(PictureMetadata&)>& edit);

// An encoded picture as a camera leaves it: its model and where it was taken
// (45°30' N, 9°10' E) in the EXIF.
Bytes withLocation(const Bytes& picture);

// A PNG carrying one tEXt chunk.
Bytes withPngText(const Bytes& png, const std::string& keyword, const std::string& text);
// The signature and IHDR of a PNG declaring this size, with one tiny IDAT.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height);
// An uncompressed 24-bit bottom-up BMP of a gradient.
Bytes bmp24(int width, int height);
// A small LinearRaw DNG: 8-bit RGB, uncompressed.
Bytes linearDng(int width, int height);

// A HEIC written straight with libheif and x265, in forms our encoder never
// writes: samples of a textured pattern (alpha clear on the left half) laid
// out as asked at `bitDepth` bits, an orientation stored as irot/imir boxes,
// an ICC profile.
struct HeicSpec {
    enum class Layout { rgb, rgba, yuv420, yuv444, monochrome };
    int width = 64;
    int height = 48;
    Layout layout = Layout::rgb;
    int bitDepth = 8;
    int orientation = 1;  // as EXIF numbers it, 1 to 8
    Bytes iccProfile = {};
};
// Nothing when this libheif or its x265 cannot write it.
std::optional<Bytes> libheifHeic(const HeicSpec& spec);

// The size of a HEIF file's mdat box payload: for a picture of our encoder
// without alpha or metadata, the primary picture's coded data alone, NAL
// units each after a 4-byte length. 0 without an mdat box.
std::size_t mdatPayloadSize(const Bytes& heif);
// The HEIF file with the first NAL length in its mdat box replaced.
Bytes withFirstNalLength(Bytes heif, std::uint32_t length);

// Whether the text occurs anywhere in the bytes.
bool contains(const Bytes& bytes, const std::string& text);
// Every scan of a JPEG, headers and entropy-coded data, back to back.
Bytes scanData(const Bytes& jpeg);

bool exiftoolAvailable();
// exiftool's -s -s -s output for one tag ("" when absent).
std::string exiftoolTag(const std::filesystem::path& file, const std::string& tag);

// An 8-bit picture from interleaved pixel values, row by row.
vips::VImage pictureFrom(const std::vector<std::uint8_t>& values, int width, int height, int bands,
                         VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB);

// A picture of one colour.
vips::VImage plainPicture(int width, int height, const std::vector<double>& colour,
                          VipsInterpretation interpretation = VIPS_INTERPRETATION_sRGB);

// A small picture with detail everywhere, so encoders have something to squeeze.
vips::VImage detailedPicture(int width, int height);

// The values of one pixel, rounded.
std::vector<int> pixelAt(const vips::VImage& picture, int x, int y);

// Loads bytes with the named libvips loader ("pngload_buffer", ...).
vips::VImage loadBuffer(const std::vector<std::uint8_t>& bytes, const char* loader);

// A built-in ICC profile of libvips ("srgb", "p3", "cmyk") as bytes.
std::vector<std::uint8_t> builtInProfile(const char* name);

// One tag's value as exiftool reads it from the bytes (numbers as numbers),
// or the tag's raw bytes with `binary`; empty when the tag is missing.
std::string exiftool(const std::vector<std::uint8_t>& bytes, const std::string& tag, bool binary = false);

}  // namespace vandrel::testing
