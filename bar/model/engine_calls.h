#pragma once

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

}  // namespace vandrel
