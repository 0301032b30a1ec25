#pragma once

#include <vips/vips8>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines/picture/picture_metadata.h"

namespace vandrel::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder per test, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

// A smooth RGB test picture (alpha added with `alpha`, every pixel opaque).
vips::VImage gradient(int width, int height, bool alpha = false);
// A photo-like one: the gradient under fine noise; with `alpha`, its left
// half fully transparent.
vips::VImage textured(int width, int height, bool alpha = false);

// ICC profiles made with lcms2, named by their description.
Bytes srgbProfile(const std::string& description);
Bytes displayP3Profile();

Bytes saveAs(const vips::VImage& picture, const std::string& saver, vips::VOption* options = nullptr);

// Writes metadata into an encoded picture with exiv2.
Bytes withMetadata(const Bytes& picture, const std::function<void(PictureMetadata&)>& edit);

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

}  // namespace vandrel::testing
