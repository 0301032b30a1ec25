#pragma once

// The picture engine.

#include "core/file_facts.h"
#include "core/file_format.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "engines/file_engine.h"
#include "engines/picture/size_fitter.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace vandrel {

// The engine for pictures. For each input and one recipe it writes one output
// file in a new folder under its output root, by the cheapest road that meets
// the recipe: an unchanged byte copy, a metadata-only rewrite, or a redraw
// and encode through the pipeline, searching quality and scale when the
// recipe asks for a byte window. Every written file is read back and checked
// before it is returned.
class ImageEngine : public FileEngine {
public:
    // Receives the fitter's attempts after each fitted encode; for measuring.
    using FitObserver = std::function<void(const std::vector<SizeFitter::Attempt>&)>;

    explicit ImageEngine(std::filesystem::path outputRoot, FitObserver fitObserver = {});

    // The facts of a file; fileNotFound when nothing is at the path.
    std::variant<FileFacts, FileFailure> facts(const std::filesystem::path& file) const override;

    RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files, const Recipe& recipe,
                                                 Progress* progress, std::stop_token stop) const override;

    FileOutcome renderOne(const std::filesystem::path& file, const Recipe& recipe, std::stop_token stop = {}) const;

    // The name the output is handed over with; at most 255 bytes of UTF-8. An
    // extension that names a picture type (by the system's content types, as
    // the PDF engine decides it) is replaced; any other is kept before the new one.
    static std::string outputName(const std::filesystem::path& file, FileFormat outputFormat,
                                  std::optional<FileFormat> inputFormat, bool safe);

    // The quality of the first encode, 0...1.
    static double startQuality(const Recipe& recipe, const FileFacts& facts, FileFormat outputFormat);

    // The recipe's format, else the input's when it is a convert target, else png.
    static FileFormat outputFormat(const Recipe& recipe, std::optional<FileFormat> inputFormat);

    const std::filesystem::path& outputRoot() const { return outputRoot_; }

private:
    std::filesystem::path outputRoot_;
    FitObserver fitObserver_;
};

}  // namespace vandrel
