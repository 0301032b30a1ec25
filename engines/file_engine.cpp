/*
 * Runs one callback over a list of files and sorts what it gives into outputs and failures.
 * Without failures the outputs alone are the result; with at least one, both lists are returned
 * together, even if no output was made. A cancellation, seen before a file or reported by the
 * callback, overrides both lists.
 */
#include "engines/file_engine.h"

#include "engines/output_folder.h"

#include <exception>

namespace vandrel {
namespace {

bool isCancelled(const std::stop_token& stop, const Progress* progress) {
    return stop.stop_requested() || (progress != nullptr && progress->isCancelled());
}

FileOutcome renderGuarded(const RenderOneFile& renderOne, const std::filesystem::path& file) {
    // An exception let through here would leave renderEachFile before its clean-up, and outputs
    // already made would not be discarded.
    try {
        return renderOne(file);
    } catch (...) {
        return FileFailure{file, FileFailureReason::encodeFailed()};
    }
}

}  // namespace

RenderResult<std::vector<OutputFile>> renderEachFile(const std::vector<std::filesystem::path>& files,
                                                     Progress* progress, std::stop_token stop,
                                                     const RenderOneFile& renderOne) {
    // A total the caller has already set is kept.
    if (progress != nullptr && progress->totalUnitCount() < 1) {
        progress->setTotalUnitCount(static_cast<std::int64_t>(files.size()));
    }
    std::vector<OutputFile> outputs;
    std::vector<FileFailure> failures;
    bool cancelled = false;
    for (const std::filesystem::path& file : files) {
        // Asked before each file, not after the last: a stop requested during the last file
        // cancels only if the callback itself reports it.
        if (isCancelled(stop, progress)) {
            cancelled = true;
            break;
        }
        FileOutcome outcome = renderGuarded(renderOne, file);
        if (std::holds_alternative<Cancelled>(outcome)) {
            cancelled = true;
            break;
        }
        if (auto* output = std::get_if<OutputFile>(&outcome)) {
            outputs.push_back(std::move(*output));
        } else if (auto* failure = std::get_if<FileFailure>(&outcome)) {
            failures.push_back(std::move(*failure));
        } else {
            // A StageFailure carries no file, so the loop adds the one it is on.
            failures.push_back(FileFailure{file, std::get<StageFailure>(outcome).reason});
        }
        if (progress != nullptr) {
            progress->addCompleted();
        }
    }
    if (cancelled) {
        for (const OutputFile& output : outputs) {
            discardOutput(output);
        }
        return Cancelled{};
    }
    if (failures.empty()) {
        return outputs;
    }
    return RenderFailure{std::move(outputs), std::move(failures)};
}

}  // namespace vandrel
