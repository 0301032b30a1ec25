#pragma once

// Pictures written as PDF pages: the page layout for a page size and the one-page
// document.

#include "core/recipe.h"
#include "engines/file_failure.h"
#include "engines/picture/picture_reader.h"

#include <cstdint>
#include <filesystem>
#include <variant>

namespace vandrel {

struct PDFRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const PDFRect&) const = default;
};

struct PicturePageLayout {
    PDFRect page;     // the media box
    PDFRect picture;  // where the picture stands on it

    bool operator==(const PicturePageLayout&) const = default;
};

struct PointSize {
    double width = 0;
    double height = 0;

    bool operator==(const PointSize&) const = default;
};

// The picture's printed size in points, upright: its pixels at its DPI (72
// when it states none), the longer side at most 842 points, each side at
// least 1.
PointSize picturePointSize(const OpenedImage& picture);
PointSize picturePointSize(PixelSize storedSize, std::optional<double> dpi, int orientation);

// The picture's own size, or centred on an A4 or Letter page (turned to
// landscape for a landscape picture) with at least 24 points free on every
// side, never enlarged.
PicturePageLayout picturePageLayout(PointSize picture, Recipe::PDFOptions::PageSize pageSize);

// Writes `picture` as the only page of a new PDF file and gives its frame
// count (only the first frame is drawn). JPEG sources are embedded as their
// own compressed data, stripped of metadata, and placed upright by the page
// transform; opaque HEIC, WebP, AVIF and other pictures go through JPEG at
// quality 0.90; PNG, TIFF, GIF and BMP stay lossless; transparency becomes a
// soft mask. Fails with tooLargeForFormat(pdf) before decoding a picture
// beyond the limits, unreadable, encodeFailed or writeFailed.
Outcome<std::int64_t> picturePDFPage(const OpenedImage& picture, Recipe::PDFOptions::PageSize pageSize,
                                     const std::filesystem::path& destination);

}  // namespace vandrel
