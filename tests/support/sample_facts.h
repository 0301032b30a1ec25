#pragma once

// File facts as the renderer reports them for an ordinary picture or PDF, for
// tests that feed a bar or a batch without reading real files.

#include <cstdint>

#include "core/file_facts.h"
#include "core/file_format.h"

namespace vandrel::testing {

inline FileFacts pictureFacts(FileFormat format, std::int64_t bytes, std::int64_t width, std::int64_t height,
                              bool hasLocation = false) {
    FileFacts facts;
    facts.format = format;
    facts.bytes = bytes;
    facts.dimensions = PixelSize{width, height};
    facts.hasLocation = hasLocation;
    facts.isSRGB = true;
    facts.frames = 1;
    return facts;
}

// An A4 document of the given size and page count.
inline FileFacts pdfFacts(std::int64_t bytes, std::int64_t pages) {
    FileFacts facts;
    facts.format = FileFormat::pdf;
    facts.bytes = bytes;
    facts.dimensions = PixelSize{595, 842};
    facts.pages = pages;
    facts.isSRGB = true;
    facts.frames = 1;
    return facts;
}

}  // namespace vandrel::testing
