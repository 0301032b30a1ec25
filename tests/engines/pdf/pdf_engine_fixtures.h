#pragma once

// Pictures and documents for the compressor and engine tests, made in the
// tests with libvips and qpdf.

#include "tests/engines/pdf/pdf_fixtures.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vandrel::testing {

// A photo-like picture: smooth noise in every channel.
std::string photoPixels(int width, int height, int bands, unsigned seed = 1);
std::string jpegOf(const std::string& pixels, int width, int height, int bands, int quality = 92);

enum class PictureCoding { jpeg, flate };

// An 8-bit picture XObject of 1 (grey), 3 (RGB) or 4 (CMYK) components.
QPDFObjectHandle pictureXObject(QPDF& document, int width, int height, int components, PictureCoding coding,
                                unsigned seed = 1);

// A page of `width` x `height` points showing one picture over the whole
// page and a line of text.
QPDFObjectHandle addPicturePage(PDFFixture& fixture, QPDFObjectHandle picture, double width, double height,
                                const std::string& text = "Scanned page");

// A "scan": `pages` pages of 3 x 2 inches, each a 300-dpi JPEG picture
// with a line of text.
void writeScannedPDF(const std::filesystem::path& file, int pages);

// A drawing: `pages` pages of 200 x 200 points, each with `paths` stroked
// lines at scattered places and one line of text.
void writeVectorPDF(const std::filesystem::path& file, int pages, int paths);

// The picture XObjects of a written file, by page order of first use.
struct PictureInfo {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string filter;  // the first filter's name, empty when none
    std::int64_t rawBytes = 0;
};
std::vector<PictureInfo> picturesOf(const std::filesystem::path& file);

// The mean of each channel of page `page` (1-based) drawn by pdftoppm at 20 dpi.
std::vector<double> meanColour(const std::filesystem::path& file, int page = 1);

bool passesQPDFCheck(const std::filesystem::path& file);

}  // namespace vandrel::testing
