#pragma once

#include "tests/support/temp_folder.h"

#include <vips/vips8>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::test {

// A fresh folder under the temporary folder, removed with its contents.
using testing::TempFolder;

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

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readBytes(const std::filesystem::path& path);

}  // namespace vandrel::test
