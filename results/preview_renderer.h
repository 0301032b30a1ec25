#pragma once

// The preview renderer: the file work of every surface, routed to the engines.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <variant>
#include <vector>

#include "results/preview_rendering.h"
#include "platform/protected_folders/protected_folders.h"
#include "engines/file_failure.h"
#include "engines/zip/zip_engine.h"
#include "platform/async/thread_pool.h"

namespace vandrel {

// The application's PreviewRendering: routes each file to the picture, PDF or
// ZIP engine, all writing under one output root, and keeps no state of its
// own, so copies are interchangeable.
//
// Routing is by content, never by name: facts come from the PDF engine (PDF
// facts for a PDF, picture facts otherwise); a recipe that makes a PDF or
// works on pages goes to the PDF engine whole; otherwise each file goes alone
// to the PDF engine when its facts say PDF and to the picture engine when they
// say anything else or cannot be read. Thumbnails go to the PDF page drawer
// when "%PDF-" occurs in the file's first 1024 bytes (the engines' own sniff).
//
// An input with a checked version is held open from before the engines read it
// until after they are done, and must be that version throughout: as it is
// opened, and, once they are done, both as the file held open and as the file
// its path leads to. The engines open inputs by path, so this is how a file
// written, cut or replaced between the check and the render, or during it, is
// told apart; its outputs are deleted and it fails as changedSinceChecked. For
// a merged PDF or a ZIP one changed input fails the whole call.
//
// Files that are not regular files (a FIFO, a device, a folder) are never
// opened by the facts or the thumbnail: they get size-only facts and no
// thumbnail. Thumbnails are background work on the pool: they start only when
// no other work waits, one at a time.
class PreviewRenderer final : public PreviewRendering {
public:
    // What the renderer calls of the engines and picture makers. Calls are
    // synchronous, run on the pool, and may run several at once.
    class Images {
    public:
        virtual ~Images() = default;
        virtual RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files,
                                                             const Recipe& recipe, std::stop_token stop) const = 0;
    };
    class PDFs {
    public:
        virtual ~PDFs() = default;
        // Fails only when no file exists at the path.
        virtual std::variant<FileFacts, FileFailure> facts(const std::filesystem::path& file) const = 0;
        virtual RenderResult<std::vector<OutputFile>> render(const std::vector<std::filesystem::path>& files,
                                                             const Recipe& recipe, std::stop_token stop) const = 0;
    };
    class Zips {
    public:
        virtual ~Zips() = default;
        virtual RenderResult<OutputFile> render(const std::vector<ZipEngine::Entry>& entries,
                                                std::string_view archiveName, std::stop_token stop) const = 0;
    };
    class Thumbnails {
    public:
        virtual ~Thumbnails() = default;
        // The picture shrunk on load to at most `side` pixels, upright.
        virtual std::optional<Image> picture(const std::filesystem::path& file, int side) const = 0;
        // Page 1 fitted, aspect kept, into a side × side square of white.
        virtual std::optional<Image> pdfFirstPage(const std::filesystem::path& file, int side) const = 0;
    };

    using ReadAccess = std::function<ProtectedFolders::ReadAccess(const std::filesystem::path&)>;

    struct Parts {
        std::filesystem::path outputRoot;  // where every engine writes; results are deleted only below it
        std::shared_ptr<const Images> images;
        std::shared_ptr<const PDFs> pdfs;
        std::shared_ptr<const Zips> zips;
        std::shared_ptr<const Thumbnails> thumbnails;
        // How facts learn that the system refused to let us read a file.
        ReadAccess readAccess = [](const std::filesystem::path& file) { return probeReadAccess(file); };
        ThreadPool* pool = nullptr;  // the shared pool when null
        // How many files of one render call the picture and PDF engines may
        // work on at once. Outputs, failures and clean-up are the same as one
        // at a time; only the engines' calls interleave.
        int filesSideBySide = 1;
        // Watches the files on show; none: nothing is watched.
        FolderWatcher* folders = nullptr;
    };

    static constexpr int thumbnailSide = 132;

    explicit PreviewRenderer(Parts parts);

    Task<FileFacts> facts(std::filesystem::path file) const override;
    Task<std::optional<Image>> thumbnail(std::filesystem::path file) const override;
    Task<RenderResult<std::vector<OutputFile>>> render(std::vector<std::filesystem::path> files, Recipe recipe,
                                                       CheckedVersions checked) const override;
    Task<RenderResult<OutputFile>> zip(std::vector<ReadyFile> files, std::string archiveName) const override;
    Task<void> discard(std::vector<OutputFile> outputs) const override;
    std::unique_ptr<FileWatch> watch(const std::vector<std::filesystem::path>& files, Executor& executor,
                                     FolderWatcher::OnChange onChange,
                                     FolderWatcher::OnWriting onWriting = {}) const override;
    // On the pool.
    Task<std::unique_ptr<FileWatch>> watchAway(std::vector<std::filesystem::path> files, Executor& executor,
                                               FolderWatcher::OnChange onChange,
                                               FolderWatcher::OnWriting onWriting = {}) const override;
    Task<std::vector<std::filesystem::path>> changedSince(KnownVersions known) const override;

    const std::filesystem::path& outputRoot() const { return parts_->outputRoot; }

private:
    std::shared_ptr<const Parts> parts_;  // shared by copies and by calls still running
};

}  // namespace vandrel
