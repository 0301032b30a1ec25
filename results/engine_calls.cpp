#include "results/engine_calls.h"

#include <memory>

namespace vandrel {
namespace {

// Each render already spreads its decode and encode over several threads;
// a few files at once fill the cores without holding every decoded picture
// of a large selection in memory.
constexpr int filesSideBySide = 4;

}  // namespace

PreviewRenderer makePreviewRenderer(const std::filesystem::path& outputRoot) {
    PreviewRenderer::Parts parts;
    parts.outputRoot = outputRoot;
    parts.images = std::make_shared<FileEngineCalls<ImageEngine>>(ImageEngine(outputRoot));
    parts.pdfs = std::make_shared<FileEngineCalls<PDFEngine>>(PDFEngine(outputRoot));
    parts.zips = std::make_shared<ZipEngineCalls>(ZipEngine(outputRoot));
    parts.thumbnails = std::make_shared<EngineThumbnails>();
    parts.filesSideBySide = filesSideBySide;
    return PreviewRenderer(std::move(parts));
}

}  // namespace vandrel
