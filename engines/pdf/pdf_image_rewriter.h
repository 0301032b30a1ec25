#pragma once

// The pictures of a PDF down-sampled and re-encoded, the compressor's first road.

#include "engines/file_failure.h"

#include <qpdf/QPDFObjGen.hh>

#include <cstddef>
#include <filesystem>
#include <map>
#include <stop_token>

class QPDF;

namespace vandrel::PDFImageRewriter {

// The largest width and height, in points of the page's user space, at which
// one picture XObject is drawn.
struct DrawnSize {
    double width = 0;
    double height = 0;

    bool operator==(const DrawnSize&) const = default;
};

// Every picture XObject drawn by the pages or by the form XObjects they reach,
// with its largest drawn size, measured through the transformation matrix
// and its save stack. Pictures in annotation appearances, patterns and
// Type 3 glyphs are not visited.
std::map<QPDFObjGen, DrawnSize> drawnPictures(QPDF& document);

// The pictures re-encoded at once, beside the calling thread, by default.
std::size_t defaultWorkerCount();

// Writes a copy of `source` whose drawn pictures are down-sampled to `dpi` at
// their largest drawn size (when they hold more) and re-encoded as JPEG at
// `quality` (0...1). A picture is replaced only when its new stream is
// smaller. Pictures that are not 8-bit grey, RGB, CMYK, ICC-based or indexed
// on one of those, stencil masks, colour-key masked, JBIG2, CCITT or JPX
// coded, or drawn with a non-default /Decode, stay as they are; soft masks
// are kept. The copy keeps the source's encryption, with compressed streams
// and object streams.
//
// The pixel work of several pictures runs at once on `workers` threads
// (none: all on the calling thread), while the document itself stays on
// the calling thread; the bytes written do not depend on the number. The
// pictures held at once are at most about those of the page that has the
// most, decoded, and the new streams wait in an unnamed file beside
// `output` until the copy is written. A source that does not open fails
// with unreadable, a copy that cannot be written with writeFailed.
Outcome<Done> rewrite(const std::filesystem::path& source, const std::filesystem::path& output, double dpi,
                      double quality, std::stop_token stop = {}, std::size_t workers = defaultWorkerCount());

}  // namespace vandrel::PDFImageRewriter
