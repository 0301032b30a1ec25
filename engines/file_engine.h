#pragma once

// The contract every file engine keeps, and the per-file render loop they share.

#include "core/file_facts.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "engines/file_failure.h"
#include "engines/progress.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <variant>
#include <vector>

namespace vandrel {

// What a render gives: its result, the partial success of RenderFailure, or a
// cancellation, which callers drop silently.
template <class T>
using RenderResult = std::variant<T, RenderFailure, Cancelled>;

// The picture and PDF engines. Engines are plain values holding the folder
// they write under; calls are synchronous, share no mutable state and may run
// on several threads at once. Cancellation is cooperative, through the stop
// token and the progress object's cancel flag.
class FileEngine {
public:
    virtual ~FileEngine() = default;

    virtual std::variant<FileFacts, FileFailure> facts(const std::filesystem::path& file) const = 0;

    // One or more outputs per input, in input order.
    virtual RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files,
                                                         const Recipe& recipe, Progress* progress,
                                                         std::stop_token stop) const = 0;
};

// What the work on one file gives.
using FileOutcome = std::variant<OutputFile, FileFailure, StageFailure, Cancelled>;
using RenderOneFile = std::function<FileOutcome(const std::filesystem::path& file)>;

// The per-file render loop every engine shares: files in order, a failed file
// never stops the loop, progress counts successes and failures alike, and a
// cancellation deletes the folders of the outputs made so far in this call.
// An exception escaping the work on a file is reported as encodeFailed.
RenderResult<std::vector<OutputFile>> renderEachFile(const std::vector<std::filesystem::path>& files,
                                                     Progress* progress, std::stop_token stop,
                                                     const RenderOneFile& renderOne);

}  // namespace vandrel
