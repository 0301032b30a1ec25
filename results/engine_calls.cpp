#include "results/engine_calls.h"

#include <algorithm>
#include <memory>

namespace vandrel {
namespace {

// Four files at once, and more where the pool has the workers: a PNG render
// inflates and deflates on one thread for most of its time, so with fewer
// files than cores a fifth file waits a whole render while cores stand idle;
// renders that spread over threads (JPEG and HEVC coding) share the cores
// either way. Two workers stay free for facts, thumbnails and clean-up, and
// at most eight files are under way, so a large selection never holds every
// decoded picture in memory.
int filesSideBySide() {
    const int workers = static_cast<int>(ThreadPool::shared().workerCount());
    return std::clamp(workers - 2, 4, 8);
}

}  // namespace

PreviewRenderer makePreviewRenderer(const std::filesystem::path& outputRoot, ImageEngine::FitObserver fitObserver) {
    PreviewRenderer::Parts parts;
    parts.outputRoot = outputRoot;
    parts.images = std::make_shared<FileEngineCalls<ImageEngine>>(ImageEngine(outputRoot, std::move(fitObserver)));
    parts.pdfs = std::make_shared<FileEngineCalls<PDFEngine>>(PDFEngine(outputRoot));
    parts.zips = std::make_shared<ZipEngineCalls>(ZipEngine(outputRoot));
    parts.thumbnails = std::make_shared<EngineThumbnails>();
    parts.filesSideBySide = filesSideBySide();
    parts.folders = &FolderWatcher::shared();
    return PreviewRenderer(std::move(parts));
}

}  // namespace vandrel
