#pragma once

// The real engines behind the preview renderer.

#include "engines/pdf/pdf_thumbnail.h"
#include "engines/picture/picture_thumbnail.h"
#include "results/preview_renderer.h"
#include "engines/picture/image_engine.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/zip/zip_engine.h"
#include "results/idle_memory.h"

namespace vandrel {

// The real engines and picture makers behind the renderer's calls.

// The picture and PDF engines share one calling shape; the renderer passes no
// progress object.
template <class Engine>
class FileEngineCalls final : public PreviewRenderer::Images, public PreviewRenderer::PDFs {
public:
    explicit FileEngineCalls(Engine engine) : engine_(std::move(engine)) {}
    std::variant<FileFacts, FileFailure> facts(const std::filesystem::path& file) const override {
        return engine_.facts(file);
    }
    RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files, const Recipe& recipe,
                                                 std::stop_token stop) const override {
        const EngineWork work;
        return engine_.render(files, recipe, nullptr, std::move(stop));
    }

private:
    Engine engine_;
};

class ZipEngineCalls final : public PreviewRenderer::Zips {
public:
    explicit ZipEngineCalls(ZipEngine engine) : engine_(std::move(engine)) {}
    RenderResult<OutputFile> render(const std::vector<ZipEngine::Entry>& entries, std::string_view archiveName,
                                    std::stop_token stop) const override {
        const EngineWork work;
        return engine_.render(entries, archiveName, std::move(stop));
    }

private:
    ZipEngine engine_;
};

// Pictures through the picture engine's reader (shrink-on-load, orientation
// applied, its decode limits); a PDF's first page through poppler.
class EngineThumbnails final : public PreviewRenderer::Thumbnails {
public:
    std::optional<Image> picture(const std::filesystem::path& file, int side) const override {
        const EngineWork work;
        return shrinkPicture(file, side);
    }
    std::optional<Image> pdfFirstPage(const std::filesystem::path& file, int side) const override {
        const EngineWork work;
        return drawFirstPDFPage(file, side);
    }
};

// The application's renderer: every engine writes under `outputRoot` (the
// ready-results folder). `fitObserver` is the picture engine's, for measuring.
PreviewRenderer makePreviewRenderer(const std::filesystem::path& outputRoot, ImageEngine::FitObserver fitObserver = {});

}  // namespace vandrel
