/*
 * Installs an onRender step that turns input files into small real files on disk and reports them
 * as outputs. The step runs inside FakeRenderer's render, after the log entry, the delay and the
 * stamp check, and gets the run number that names the output folder. It reads the renderer's
 * factsOf by reference while rendering, so facts a test adds later still count. The `failing` set
 * is shared with the caller and can be changed between renders.
 */
#pragma once

#include <filesystem>
#include <set>
#include <string>

#include "engines/file_failure.h"
#include "tests/support/fake_renderer.h"
#include "tests/support/file_io.h"

namespace vandrel::testing {

// Makes the fake renderer write its outputs as real files under `root`
// ("r3/photo.jpg" holding "made by r3 from photo.jpg"), so that results can be
// saved, copied and found expired. Files named in `failing` fail to render.
inline void writeOutputsUnder(FakeRenderer& renderer, const std::filesystem::path& root,
                              std::shared_ptr<std::set<std::string>> failing = {}) {
    renderer.onRender = [&renderer, root, failing](const FakeRenderer::Files& files, const Recipe& recipe,
                                                   int run) -> RenderResult<std::vector<OutputFile>> {
        RenderFailure failure;
        std::vector<OutputFile> outputs;
        for (const auto& file : files) {
            if (failing && failing->contains(file.filename().string())) {
                failure.failures.push_back(FileFailure{file, FileFailureReason::writeFailed()});
                continue;
            }
            const auto found = renderer.factsOf.find(file);
            // The recipe's format wins, then the one in the file's facts, then JPEG, whatever the
            // input's own extension says.
            const FileFormat type = recipe.format                                             ? *recipe.format
                                    : found != renderer.factsOf.end() && found->second.format ? *found->second.format
                                                                                              : FileFormat::jpeg;
            const std::string name = file.stem().string() + "." + std::string(fileExtension(type));
            const std::filesystem::path location = root / ("r" + std::to_string(run)) / name;
            const std::string bytes = "made by r" + std::to_string(run) + " from " + file.filename().string();
            writeFile(location, bytes);
            outputs.push_back(OutputFile{
                .name = name, .type = type, .location = location, .bytes = static_cast<std::int64_t>(bytes.size())});
        }
        // One failed file makes the whole result a failure, but the other files' outputs travel in
        // it: three files with one failing carry two outputs.
        if (!failure.failures.empty()) {
            failure.outputs = std::move(outputs);
            return failure;
        }
        return outputs;
    };
}

}  // namespace vandrel::testing
