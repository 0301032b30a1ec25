#pragma once

// The PDF engine: merges, page jobs, pictures made PDFs, metadata removal and
// compression.

#include "engines/file_engine.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace vandrel {

// The file engine for PDF work: merges PDFs and pictures into one PDF,
// extracts or splits pages, turns pictures into PDFs, removes a PDF's
// metadata and compresses it. Intermediate files live in a private
// ".work-UUID" folder under the output root, removed when the render ends
// whatever the outcome; every result is re-opened and compared with what it
// must show before it is returned.
class PDFEngine final : public FileEngine {
public:
    // `namesImage` tells whether a file-name extension names a picture type,
    // for output names; by default the system's content types tell.
    explicit PDFEngine(std::filesystem::path outputRoot,
                       std::function<bool(std::string_view extension)> namesImage = {});

    const std::filesystem::path& outputRoot() const { return outputRoot_; }

    // PDF facts for a file whose content is a PDF, picture facts otherwise.
    std::variant<FileFacts, FileFailure> facts(const std::filesystem::path& file) const override;

    RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files, const Recipe& recipe,
                                                 Progress* progress, std::stop_token stop = {}) const override;

private:
    std::filesystem::path outputRoot_;
    std::function<bool(std::string_view)> namesImage_;
};

}  // namespace vandrel
