#include "results/engine_calls.h"

#include <memory>

namespace vandrel {

PreviewRenderer makePreviewRenderer(const std::filesystem::path& outputRoot) {
    PreviewRenderer::Parts parts;
    parts.outputRoot = outputRoot;
    parts.images = std::make_shared<FileEngineCalls<ImageEngine>>(ImageEngine(outputRoot));
    parts.pdfs = std::make_shared<FileEngineCalls<PDFEngine>>(PDFEngine(outputRoot));
    parts.zips = std::make_shared<ZipEngineCalls>(ZipEngine(outputRoot));
    parts.thumbnails = std::make_shared<EngineThumbnails>();
    return PreviewRenderer(std::move(parts));
}

}  // namespace vandrel
