#include "results/preview_renderer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <utility>

#include "platform/files/file_stamp.h"
#include "platform/files/regular_file.h"
#include "results/result_folders.h"
#include "engines/picture/picture_reader.h"

namespace vandrel {
namespace {

using Path = std::filesystem::path;
using Outputs = std::vector<OutputFile>;
using Parts = PreviewRenderer::Parts;

ThreadPool& poolOf(const Parts& parts) { return parts.pool ? *parts.pool : ThreadPool::shared(); }

// What the file system says of a path, without opening it.
struct Entry {
    bool exists = false;
    bool isRegular = false;
    std::int64_t bytes = 0;            // for regular files only
    std::optional<FileStamp> stamp{};  // for regular files only
    int error = 0;                     // why it could not be looked at
};

Entry entryAt(const Path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return {.error = errno};
    const bool isRegular = S_ISREG(info.st_mode);
    if (!isRegular) return {true, false, 0, std::nullopt};
    return {true, true, static_cast<std::int64_t>(info.st_size), stampOf(info)};
}

// What keeps the file from being read at all, found without waiting on anything: a path that
// leads nowhere, anything but a regular file (never opened: a FIFO would block, a device may act
// on being opened), and a regular file this user may not open. A refusal of the system's
// protection (EPERM) is the protected folders' to tell.
std::optional<FileFacts::Unreadable> unreadableAt(const Path& file, const Entry& entry) {
    if (!entry.exists) return entry.error == EPERM ? std::nullopt : std::optional(unreadableFor(entry.error));
    if (!entry.isRegular) return FileFacts::Unreadable::notAFile;
    const FileDescriptor opened(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened.isOpen() && errno != EPERM) return unreadableFor(errno);
    return std::nullopt;
}

FileFacts sizeOnlyFacts(const Parts& parts, const Path& file, std::int64_t bytes) {
    FileFacts facts = FileFacts::sizeOnly(bytes);
    facts.isReadBlocked = parts.readAccess(file) == ProtectedFolders::ReadAccess::refusedByProtection;
    return facts;
}

// The stamp is taken before the engines read: a file written while they read it then no longer
// matches it, so a hand-over of the file as it is finds it changed rather than taking facts of
// a half-written file for those of the file it became.
FileFacts readFacts(const Parts& parts, const Path& file) {
    const Entry entry = entryAt(file);
    if (const std::optional<FileFacts::Unreadable> why = unreadableAt(file, entry)) {
        return FileFacts::unreadableFile(*why);
    }
    if (entry.bytes == 0) {
        // Nothing in it to read, whatever its name says; the version stays, so that its writing is
        // seen when it comes.
        FileFacts facts = FileFacts::unreadableFile(FileFacts::Unreadable::empty);
        facts.stamp = entry.stamp;
        return facts;
    }
    auto result = parts.pdfs->facts(file);
    if (auto* facts = std::get_if<FileFacts>(&result)) {
        if (!facts->format) {
            facts->isReadBlocked = parts.readAccess(file) == ProtectedFolders::ReadAccess::refusedByProtection;
        }
        facts->stamp = entry.stamp;
        return *facts;
    }
    const Entry now = entryAt(file);
    FileFacts facts = sizeOnlyFacts(parts, file, now.bytes);
    facts.stamp = now.stamp;
    return facts;
}

std::optional<Image> makeThumbnail(const Parts& parts, const Path& file) {
    if (!entryAt(file).isRegular) return std::nullopt;
    constexpr int side = PreviewRenderer::thumbnailSide;
    std::optional<Image> picture = looksLikePDF(file) ? parts.thumbnails->pdfFirstPage(file, side)
                                                      : parts.thumbnails->picture(file, side);
    if (picture && (picture->width() > side || picture->height() > side)) return std::nullopt;
    return picture;
}

std::vector<Path> locationsOf(const Outputs& outputs) {
    std::vector<Path> locations;
    locations.reserve(outputs.size());
    for (const OutputFile& output : outputs) locations.push_back(output.location);
    return locations;
}

Outputs outputsOf(const RenderResult<Outputs>& result) {
    if (const auto* outputs = std::get_if<Outputs>(&result)) return *outputs;
    if (const auto* failure = std::get_if<RenderFailure>(&result)) return failure->outputs;
    return {};
}

Outputs outputsOf(const RenderResult<OutputFile>& result) {
    if (const auto* output = std::get_if<OutputFile>(&result)) return {*output};
    if (const auto* failure = std::get_if<RenderFailure>(&result)) return failure->outputs;
    return {};
}

bool makesOnePDF(const Recipe& recipe) { return recipe.format == FileFormat::pdf || recipe.pdf.pages.has_value(); }

// How a checked input is held while the engines read it by its path.
enum class Holding {
    // Open: a check by its path alone could not tell it from a file put in its place that was given
    // its identity (device, inode) once it was let go.
    open,
    // By its path alone: an engine that opens each input only while it reads it (the ZIP engine,
    // which may take tens of thousands) compares the version itself while the input is open.
    byPath,
};

// An input held while the engines read it by its path: its checked version is what they read
// only if the file was that version as it was opened here, and still is once they are done, as
// the file held open (a write or a cut in place) and as the file its path leads to (another file
// put in its place). Holding it open keeps its identity from being given to another file meanwhile.
class HeldVersion {
public:
    HeldVersion(Path file, FileStamp checked, Holding holding) : file_(std::move(file)), checked_(checked) {
        RegularFile opened;
        if (holding == Holding::byPath || openRegularFile(file_, opened)) {
            // Out of descriptors (a merge of very many files), or no longer readable, which the
            // engines will find too: the file is then judged by its path alone.
            wasChecked_ = currentStamp(file_) == checked_;
            return;
        }
        wasChecked_ = stampOf(opened.status) == checked_;
        descriptor_ = std::move(opened.descriptor);
    }

    const Path& file() const { return file_; }

    bool isChecked() const {
        if (!wasChecked_ || currentStamp(file_) != checked_) return false;
        if (!descriptor_.isOpen()) return true;
        struct stat held {};
        return ::fstat(descriptor_.get(), &held) == 0 && stampOf(held) == checked_;
    }

private:
    Path file_;
    FileStamp checked_;
    FileDescriptor descriptor_;
    bool wasChecked_ = false;
};

std::vector<HeldVersion> holdChecked(const std::vector<Path>& files, const CheckedVersions& checked, Holding holding) {
    std::vector<HeldVersion> held;
    for (const Path& file : files) {
        if (const auto found = checked.find(file); found != checked.end()) {
            held.emplace_back(file, found->second, holding);
        }
    }
    return held;
}

std::vector<FileFailure> changedAmong(const std::vector<HeldVersion>& held) {
    std::vector<FileFailure> changed;
    for (const HeldVersion& version : held) {
        if (!version.isChecked()) changed.push_back({version.file(), FileFailureReason::changedSinceChecked()});
    }
    return changed;
}

// The engines' work on `files`, kept only when each of them that has a checked version was that
// version from before the work until after it; otherwise whatever it made is deleted.
template <class Made, class Work>
RenderResult<Made> renderChecked(const Parts& parts, const std::vector<Path>& files, const CheckedVersions& checked,
                                 const Work& work, Holding holding = Holding::open) {
    const std::vector<HeldVersion> held = holdChecked(files, checked, holding);
    if (std::vector<FileFailure> changed = changedAmong(held); !changed.empty()) {
        return RenderFailure{{}, std::move(changed)};
    }
    RenderResult<Made> result = work();
    if (std::holds_alternative<Cancelled>(result)) return result;
    if (std::vector<FileFailure> changed = changedAmong(held); !changed.empty()) {
        removeResultFoldersOf(parts.outputRoot, locationsOf(outputsOf(result)));
        return RenderFailure{{}, std::move(changed)};
    }
    return result;
}

RenderResult<Outputs> renderOneFile(const Parts& parts, const Path& file, const Recipe& recipe,
                                    const CheckedVersions& checked, const std::stop_token& stop) {
    return renderChecked<Outputs>(parts, {file}, checked, [&] {
        const auto facts = parts.pdfs->facts(file);
        const auto* known = std::get_if<FileFacts>(&facts);
        if (known && known->format == FileFormat::pdf) return parts.pdfs->render({file}, recipe, stop);
        return parts.images->render({file}, recipe, stop);
    });
}

// What one file's render left: its outputs, its failures, or a cancel.
struct FileOutcome {
    RenderResult<Outputs> result = Outputs{};
    std::exception_ptr error;
};

// The outcomes in file order: outputs and failures joined as they come; a
// cancellation or an unexpected error anywhere deletes everything made.
RenderResult<Outputs> joined(const Parts& parts, const std::vector<FileOutcome>& outcomes) {
    Outputs outputs;
    std::vector<FileFailure> failures;
    std::exception_ptr error;
    bool cancelled = false;
    for (const FileOutcome& outcome : outcomes) {
        if (outcome.error && !error) error = outcome.error;
        if (auto* made = std::get_if<Outputs>(&outcome.result)) {
            outputs.insert(outputs.end(), made->begin(), made->end());
        } else if (auto* failure = std::get_if<RenderFailure>(&outcome.result)) {
            outputs.insert(outputs.end(), failure->outputs.begin(), failure->outputs.end());
            failures.insert(failures.end(), failure->failures.begin(), failure->failures.end());
        } else {
            cancelled = true;
        }
    }
    if (error || cancelled) {
        removeResultFoldersOf(parts.outputRoot, locationsOf(outputs));
        if (error) std::rethrow_exception(error);
        return Cancelled{};
    }
    if (!failures.empty()) return RenderFailure{std::move(outputs), std::move(failures)};
    return outputs;
}

// The files of one call shared out between the calling pool thread and
// helpers posted to the pool (none: one file at a time, in order). Each takes
// the next file not yet taken; a failed file never stops the others, a
// cancellation or an unexpected error stops the taking. A helper that starts
// once every file is taken does nothing, so the caller only ever waits for
// renders under way, never for a job still queued.
struct SideBySide {
    SideBySide(std::shared_ptr<const Parts> parts, std::vector<Path> files, Recipe recipe, CheckedVersions checked,
               std::stop_token stop)
        : parts(std::move(parts)),
          files(std::move(files)),
          recipe(std::move(recipe)),
          checked(std::move(checked)),
          stop(std::move(stop)),
          outcomes(this->files.size()) {}

    const std::shared_ptr<const Parts> parts;
    const std::vector<Path> files;
    const Recipe recipe;
    const CheckedVersions checked;
    const std::stop_token stop;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FileOutcome> outcomes;  // each written by the one thread that took its file
    std::size_t taken = 0;
    std::size_t finished = 0;
    bool ended = false;  // cancelled or broken: no further file is taken

    // Renders files until none is left to take.
    void work() {
        for (;;) {
            std::size_t index = 0;
            {
                std::lock_guard lock(mutex);
                if (ended || taken == files.size()) return;
                index = taken++;
            }
            FileOutcome& outcome = outcomes[index];
            if (stop.stop_requested()) {
                outcome.result = Cancelled{};
            } else {
                try {
                    outcome.result = renderOneFile(*parts, files[index], recipe, checked, stop);
                } catch (...) {
                    outcome.error = std::current_exception();
                }
            }
            std::lock_guard lock(mutex);
            if (outcome.error || std::holds_alternative<Cancelled>(outcome.result)) ended = true;
            ++finished;
            changed.notify_all();
        }
    }
};

RenderResult<Outputs> renderSideBySide(const std::shared_ptr<const Parts>& parts, const std::vector<Path>& files,
                                       const Recipe& recipe, const CheckedVersions& checked,
                                       const std::stop_token& stop) {
    auto shared = std::make_shared<SideBySide>(parts, files, recipe, checked, stop);
    const std::size_t atOnce = std::min(static_cast<std::size_t>(std::max(parts->filesSideBySide, 1)), files.size());
    const std::size_t helpers = atOnce - 1;
    for (std::size_t helper = 0; helper < helpers; ++helper) {
        poolOf(*parts).post([shared] { shared->work(); });
    }
    shared->work();
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->finished == shared->taken; });
    // Files never taken (after a cancel or an error) count as cancelled.
    std::vector<FileOutcome> outcomes(shared->outcomes.begin(),
                                      shared->outcomes.begin() + static_cast<std::ptrdiff_t>(shared->taken));
    lock.unlock();
    return joined(*parts, outcomes);
}

RenderResult<Outputs> renderFiles(const std::shared_ptr<const Parts>& parts, const std::vector<Path>& files,
                                  const Recipe& recipe, const CheckedVersions& checked, const std::stop_token& stop) {
    if (files.empty()) return Outputs{};
    if (makesOnePDF(recipe)) {
        return renderChecked<Outputs>(*parts, files, checked, [&] { return parts->pdfs->render(files, recipe, stop); });
    }
    return renderSideBySide(parts, files, recipe, checked, stop);
}

// Runs to its end even when the calling task is being cancelled: it is how a
// cancelled call cleans up.
Task<void> removeOutputs(std::shared_ptr<const Parts> parts, Outputs outputs) {
    if (outputs.empty()) co_return;
    auto work = [parts, locations = locationsOf(outputs)] { removeResultFoldersOf(parts->outputRoot, locations); };
    auto removal = onPool(std::move(work), poolOf(*parts)).evenIfCancelled();
    co_await removal;
}

Task<FileFacts> factsTask(std::shared_ptr<const Parts> parts, Path file) {
    auto reading = onPool([parts, file] { return readFacts(*parts, file); }, poolOf(*parts));
    co_return co_await reading;
}

Task<std::optional<Image>> thumbnailTask(std::shared_ptr<const Parts> parts, Path file) {
    // Behind renders: a thumbnail is never what a person waits for.
    auto drawing = onPool([parts, file] { return makeThumbnail(*parts, file); }, poolOf(*parts)).inBackground();
    co_return co_await drawing;
}

Task<std::unique_ptr<FileWatch>> watchTask(std::shared_ptr<const Parts> parts, std::vector<Path> files,
                                           Executor& executor, FolderWatcher::OnChange onChange,
                                           FolderWatcher::OnWriting onWriting) {
    if (!parts->folders) co_return nullptr;
    auto work = [parts, files = std::move(files), &executor, onChange = std::move(onChange),
                 onWriting = std::move(onWriting)]() mutable {
        return parts->folders->watch(files, executor, std::move(onChange), std::move(onWriting));
    };
    auto watching = onPool(std::move(work), poolOf(*parts));
    co_return co_await watching;
}

Task<std::vector<Path>> changedSinceTask(std::shared_ptr<const Parts> parts, PreviewRendering::KnownVersions known) {
    auto work = [known = std::move(known)] { return changedNow(known); };
    auto looking = onPool(std::move(work), poolOf(*parts));
    co_return co_await looking;
}

// Awaitables are made in statements of their own: g++ 12 mishandles
// temporaries with init-captures inside a co_await expression.
//
// The engines' work is awaited even past a cancel, so that outputs finished
// just as the caller gave up are deleted instead of left behind.
template <class Result, class Work>
Task<Result> engineWork(std::shared_ptr<const Parts> parts, Work work) {
    auto running = onPool(std::move(work), poolOf(*parts)).evenIfCancelled();
    auto result = co_await running;
    const std::stop_token stop = co_await currentStopToken();
    if (stop.stop_requested() && !std::holds_alternative<Cancelled>(result)) {
        Task<void> removal = removeOutputs(parts, outputsOf(result));
        co_await removal;
        co_return Cancelled{};
    }
    co_return result;
}

Task<RenderResult<Outputs>> renderTask(std::shared_ptr<const Parts> parts, std::vector<Path> files, Recipe recipe,
                                       CheckedVersions checked) {
    auto work = [parts, files = std::move(files), recipe = std::move(recipe), checked = std::move(checked)](
                    std::stop_token stop) { return renderFiles(parts, files, recipe, checked, stop); };
    return engineWork<RenderResult<Outputs>>(std::move(parts), std::move(work));
}

Task<RenderResult<OutputFile>> zipTask(std::shared_ptr<const Parts> parts, std::vector<ReadyFile> files,
                                       std::string archiveName) {
    std::vector<ZipEngine::Entry> entries;
    std::vector<Path> originals;
    CheckedVersions checked;
    entries.reserve(files.size());
    for (ReadyFile& file : files) {
        std::optional<FileStamp> version;
        if (file.isOriginal && file.checked) {
            originals.push_back(file.location);
            checked.insert_or_assign(file.location, *file.checked);
            version = file.checked;
        }
        entries.push_back({std::move(file.location), std::move(file.name), version});
    }
    auto work = [parts, entries = std::move(entries), archiveName = std::move(archiveName),
                 originals = std::move(originals), checked = std::move(checked)](std::stop_token stop) {
        return renderChecked<OutputFile>(
            *parts, originals, checked, [&] { return parts->zips->render(entries, archiveName, stop); },
            Holding::byPath);
    };
    return engineWork<RenderResult<OutputFile>>(std::move(parts), std::move(work));
}

}  // namespace

PreviewRenderer::PreviewRenderer(Parts parts) : parts_(std::make_shared<const Parts>(std::move(parts))) {}

Task<FileFacts> PreviewRenderer::facts(std::filesystem::path file) const { return factsTask(parts_, std::move(file)); }

Task<std::optional<Image>> PreviewRenderer::thumbnail(std::filesystem::path file) const {
    return thumbnailTask(parts_, std::move(file));
}

Task<RenderResult<Outputs>> PreviewRenderer::render(std::vector<std::filesystem::path> files, Recipe recipe,
                                                    CheckedVersions checked) const {
    return renderTask(parts_, std::move(files), std::move(recipe), std::move(checked));
}

Task<RenderResult<OutputFile>> PreviewRenderer::zip(std::vector<ReadyFile> files, std::string archiveName) const {
    return zipTask(parts_, std::move(files), std::move(archiveName));
}

Task<void> PreviewRenderer::discard(std::vector<OutputFile> outputs) const {
    return removeOutputs(parts_, std::move(outputs));
}

std::unique_ptr<FileWatch> PreviewRenderer::watch(const std::vector<std::filesystem::path>& files, Executor& executor,
                                                  FolderWatcher::OnChange onChange,
                                                  FolderWatcher::OnWriting onWriting) const {
    if (!parts_->folders) return nullptr;
    return parts_->folders->watch(files, executor, std::move(onChange), std::move(onWriting));
}

Task<std::unique_ptr<FileWatch>> PreviewRenderer::watchAway(std::vector<std::filesystem::path> files,
                                                            Executor& executor, FolderWatcher::OnChange onChange,
                                                            FolderWatcher::OnWriting onWriting) const {
    return watchTask(parts_, std::move(files), executor, std::move(onChange), std::move(onWriting));
}

Task<std::vector<std::filesystem::path>> PreviewRenderer::changedSince(KnownVersions known) const {
    return changedSinceTask(parts_, std::move(known));
}

}  // namespace vandrel
