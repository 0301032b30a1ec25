#pragma once

#include "bar/model/pdf_thumbnail.h"
#include "bar/model/picture_thumbnail.h"
#include "bar/model/preview_renderer.h"
#include "engines/zip_engine.h"

namespace vandrel {

// The real engines and picture makers behind the renderer's calls.

class ZipEngineCalls final : public PreviewRenderer::Zips {
public:
    explicit ZipEngineCalls(ZipEngine engine) : engine_(std::move(engine)) {}
    RenderResult<OutputFile> render(const std::vector<ZipEngine::Entry>& entries, std::string_view archiveName,
                                    std::stop_token stop) const override {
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
        return shrinkPicture(file, side);
    }
    std::optional<Image> pdfFirstPage(const std::filesystem::path& file, int side) const override {
        return drawFirstPDFPage(file, side);
    }
};

}  // namespace vandrel
