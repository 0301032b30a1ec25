#pragma once

// Pages redrawn as pictures with their text kept, the compressor's fallback for
// vector-heavy documents.

#include "engines/file_failure.h"

#include <cstdint>
#include <filesystem>
#include <stop_token>

class QPDF;

namespace vandrel::PDFPageImages {

// Whether a document's pages may become pictures: mostly vector drawing (on
// average at least 2000 path operators a page, at least 20 times as many
// path as text operators), not encrypted, no rotated page, and no
// annotation but links. The counts come from the content scan.
bool isSuitable(QPDF& document, std::int64_t pathOperators, std::int64_t textOperators, std::int64_t pages);

// Redraws every page as a JPEG picture of `dpi` at `quality` (0...1) with an
// invisible text layer, so the text stays searchable and copyable. URL links
// are kept, internal links lead to the named destinations "page-i", the
// bookmarks are rebuilt onto the new pages, and the information dictionary
// keeps Title, Author, Subject and Creator. A page bitmap larger than 20000
// pixels a side or 200000000 pixels fails the write before any drawing.
// Peak memory is about one page bitmap: each is released before the next.
// A failed write (writeFailed when only the writing failed, encodeFailed for
// anything else) may leave the output partly written.
Outcome<Done> write(QPDF& source, const std::filesystem::path& sourceFile, const std::filesystem::path& output,
                    double dpi, double quality, std::stop_token stop = {});

}  // namespace vandrel::PDFPageImages
