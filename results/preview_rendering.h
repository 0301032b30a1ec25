#pragma once

// The file work every surface asks for: facts, thumbnails, renders, archives and
// discarding results.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "results/ready_file.h"
#include "core/file_facts.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "engines/file_engine.h"
#include "platform/async/executor.h"
#include "platform/async/task.h"
#include "platform/files/folder_watcher.h"
#include "platform/image/image.h"

namespace vandrel {

// The version of each input that was checked (its facts' stamp), by path.
using CheckedVersions = std::map<std::filesystem::path, FileStamp>;

// All file work of a bar, the workbench and the batch tools: what a file is,
// a small picture of it, a render of a recipe over files, one archive of ready
// files, and throwing rendered results away. Callers await these from the main
// executor; the work runs on the thread pool. Any number of calls may run at
// once; there is no opening or closing step.
//
// Render and zip give the engines' outcome: the result, a RenderFailure that
// carries the outputs that were made beside the failed files, or Cancelled. A
// cancelled caller (its task's stop token) also ends as cancelled, silently,
// and whatever the call had made is deleted first.
class PreviewRendering {
public:
    virtual ~PreviewRendering() = default;

    // Never fails: a file the engines cannot read gives its size only, marked
    // read-blocked when the system refused to let us open it.
    virtual Task<FileFacts> facts(std::filesystem::path file) const = 0;

    // At most 132 pixels a side, upright; a PDF's first page on white in a
    // 132 × 132 square. None when no picture can be made.
    virtual Task<std::optional<Image>> thumbnail(std::filesystem::path file) const = 0;

    // The outputs in input order (and within one input, in the engine's order).
    // An input with a checked version is made into a copy only as that version:
    // one written, cut or replaced after it was checked, or while it is read,
    // fails as changedSinceChecked and nothing made of it is kept.
    virtual Task<RenderResult<std::vector<OutputFile>>> render(std::vector<std::filesystem::path> files, Recipe recipe,
                                                               CheckedVersions checked) const = 0;

    // One ZIP of the ready files, in order, each under its name. An original
    // with a checked version goes in only as that version, as a render reads it.
    virtual Task<RenderResult<OutputFile>> zip(std::vector<ReadyFile> files, std::string archiveName) const = 0;

    // Deletes the result folder of each output; never fails. Runs to its end
    // even when its caller is cancelled.
    virtual Task<void> discard(std::vector<OutputFile> outputs) const = 0;

    // Whether any output is no longer where it was made: swept for age while
    // still shown, or removed by a cache cleaner. Blocking, but only a look.
    virtual bool hasLost(const std::vector<OutputFile>& outputs) const;

    // Tells when files on show may have changed on disk (written, cut, replaced or deleted):
    // `onChange` runs on `executor` with those of `files` to look at again, once they have settled,
    // and `onWriting`, when given, with those being written meanwhile, for as long as the watch
    // lives. None where nothing watches the disk.
    virtual std::unique_ptr<FileWatch> watch(const std::vector<std::filesystem::path>& files, Executor& executor,
                                             FolderWatcher::OnChange onChange,
                                             FolderWatcher::OnWriting onWriting = {}) const;

    // The same watch, made away from the caller's executor: placing thousands of files, each one's
    // link, each folder's watch and the stamps where nothing tells of changes are file work, which
    // a folder that answers slowly (a network share, a FUSE file system that hangs) would hold for
    // as long as it likes. The watch is in place once this ends. Here it is made at once.
    virtual Task<std::unique_ptr<FileWatch>> watchAway(std::vector<std::filesystem::path> files, Executor& executor,
                                                       FolderWatcher::OnChange onChange,
                                                       FolderWatcher::OnWriting onWriting = {}) const;

    // Of the files whose facts were read, those that are no longer the version read (none: nothing
    // regular was there), looked at away from the caller's executor; here at once.
    using KnownVersions = std::map<std::filesystem::path, std::optional<FileStamp>>;
    virtual Task<std::vector<std::filesystem::path>> changedSince(KnownVersions known) const;
};

// The files of `known` that are no longer the version known, looked at now.
std::vector<std::filesystem::path> changedNow(const PreviewRendering::KnownVersions& known);

}  // namespace vandrel
