/*
 * Keeps a list of chosen files as rows and makes the job's results from them, again whenever the
 * job, the list or a file changes. A file added is read in the background; restart waits out the
 * debounce, tryRun waits for the facts, and then runPerFile or runCombined plans, renders and
 * stores the outcome until finish ends the busy time. Work that comes back late is told by
 * numbers: the generation outdates a whole run, a row's epoch outdates one row's render, and their
 * outputs are deleted. No lock guards this state, so the methods and the resumed tasks must not
 * run at the same time.
 */
#include "tools/tool_batch.h"

#include <algorithm>
#include <utility>

#include "core/file_name.h"
#include "engines/file_failure.h"
#include "engines/safe_filename.h"
#include "platform/files/file_stamp.h"
#include "platform/texts/text_format.h"
#include "platform/uuid/uuid.h"
#include "platform/log/log.h"
#include "results/result_exporter.h"
#include "rules/core_texts.h"
#include "tools/tool_texts.h"

namespace vandrel {

// The items of one per-file run and how far it got. Shared by its render tasks.
struct ToolBatch::PerFileRun {
    // Holds copies and no pointer to the row, because rows may be moved, removed or read again
    // while the render is under way.
    struct Item {
        std::string id;
        Url url;
        Recipe recipe;
        CheckedVersions checked;  // the row's file as its facts were read
        std::uint64_t epoch = 0;  // the row's count of times made again when it was planned
    };
    // The batch's generation when the run began. Once the two differ, the run starts nothing more
    // and what it still makes is deleted.
    std::int64_t generation = 0;
    std::vector<Item> items;
    // Index of the first item not yet started. Items are added at the end while the run goes on,
    // so those before it stay where they are.
    std::size_t next = 0;
    // Renders started whose outcome has not been dealt with yet.
    int inFlight = 0;
    // Rows made again during the run, planned once their facts are read anew.
    std::set<std::string> awaiting;
};

// Outputs waiting to be deleted, one request after another, in request order.
struct ToolBatch::DiscardQueue {
    // Held by reference: the executor has to outlive the queue, which can itself outlive the
    // batch.
    Executor& executor;
    Renderer renderer;
    std::deque<std::vector<OutputFile>> pending{};
    // True while a drainDiscards is under way. discard starts a new one only when this is false,
    // which keeps the deletions one after another.
    bool running = false;
};

namespace {

const log::Logger logger("tools");

// Standardized, with symbolic links resolved as far as the file exists.
std::filesystem::path resolvedPath(const std::filesystem::path& url) {
    // Given an error code, so a path that can't be looked up doesn't throw. It is then tidied as
    // text alone: "/a/../b" becomes "/b", and links stay unresolved.
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(url, error);
    if (error) return url.lexically_normal();
    return path;
}

// Why nothing can be made of the row's file, as every page says it: it can't be read at all, or,
// for a job that reads what is in it rather than packing it as it is, it is empty. None for a file
// that can be used.
std::optional<std::string> cantRead(const ToolRow& row, bool packsAsItIs) {
    // Without facts nothing is known against the file yet.
    if (!row.facts) return std::nullopt;
    auto why = row.facts->unreadable;
    // An archive keeps an empty file as it is.
    if (packsAsItIs && why == FileFacts::Unreadable::empty) why.reset();
    if (!why) return std::nullopt;
    return cantReadText(row.name(), *why);
}

// Whether the row waits, unread, for another program to finish writing its file.
bool waitsForWriting(const ToolRow& row) { return row.isBeingWritten && !row.isSettled(); }

// Whether the row's facts were read from a version its file no longer is.
bool isStale(const ToolRow& row) { return row.facts && regularFileStamp(row.url) != row.facts->stamp; }

ReadyFile renderedFile(const OutputFile& output) {
    return ReadyFile{.name = output.name, .location = output.location, .isOriginal = false};
}

std::string pixelsText(PixelSize size) {
    return texts::format(toolTexts::pixels,
                         {{"width", std::to_string(size.width)}, {"height", std::to_string(size.height)}});
}

}  // namespace

// Holds only the queue and its renderer, never the batch.
Task<void> ToolBatch::drainDiscards(std::shared_ptr<DiscardQueue> queue) {
    // Requests that discard adds during a wait are taken up by this same loop.
    while (!queue->pending.empty()) {
        std::vector<OutputFile> outputs = std::move(queue->pending.front());
        queue->pending.pop_front();
        Task<void> deleting = queue->renderer->discard(std::move(outputs));
        co_await deleting;
    }
    // Nothing is awaited between finding the queue empty and this line, so no request can slip in
    // between and be left without a task to delete it.
    queue->running = false;
}

// The queue is given renderer_ and not the parameter, which has been moved from by then. That
// needs renderer_ to be initialized before discards_.
ToolBatch::ToolBatch(Executor& executor, ToolJob job, Renderer renderer, Duration debounce)
    : executor_(executor),
      renderer_(std::move(renderer)),
      debounce_(debounce),
      job_(std::move(job)),
      discards_(std::make_shared<DiscardQueue>(DiscardQueue{executor, renderer_})) {}

ToolBatch::~ToolBatch() {
    // Ended first, so that a task resumed from here on sees it and returns before it touches a
    // member. Deletions already asked for go on, since their task holds just the queue.
    lifetime_.end();
    if (runStop_) runStop_->request_stop();
    for (auto& [id, task] : fileTasks_) task.cancel();
}

// ---- Observation

void ToolBatch::setRows(std::vector<ToolRow> rows) {
    // The index is rebuilt before the announcement because whoever is told may look rows up by id
    // at once.
    rows_ = std::move(rows);
    reindexRows();
    forgetRowChanges();
    announce(Property::rows);
}

// Has to follow each change to which rows there are or to their order. Otherwise row() would give
// another row than the one asked for.
void ToolBatch::reindexRows() {
    rowIndex_.clear();
    rowIndex_.reserve(rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) rowIndex_.emplace(rows_[index].id, index);
}

void ToolBatch::rowChanged(const std::string& id) {
    noteRowChanged(id);
    announce(Property::rows);
}

// For callers that change several rows and announce once themselves. The log is dropped when it
// has grown past twice the rows plus 64: past 84 entries for 10 rows.
void ToolBatch::noteRowChanged(const std::string& id) {
    // Past what a view would redraw anyway, it takes all the rows again.
    if (rowsLog_.size() > 2 * rows_.size() + 64) return forgetRowChanges();
    rowsLog_.push_back(id);
    // The next tally() counts all rows anew, so there is nothing to keep up to date here.
    if (tallyStale_) return;
    ToolRowTally& counted = counted_[id];
    // Takes off what the row last counted for and adds what it counts for now, so one change costs
    // the same however long the list is. A row that is no longer there counts as nothing.
    tally_ -= counted;
    const ToolRow* found = row(id);
    counted = found ? ToolRowTally::of(*found) : ToolRowTally{};
    tally_ += counted;
}

void ToolBatch::forgetRowChanges() {
    // The extra one puts marks taken so far below the new start. With a start of 100 and 5 entries
    // the latest mark is 105 and the start becomes 106, so rowsChangedSince(105) says to take all
    // the rows. At 105 it would wrongly report no change.
    rowsLogStart_ += rowsLog_.size() + 1;
    rowsLog_.clear();
    tallyStale_ = true;
}

// Counts all rows only after forgetRowChanges; otherwise noteRowChanged has kept the sum right. A
// const method that fills a cache, and so no more fit for use from several threads than the
// others.
const ToolRowTally& ToolBatch::tally() const {
    if (!tallyStale_) return tally_;
    tally_ = {};
    counted_.clear();
    counted_.reserve(rows_.size());
    for (const ToolRow& row : rows_) {
        const ToolRowTally counted = ToolRowTally::of(row);
        tally_ += counted;
        counted_.insert_or_assign(row.id, counted);
    }
    tallyStale_ = false;
    return tally_;
}

// Nothing means the changes are no longer known and all rows have to be taken; an empty list means
// no row changed. With a start of 10, a mark of 12 and 5 entries, the last 3 entries are given.
std::optional<std::vector<std::string>> ToolBatch::rowsChangedSince(std::uint64_t mark) const {
    if (mark < rowsLogStart_) return std::nullopt;
    std::vector<std::string> ids;
    if (mark - rowsLogStart_ < rowsLog_.size()) {
        ids.assign(rowsLog_.begin() + static_cast<std::ptrdiff_t>(mark - rowsLogStart_), rowsLog_.end());
    }
    // A row that changed several times is named once. The order is that of the ids, not of the
    // list.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

std::optional<std::size_t> ToolBatch::rowIndex(const std::string& id) const {
    const auto found = rowIndex_.find(id);
    if (found == rowIndex_.end()) return std::nullopt;
    return found->second;
}

void ToolBatch::setIsBusy(bool value) { assign(isBusy_, value, Property::isBusy); }
void ToolBatch::setCombined(std::optional<OutputFile> value) {
    assign(combined_, std::move(value), Property::combined);
}
void ToolBatch::setCombinedFailure(std::optional<std::string> value) {
    assign(combinedFailure_, std::move(value), Property::combinedFailure);
}
void ToolBatch::setNotice(std::optional<std::string> notice) { assign(notice_, std::move(notice), Property::notice); }
void ToolBatch::setCompletion(std::optional<Completion> value) {
    assign(completion_, std::move(value), Property::completion);
}

void ToolBatch::bumpRevision() {
    revision_ += 1;
    announce(Property::revision);
}

// The pointer is good until rows_ is next replaced or resized, so look the row up again after a
// call that may do that.
ToolRow* ToolBatch::row(const std::string& id) {
    const auto found = rowIndex_.find(id);
    return found == rowIndex_.end() ? nullptr : &rows_[found->second];
}

// 0 stands for a row that has not been made again, as in an item planned from it.
std::uint64_t ToolBatch::epochOf(const std::string& id) const {
    const auto found = epochs_.find(id);
    return found == epochs_.end() ? 0 : found->second;
}

// ---- Job and settings

void ToolBatch::setJob(ToolJob job) {
    // Setting an equal job keeps the results as they are.
    if (job == job_) return;
    job_ = std::move(job);
    announce(Property::job);
    restart();
}

template <class Settings>
void ToolBatch::setSettings(Settings settings) {
    // Settings of another kind than the current job's are dropped, so a late change from another
    // page can't switch the job. The getters below answer such a mismatch with default settings.
    if (!job_.is<Settings>()) return;
    setJob(ToolJob{std::move(settings)});
}

ConvertSettings ToolBatch::convertSettings() const {
    const auto* settings = job_.as<ConvertSettings>();
    return settings ? *settings : ConvertSettings{};
}
void ToolBatch::setConvertSettings(ConvertSettings settings) { setSettings(std::move(settings)); }

CompressSettings ToolBatch::compressSettings() const {
    const auto* settings = job_.as<CompressSettings>();
    return settings ? *settings : CompressSettings{};
}
void ToolBatch::setCompressSettings(CompressSettings settings) { setSettings(std::move(settings)); }

ResizeSettings ToolBatch::resizeSettings() const {
    const auto* settings = job_.as<ResizeSettings>();
    return settings ? *settings : ResizeSettings{};
}
void ToolBatch::setResizeSettings(ResizeSettings settings) { setSettings(std::move(settings)); }

PDFSettings ToolBatch::pdfSettings() const {
    const auto* settings = job_.as<PDFSettings>();
    return settings ? *settings : PDFSettings{};
}
void ToolBatch::setPDFSettings(PDFSettings settings) { setSettings(std::move(settings)); }

ZipSettings ToolBatch::zipSettings() const {
    const auto* settings = job_.as<ZipSettings>();
    return settings ? *settings : ZipSettings{};
}
void ToolBatch::setZipSettings(ZipSettings settings) { setSettings(std::move(settings)); }

bool ToolBatch::makesOneFile() const { return job_.shape() != ToolJob::Shape::perFile; }

// ---- Restart, results and deletion

void ToolBatch::restart() {
    // Busy before anything is told of the restart, so that nothing reads the rows as ready meanwhile.
    const bool runs = !rows_.empty() && !job_.problem();
    if (runs) setIsBusy(true);
    // Tasks begun before this compare their own number with it and give up, even when the stop
    // request below doesn't reach them in time.
    generation_ += 1;
    if (runStop_) runStop_->request_stop();
    runStop_.reset();
    pendingRun_.reset();
    pendingRows_.clear();
    pendingWithFacts_ = 0;
    runScheduled_ = false;
    // The next run takes all rows again, whatever rows runAgain had asked for.
    wholeRun_ = true;
    rowsToRunAgain_.clear();
    currentRun_.reset();
    // Has to come before the rows are reset below, because it gathers the outputs to delete from
    // them.
    clearResults();
    ledger_.reset();
    setNotice(std::nullopt);
    checkedAgainAfterChange_.clear();
    bumpRevision();
    // Changed in a copy and set in one go, so the rows are announced once. No reading is started
    // here: the run uses the facts there are or waits for those still coming in.
    std::vector<ToolRow> rows = rows_;
    for (ToolRow& row : rows) row.reset();
    setRows(std::move(rows));
    if (runs) {
        runStop_.emplace();
        runScheduled_ = true;
        // Several restarts within the debounce each start a wait, but only the last has the
        // current generation when it ends, so one run follows.
        spawn(executor_, debounced(generation_), *runStop_);
    } else {
        setIsBusy(false);
    }
}

// The combined output is noted before it is cleared. The rows' own lists of outputs are left for
// the caller to reset.
void ToolBatch::clearResults() {
    std::vector<OutputFile> outputs;
    for (const ToolRow& row : rows_) outputs.insert(outputs.end(), row.outputs.begin(), row.outputs.end());
    if (combined_) outputs.push_back(*combined_);
    setCombined(std::nullopt);
    setCombinedFailure(std::nullopt);
    discard(std::move(outputs));
}

void ToolBatch::discard(std::vector<OutputFile> outputs) {
    // A result handed over is left to the ready folder's clean-up: a paste or a save may still
    // come for it. And the renderer is never handed one of the user's own files: it deletes the
    // folder around each output.
    std::erase_if(outputs, [&](const OutputFile& output) {
        // Erasing also tells whether the output had been handed over, and the entry is no longer
        // needed once the batch lets go of the file.
        return handedOut_.erase(output.location) > 0 || ownFiles_.contains(resolvedPath(output.location));
    });
    if (outputs.empty()) return;
    discards_->pending.push_back(std::move(outputs));
    // The task under way will come to this request by itself.
    if (discards_->running) return;
    discards_->running = true;
    spawn(executor_, drainDiscards(discards_));
}

// ---- Rows

void ToolBatch::add(const std::vector<Url>& urls) {
    // Files are told apart by their resolved paths: a file and a link to it make one row. `taken`
    // holds the paths new in this call, `chosenAgain` those that already had a row or came up
    // earlier in the same call.
    std::set<std::filesystem::path> taken;
    std::vector<ToolRow> rows = rows_;
    std::vector<std::pair<std::string, Url>> added;
    std::set<std::filesystem::path> chosenAgain;
    bool sawFolder = false;
    for (const Url& url : urls) {
        if (!url.is_absolute()) continue;
        std::error_code error;
        if (std::filesystem::is_directory(url, error) && !error) {
            sawFolder = true;
            continue;
        }
        std::filesystem::path resolved = resolvedPath(url);
        // A path already in the list is not put into `taken`, so its count in ownFiles_ doesn't
        // rise for a row that isn't made.
        if (ownFiles_.contains(resolved) || !taken.insert(resolved).second) {
            chosenAgain.insert(std::move(resolved));
            continue;
        }
        // The row keeps the path as it was chosen, for its name; the resolved one is kept apart
        // under the row's id.
        ToolRow row{.id = makeUUID(), .url = url};
        added.emplace_back(row.id, url);
        resolvedFiles_.emplace(row.id, std::move(resolved));
        rows.push_back(std::move(row));
    }
    // A file chosen again that is no longer the version its row shows is read again.
    std::vector<Url> stale;
    if (!chosenAgain.empty()) {
        for (const ToolRow& row : rows_) {
            if (chosenAgain.contains(resolvedFiles_.at(row.id)) && isStale(row)) stale.push_back(row.url);
        }
    }
    // Counted, so that remove can tell when the last row of a file goes.
    for (const std::filesystem::path& resolved : taken) ownFiles_[resolved] += 1;
    if (!added.empty()) {
        // Told once the restart below has set them waiting, with the batch busy.
        rows_ = std::move(rows);
        reindexRows();
        forgetRowChanges();
        // Watched before the reading starts, so that a change during the reading is reported and
        // filesChangedOnDisk can have the file read again.
        watchRows();
        for (auto& [id, url] : added) fileTasks_.emplace(id, spawn(executor_, readFile(id, url)));
        restart();
    }
    // After the restart, which has a whole run scheduled, so these rows simply join it.
    if (!stale.empty()) checkAgain(stale);
    // Set last, because the restart clears the notice.
    if (sawFolder && job_.is<ZipSettings>()) setNotice(std::string(foldersNotice));
}

// Facts come before the thumbnail, so that a run can start without waiting for the drawing. The id
// and the path are copies, as the caller's are gone when the task goes on.
Task<void> ToolBatch::readFile(std::string id, Url url) {
    const Lifetime::Watch lifetime = lifetime_.watch();
    const Renderer renderer = renderer_;
    Task<FileFacts> reading = renderer->facts(url);
    FileFacts facts = co_await reading;
    // Asked after each wait before a member is used: the batch may have been destroyed meanwhile.
    if (lifetime.ended()) co_return;
    storeFacts(id, std::move(facts));
    Task<std::optional<Image>> drawing = renderer->thumbnail(url);
    std::optional<Image> thumbnail = co_await drawing;
    if (lifetime.ended()) co_return;
    // The row may have been removed while its thumbnail was drawn.
    if (ToolRow* found = row(id)) {
        found->thumbnail = std::move(thumbnail);
        rowChanged(id);
    }
}

// Drops what was known of the files and reads them anew. A per-file job then makes just those rows
// again, while a job that makes one file starts over, since each of its files is part of the one
// result.
void ToolBatch::checkAgain(const std::vector<Url>& urls) {
    const std::set<Url> files(urls.begin(), urls.end());
    std::vector<std::pair<std::string, Url>> unread;
    for (ToolRow& row : rows_) {
        if (!files.contains(row.url)) continue;
        row.facts.reset();
        row.thumbnail.reset();
        noteRowChanged(row.id);
        unread.emplace_back(row.id, row.url);
    }
    if (unread.empty()) return;
    announce(Property::rows);
    // A run waiting for facts waits for these again.
    pendingWithFacts_ = 0;
    for (auto& [id, url] : unread) {
        // The older reading is cancelled before another takes its place, so that it doesn't store
        // facts of the earlier version.
        if (const auto task = fileTasks_.find(id); task != fileTasks_.end()) task->second.cancel();
        // A file being written is read once it is written; until then the run waits for it.
        if (const ToolRow* found = row(id); found && found->isBeingWritten) {
            fileTasks_.erase(id);
            continue;
        }
        fileTasks_.insert_or_assign(id, spawn(executor_, readFile(id, url)));
    }
    if (makesOneFile()) return restart();
    std::vector<std::string> ids;
    for (const auto& [id, url] : unread) ids.push_back(id);
    runAgain(ids);
}

// Makes these rows again while the other rows keep their results, so the generation stays. What
// happens next depends on the stage: a run under way takes them in, a run waiting for facts adds
// them to its list, and otherwise a run of just these rows is scheduled.
void ToolBatch::runAgain(const std::vector<std::string>& ids) {
    if (job_.problem()) return;
    std::vector<OutputFile> outputs;
    for (const std::string& id : ids) {
        ToolRow* found = row(id);
        if (!found) continue;
        outputs.insert(outputs.end(), found->outputs.begin(), found->outputs.end());
        found->reset();
        // A render of this row still under way carries the older number, so apply deletes its
        // outputs when it comes back.
        epochs_[id] = ++lastEpoch_;
        noteRowChanged(id);
    }
    discard(std::move(outputs));
    setIsBusy(true);
    announce(Property::rows);
    bumpRevision();
    if (const auto run = currentRun_; run && run->generation == generation_) {
        // The run under way takes them as their facts come in.
        for (const std::string& id : ids) {
            ToolRow* found = row(id);
            if (found && found->facts) {
                planRow(*run, *found);
                rowChanged(id);
            } else if (found) {
                run->awaiting.insert(id);
            }
        }
        fillRenders(run);
        // Rows planned just now may all be skipped or failed. Then no render will come back to end
        // the run.
        finishIfDone(run);
        return;
    }
    if (pendingRun_) {
        const std::set<std::string> pending(pendingRows_.begin(), pendingRows_.end());
        for (const std::string& id : ids) {
            if (!pending.contains(id)) pendingRows_.push_back(id);
        }
        return;
    }
    // If a start is already scheduled it picks these up when its wait ends. wholeRun_ is left
    // alone in that case, so that a scheduled whole run doesn't shrink to these rows.
    rowsToRunAgain_.insert(ids.begin(), ids.end());
    if (runScheduled_) return;
    wholeRun_ = false;
    if (!runStop_) runStop_.emplace();
    runScheduled_ = true;
    // Uses the present generation, because the results of the other rows stay valid.
    spawn(executor_, debounced(generation_), *runStop_);
}

// True when the failure came from files that changed and they are now being read again; the caller
// then leaves the rows alone. A file gets this once until the next restart from elsewhere. If all
// the changed files have had their turn, the failure is shown, so a file that keeps changing can't
// keep the batch going round.
bool ToolBatch::checkAgainAfterChange(const ToolRender::Failed& failed) {
    const bool anyNew = std::any_of(failed.changed.begin(), failed.changed.end(),
                                    [&](const Url& url) { return !checkedAgainAfterChange_.contains(url); });
    if (!anyNew) return false;
    for (const Url& url : failed.changed) {
        logger.notice(log::untrusted(url.filename().string(), 80) + " changed after it was read: read again");
    }
    // Kept across the restart a job that makes one file goes through.
    std::set<Url> checked = std::move(checkedAgainAfterChange_);
    // May restart the batch, which clears both the notice and the set of files checked. That is
    // why both are set after this call.
    checkAgain(failed.changed);
    checked.insert(failed.changed.begin(), failed.changed.end());
    checkedAgainAfterChange_ = std::move(checked);
    changeNotice_ = checkingChangedAgainNotice(failed.changed.front());
    setNotice(changeNotice_);
    return true;
}

std::vector<ToolBatch::Url> ToolBatch::changedSinceChecked() const {
    std::vector<Url> changed;
    for (const ToolRow& row : rows_) {
        if (isStale(row)) changed.push_back(row.url);
    }
    return changed;
}

void ToolBatch::watchRows() {
    std::vector<Url> urls;
    for (const ToolRow& row : rows_) urls.push_back(row.url);
    // The same files in the same order keep the watch they have.
    if (urls == watched_) return;
    watched_ = std::move(urls);
    if (watched_.empty()) return watch_.reset();
    // Both callbacks hold `this`, so they are tied to the batch's lifetime.
    watch_ = renderer_->watch(watched_, executor_,
                              lifetime_.guard([this](const std::vector<Url>& files) { filesChangedOnDisk(files); }),
                              lifetime_.guard([this](const std::vector<Url>& files) { filesBeingWritten(files); }));
}

void ToolBatch::filesChangedOnDisk(const std::vector<Url>& files) {
    // Under a hold the files are just remembered, and releaseChanges sends them through here
    // again.
    if (heldChanges_.keepWhileHeld(files)) return;
    const std::set<Url> told(files.begin(), files.end());
    std::vector<Url> changed;
    for (ToolRow& row : rows_) {
        // Clears the mark and tells whether it was set. A file that was being written is read
        // again whatever its stamp, because it may have no facts to compare with.
        if (!told.contains(row.url)) continue;
        // Written now: what was known of it went when its writing began.
        const bool written = std::exchange(row.isBeingWritten, false);
        // A file being read may have been read before its change: it is read again.
        const bool beingRead = !row.facts && fileTasks_.contains(row.id) && !fileTasks_.at(row.id).isDone();
        if (written || beingRead || isStale(row)) changed.push_back(row.url);
    }
    if (changed.empty()) return;
    logger.info(log::untrusted(changed.front().filename().string(), 80) + " changed on disk: read again");
    checkAgain(changed);
}

// Marks the rows and drops what is known of their files. They then wait without facts, and no
// reading starts until filesChangedOnDisk reports the writing done.
void ToolBatch::filesBeingWritten(const std::vector<Url>& files) {
    const std::set<Url> told(files.begin(), files.end());
    std::vector<Url> began;
    for (ToolRow& row : rows_) {
        if (row.isBeingWritten || !told.contains(row.url)) continue;
        // Marked even under a hold, so that releaseChanges can find these rows later.
        row.isBeingWritten = true;
        noteRowChanged(row.id);
        began.push_back(row.url);
    }
    if (began.empty()) return;
    announce(Property::rows);
    logger.info(log::untrusted(began.front().filename().string(), 80) + " is being written: read once it is written");
    // Under a hold the save keeps what it has; the rows wait once it ends.
    if (!heldChanges_.isHeld()) checkAgain(began);
}

void ToolBatch::holdChanges() { heldChanges_.hold(); }

void ToolBatch::releaseChanges() {
    // Goes first, because it clears the mark of files whose writing ended during the hold.
    if (const std::vector<Url> held = heldChanges_.release(); !held.empty()) filesChangedOnDisk(held);
    // Another hold may still be in force after this release.
    if (heldChanges_.isHeld()) return;
    std::vector<Url> written;
    for (const ToolRow& row : rows_) {
        // Facts on a row being written mean its writing began during the hold, when
        // filesBeingWritten left them in place. They are dropped now, and the row waits.
        if (row.isBeingWritten && row.facts) written.push_back(row.url);
    }
    if (!written.empty()) checkAgain(written);
}

// Facts go either to the run under way, if it waits for this row, or to a run that hasn't started
// yet. Those of a row removed meanwhile are dropped.
void ToolBatch::storeFacts(const std::string& id, FileFacts facts) {
    ToolRow* found = row(id);
    if (!found) return;
    found->facts = std::move(facts);
    rowChanged(id);
    // Erasing takes the row off the waiting list and tells whether it was on it.
    if (const auto run = currentRun_; run && run->awaiting.erase(id) > 0) {
        if (run->generation != generation_) return;
        planRow(*run, *found);
        rowChanged(id);
        fillRenders(run);
        finishIfDone(run);
        return;
    }
    tryRun();
}

void ToolBatch::remove(const std::set<std::string>& ids) {
    std::vector<ToolRow> kept;
    std::vector<ToolRow> removed;
    // Copied rather than moved, so that rows_ is still whole when the outputs are deleted below.
    for (ToolRow& row : rows_) (ids.contains(row.id) ? removed : kept).push_back(row);
    if (removed.empty()) return;
    // Deleted while the rows are still listed, so that none of their own files can be among them.
    std::vector<OutputFile> outputs;
    for (const ToolRow& row : removed) outputs.insert(outputs.end(), row.outputs.begin(), row.outputs.end());
    discard(std::move(outputs));
    setRows(std::move(kept));
    watchRows();
    for (const ToolRow& row : removed) {
        if (const auto task = fileTasks_.find(row.id); task != fileTasks_.end()) {
            task->second.cancel();
            fileTasks_.erase(task);
        }
        const auto resolved = resolvedFiles_.find(row.id);
        // The path is forgotten when its last row goes. After that the same file can be added
        // again.
        if (const auto own = ownFiles_.find(resolved->second); own != ownFiles_.end() && --own->second == 0) {
            ownFiles_.erase(own);
        }
        resolvedFiles_.erase(resolved);
        epochs_.erase(row.id);
        rowsToRunAgain_.erase(row.id);
        if (currentRun_) currentRun_->awaiting.erase(row.id);
    }
    // One file is made from all rows, so losing a row means making it anew. With no rows left, the
    // restart is what clears the busy state and the notice.
    if (makesOneFile() || rows_.empty()) {
        restart();
        return;
    }
    bumpRevision();
    // The removed ids may still be in pendingRows_; tryRun passes over ids without a row.
    pendingWithFacts_ = 0;
    tryRun();  // a run waiting for the facts of a removed row goes on
    // The run may have been waiting for nothing but the facts of a removed row.
    if (const auto run = currentRun_) finishIfDone(run);
}

void ToolBatch::removeAll() {
    std::set<std::string> ids;
    for (const ToolRow& row : rows_) ids.insert(row.id);
    remove(ids);
}

// `destination` is a position in the list as it was before the move, so the moving rows that stood
// before it are taken off. Moving rows 0 and 1 of A B C D to 3 leaves C D and puts A B in at 3 - 2
// = 1: C A B D. Offsets past the end are ignored.
void ToolBatch::move(const std::set<std::size_t>& offsets, std::size_t destination) {
    std::vector<ToolRow> moving;
    std::vector<ToolRow> staying;
    std::size_t before = 0;
    const std::size_t target = std::min(destination, rows_.size());
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        if (offsets.contains(index)) {
            moving.push_back(rows_[index]);
            if (index < target) ++before;
        } else {
            staying.push_back(rows_[index]);
        }
    }
    if (moving.empty()) return;
    // Announced in two steps: first the list without the moving rows, then with them in their new
    // place.
    setRows(staying);
    staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(target - before), moving.begin(), moving.end());
    setRows(std::move(staying));
    afterReorder();
}

// Moves the chosen rows one place. It starts at the end they move towards, so neighbours go as a
// block: with B and C of A B C D moving up, B changes places with A, then C with A, giving B C A
// D.
void ToolBatch::moveRow(const std::set<std::string>& ids, bool up) {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(rows_.size());
    const std::ptrdiff_t step = up ? -1 : 1;
    bool moved = false;
    for (std::ptrdiff_t visit = 0; visit < count; ++visit) {
        const std::ptrdiff_t index = up ? visit : count - 1 - visit;
        const std::ptrdiff_t other = index + step;
        if (other < 0 || other >= count) continue;
        const auto at = static_cast<std::size_t>(index);
        const auto to = static_cast<std::size_t>(other);
        // A chosen row doesn't pass another chosen one. A block already at the edge therefore
        // stays as it is instead of turning round.
        if (!ids.contains(rows_[at].id) || ids.contains(rows_[to].id)) continue;
        std::swap(rows_[at], rows_[to]);
        reindexRows();
        forgetRowChanges();
        announce(Property::rows);
        moved = true;
    }
    if (moved) afterReorder();
}

void ToolBatch::afterReorder() {
    // One file is made from the rows in their order, so it has to be made anew. Per-file results
    // don't depend on the order and are kept.
    if (makesOneFile()) {
        restart();
    } else {
        bumpRevision();
    }
}

// ---- Runs

Task<void> ToolBatch::debounced(std::int64_t generation) {
    const Lifetime::Watch lifetime = lifetime_.watch();
    co_await sleepFor(debounce_);
    // A restart during the wait has begun a wait of its own, and that one starts the run.
    if (lifetime.ended() || generation != generation_) co_return;
    runScheduled_ = false;
    pendingRun_ = generation;
    pendingRows_.clear();
    pendingWithFacts_ = 0;
    // Chosen after the wait, so that rows asked for during it are included.
    for (const ToolRow& row : rows_) {
        if (wholeRun_ || rowsToRunAgain_.contains(row.id)) pendingRows_.push_back(row.id);
    }
    // Back to the default for the next start; runAgain clears it when just some rows are meant.
    wholeRun_ = true;
    rowsToRunAgain_.clear();
    tryRun();
}

// Starts the pending run once every row it will plan has its facts.
void ToolBatch::tryRun() {
    // Called whenever facts come in or a row goes, and does nothing unless a run is waiting.
    if (!pendingRun_) return;
    if (*pendingRun_ != generation_) {
        pendingRun_.reset();
        return;
    }
    // Facts come in about in list order: the rows before the first without them need no new look.
    for (; pendingWithFacts_ < pendingRows_.size(); ++pendingWithFacts_) {
        const ToolRow* found = row(pendingRows_[pendingWithFacts_]);
        // Stops at the first row still without facts and keeps the position for the next call. A
        // row removed meanwhile is not waited for.
        if (found && !found->facts) return;
    }
    const std::int64_t generation = *pendingRun_;
    pendingRun_.reset();
    if (!runStop_) return;
    const std::vector<std::string> ids = std::exchange(pendingRows_, {});
    pendingWithFacts_ = 0;
    if (job_.shape() == ToolJob::Shape::perFile) {
        runPerFile(generation, ids);
    } else {
        // The ids are not passed on: one file is made from all rows.
        spawn(executor_, runCombined(generation), *runStop_);
    }
}

// Notes for each file the version its facts came from, to go with the render. A row without facts
// or stamp is left out.
CheckedVersions ToolBatch::checkedVersions(const std::vector<ToolRow>& rows) {
    CheckedVersions checked;
    for (const ToolRow& row : rows) {
        if (row.facts && row.facts->stamp) checked.insert_or_assign(row.url, *row.facts->stamp);
    }
    return checked;
}

ToolJob::Plan ToolBatch::plan(const ToolRow& row) const {
    return job_.plan(row.facts.value_or(FileFacts::sizeOnly(0)));
}

// Plans all the rows before the first render starts, so skipped, kept and unreadable rows show
// their outcome at once.
void ToolBatch::runPerFile(std::int64_t generation, const std::vector<std::string>& ids) {
    auto run = std::make_shared<PerFileRun>();
    run->generation = generation;
    currentRun_ = run;
    // In list order, as the person sees them.
    std::vector<std::size_t> indices;
    // A row removed since has no index and drops out.
    for (const std::string& id : ids) {
        if (const auto index = rowIndex(id)) indices.push_back(*index);
    }
    std::sort(indices.begin(), indices.end());
    for (const std::size_t index : indices) {
        planRow(*run, rows_[index]);
        noteRowChanged(rows_[index].id);
    }
    announce(Property::rows);
    fillRenders(run);
    // When no row needs a render, nothing else would end the run.
    finishIfDone(run);
}

// Either settles the row or adds an item to render; the caller announces the change. The reasons
// are tried in order, so a file that can't be read is shown as failed even if the job would skip
// or keep it. An empty file counts as unreadable here, since per-file jobs read what is in it.
void ToolBatch::planRow(PerFileRun& run, ToolRow& row) {
    const ToolJob::Plan planned = plan(row);
    if (const auto why = cantRead(row, false)) {
        row.state = ToolRow::State::failed(*why);
    } else if (const auto* skip = planned.as<ToolJob::Plan::Skip>()) {
        row.state = ToolRow::State::skipped(skip->text);
    } else if (const auto* keep = planned.as<ToolJob::Plan::Keep>()) {
        row.state = ToolRow::State::unchanged(keep->text);
        row.isMiss = false;
    } else {
        run.items.push_back(
            {row.id, row.url, planned.as<ToolJob::Plan::Render>()->recipe, checkedVersions({row}), epochOf(row.id)});
    }
}

// Tops the renders up to the limit. Called when the run starts, when a render ends and when rows
// join the run.
void ToolBatch::fillRenders(const std::shared_ptr<PerFileRun>& run) {
    while (run->inFlight < maxConcurrentRenders && startNext(run)) {
    }
}

// Starts the next item that is still wanted. False when there is none, or when the run is outdated
// and must start nothing more.
bool ToolBatch::startNext(const std::shared_ptr<PerFileRun>& run) {
    while (run->generation == generation_ && run->next < run->items.size() && runStop_) {
        // A copy: the row's announcement may plan more items.
        const PerFileRun::Item item = run->items[run->next++];
        // Planned again since, from the file as it is now.
        if (item.epoch != epochOf(item.id)) continue;
        if (ToolRow* found = row(item.id)) {
            found->state = ToolRow::State::working();
            rowChanged(item.id);
        }
        run->inFlight += 1;
        spawn(executor_, renderItem(run, item.id, item.url, item.recipe, item.checked, item.epoch), *runStop_);
        return true;
    }
    return false;
}

// The run is done when no render is under way, no item is left and no row waits for new facts. It
// may be called at any time, for an older run too.
void ToolBatch::finishIfDone(const std::shared_ptr<PerFileRun>& run) {
    if (run != currentRun_ || run->generation != generation_) return;
    if (run->inFlight > 0 || run->next < run->items.size() || !run->awaiting.empty()) return;
    // Cleared before finish() announces its changes, so that a row made again from then on starts
    // a new run and doesn't join one that is over.
    currentRun_.reset();
    finish();
}

Task<void> ToolBatch::renderItem(std::shared_ptr<PerFileRun> run, std::string id, Url url, Recipe recipe,
                                 CheckedVersions checked, std::uint64_t epoch) {
    const Lifetime::Watch lifetime = lifetime_.watch();
    // Settled, so that a render that ended after a restart still reaches apply, which deletes it.
    std::vector<Url> urls{std::move(url)};
    Task<ToolRender> rendering = ToolRender::render(std::move(urls), std::move(recipe), std::move(checked), renderer_);
    std::optional<ToolRender> outcome = co_await settle(std::move(rendering));
    if (lifetime.ended()) co_return;
    apply(outcome ? *outcome : ToolRender{ToolRender::Cancelled{}}, id, run->generation, epoch);
    // Lowered after apply, which may plan this row again and call finishIfDone: until then the
    // render counts as under way, so the run can't end early or go over the limit.
    run->inFlight -= 1;
    fillRenders(run);
    finishIfDone(run);
}

void ToolBatch::apply(const ToolRender& render, const std::string& id, std::int64_t generation, std::uint64_t epoch) {
    // A row made again since waits for its new render: this one is of a version it no longer is.
    ToolRow* found = generation == generation_ && epoch == epochOf(id) ? row(id) : nullptr;
    if (!found) {
        if (const auto* outputs = render.as<ToolRender::Outputs>()) discard(outputs->files);
        if (const auto* failed = render.as<ToolRender::Failed>()) discard(failed->leftovers);
        return;
    }
    // Without an outcome the row goes back to waiting; it is not a failure.
    if (render.is<ToolRender::Cancelled>()) {
        found->state = ToolRow::State::waiting();
    } else if (const auto* failed = render.as<ToolRender::Failed>()) {
        discard(failed->leftovers);
        // The row has been reset and is being read again, so its state must not be overwritten
        // here.
        if (checkAgainAfterChange(*failed)) return;
        found = row(id);
        found->state = ToolRow::State::failed(failed->message);
    } else if (const auto& files = render.as<ToolRender::Outputs>()->files; files.empty()) {
        found->state = ToolRow::State::failed(ToolRender::fallbackMessage({found->url}));
    } else {
        const FileFacts facts = found->facts.value_or(FileFacts::sizeOnly(0));
        // The job may find the original the better result. The outputs are then deleted and the
        // row counts as unchanged, which makes readyFiles give the user's own file.
        if (const auto reason = job_.keepOriginalReason(facts, files)) {
            discard(files);
            setUnchanged(id, reason->text, reason->isMiss);
            return;
        }
        markDone(*found, facts, files);
    }
    rowChanged(id);
}

void ToolBatch::markDone(ToolRow& row, const FileFacts& facts, std::vector<OutputFile> outputs) {
    row.state = ToolRow::State::done();
    row.isMiss = missesTarget(outputs);
    row.notes = noteTexts(outputs);
    // One output is compared with the original. Several are shown as a number of files and their
    // sizes added up: outputs of 100000, 200000 and 300000 bytes make 3 files and a total of
    // 600000.
    if (outputs.size() == 1) {
        const OutputFile& output = outputs.front();
        row.summary = sizeChangeText(facts.bytes, output.bytes);
        // Shown only for an image output where both sizes are known and differ, as from 4000 by
        // 3000 to 1600 by 1200.
        if (facts.dimensions && output.dimensions && *facts.dimensions != *output.dimensions && isImage(output.type)) {
            row.pixels = texts::format(toolTexts::pixelsChange, {{"before", pixelsText(*facts.dimensions)},
                                                                 {"after", pixelsText(*output.dimensions)}});
        }
    } else {
        std::int64_t total = 0;
        for (const OutputFile& output : outputs) total += output.bytes;
        row.summary = texts::format(toolTexts::outputsSummary,
                                    {{"files", texts::fileCount(static_cast<std::int64_t>(outputs.size()))},
                                     {"size", wholeSizeText(total)}});
    }
    // Moved last, because the lines above still read the outputs.
    row.outputs = std::move(outputs);
}

void ToolBatch::setUnchanged(const std::string& id, std::string text, bool isMiss) {
    ToolRow* found = row(id);
    if (!found) return;
    found->state = ToolRow::State::unchanged(std::move(text));
    found->isMiss = isMiss;
    rowChanged(id);
}

// Makes one PDF or archive from the rows that aren't skipped. `used` holds copies of them, so the
// list may change during the wait; applyCombined finds the rows again by id.
Task<void> ToolBatch::runCombined(std::int64_t generation) {
    const Lifetime::Watch lifetime = lifetime_.watch();
    std::vector<ToolRow> used;
    for (ToolRow& row : rows_) {
        const ToolJob::Plan planned = plan(row);
        if (const auto* skip = planned.as<ToolJob::Plan::Skip>()) {
            row.state = ToolRow::State::skipped(skip->text);
        } else {
            row.state = ToolRow::State::working();
            used.push_back(row);
        }
    }
    forgetRowChanges();
    announce(Property::rows);
    // All rows were skipped, so there is nothing to make.
    if (used.empty()) {
        finish();
        co_return;
    }
    const bool isZip = job_.is<ZipSettings>();
    // A file that can't be read at all spoils the one file as the engines would, said as every
    // page says it, without their trying.
    for (const ToolRow& row : used) {
        if (const auto why = cantRead(row, isZip)) {
            applyCombined(ToolRender{ToolRender::Failed{*why, row.url, {}}}, used, isZip, generation);
            if (generation == generation_) finish();
            co_return;
        }
    }
    // The lambda is called on the spot and awaits nothing itself, so what it captures by reference
    // is still there while it runs.
    Task<ToolRender> rendering = [&] {
        if (!isZip) {
            std::vector<Url> urls;
            for (const ToolRow& row : used) urls.push_back(row.url);
            return ToolRender::render(std::move(urls), job_.recipe().value_or(Recipe{}), checkedVersions(used),
                                      renderer_);
        }
        const ZipSettings settings = zipSettings();
        std::vector<ReadyFile> files;
        for (const ToolRow& row : used) {
            std::string name = row.name();
            if (settings.cleanUp.safeFilenames) {
                const std::string_view extension = pathExtension(name);
                // The extension is kept out of the renaming and put back in lower case, so "JPG"
                // becomes "jpg". It is a view into `name`, which therefore must not change before
                // the new name is complete.
                std::string safe = SafeFilename::make(deletingPathExtension(name));
                if (!extension.empty()) safe += "." + lowercasedASCII(extension);
                name = std::move(safe);
            }
            files.push_back(ReadyFile{.name = std::move(name),
                                      .location = row.url,
                                      .isOriginal = true,
                                      .checked = row.facts ? row.facts->stamp : std::nullopt});
        }
        return ToolRender::zip(std::move(files), archiveName(settings, rows_.front().url), renderer_);
    }();
    // Settled, so that an archive finished after a restart is still deleted.
    std::optional<ToolRender> outcome = co_await settle(std::move(rendering));
    if (lifetime.ended()) co_return;
    applyCombined(outcome ? std::move(*outcome) : ToolRender{ToolRender::Cancelled{}}, used, isZip, generation);
    // Applying a failure may have restarted the batch to read changed files again. The run after
    // that ends the busy time instead.
    if (generation == generation_) finish();
}

void ToolBatch::applyCombined(ToolRender render, const std::vector<ToolRow>& used, bool isZip,
                              std::int64_t generation) {
    // Nothing waits for this result any more, so what was made is deleted and the rows are left
    // alone.
    if (generation != generation_) {
        if (const auto* outputs = render.as<ToolRender::Outputs>()) discard(outputs->files);
        if (const auto* failed = render.as<ToolRender::Failed>()) discard(failed->leftovers);
        return;
    }
    // The rows are looked up by id because `used` holds copies and a row may be gone. The change
    // is announced once for all of them.
    const auto eachUsedRow = [&](const std::function<void(ToolRow&)>& change) {
        for (const ToolRow& usedRow : used) {
            if (ToolRow* found = row(usedRow.id)) change(*found);
        }
        forgetRowChanges();
        announce(Property::rows);
    };
    if (render.is<ToolRender::Cancelled>()) {
        eachUsedRow([](ToolRow& row) { row.state = ToolRow::State::waiting(); });
        return;
    }
    if (auto* outputs = render.as<ToolRender::Outputs>(); outputs && outputs->files.empty()) {
        // Nothing made and nothing said: a failure, or the rows would stay working forever.
        std::vector<Url> urls;
        for (const ToolRow& row : used) urls.push_back(row.url);
        render = ToolRender{ToolRender::Failed{ToolRender::fallbackMessage(urls), std::nullopt, {}}};
    }
    if (const auto* failed = render.as<ToolRender::Failed>()) {
        discard(failed->leftovers);
        if (checkAgainAfterChange(*failed)) return;
        setCombinedFailure(failed->message);
        // Found through links, named as the person chose it: the row's own name, not its link's target.
        // Adding keeps one row per resolved file, so at most one row is the culprit.
        const ToolRow* culprit = nullptr;
        // Both paths are resolved before they are compared, because the failure may name the file
        // by another path than the one chosen.
        if (failed->file) {
            const auto failedPath = resolvedPath(*failed->file);
            const auto found = std::find_if(used.begin(), used.end(),
                                            [&](const ToolRow& row) { return resolvedPath(row.url) == failedPath; });
            if (found != used.end()) culprit = &*found;
        }
        // The culprit's row shows the failure itself and the others say which file caused it.
        // Without a culprit, all of them show the failure's message.
        const std::string blame = culprit ? texts::format(toolTexts::notMadeBecause,
                                                          {{"name", culprit->url.filename().string()}})
                                          : failed->message;
        eachUsedRow([&](ToolRow& row) {
            const bool isCulprit = culprit && row.id == culprit->id;
            row.state = ToolRow::State::failed(isCulprit ? failed->message : blame);
        });
        return;
    }
    std::vector<OutputFile> files = std::move(render.as<ToolRender::Outputs>()->files);
    // There is at least one file here, since an empty list was turned into a failure above. The
    // first is the result and any others are deleted.
    discard(std::vector<OutputFile>(files.begin() + 1, files.end()));
    files.resize(1);
    setCombined(files.front());
    const std::vector<std::string> notes = noteTexts(files);
    const std::string_view inTheCombined = isZip ? toolTexts::inTheZIP : toolTexts::inThePDF;
    eachUsedRow([&](ToolRow& row) {
        row.state = ToolRow::State::done();
        // The size shown is that of the row's own file, not its share of the result.
        row.summary = texts::format(inTheCombined, {{"size", wholeSizeText(row.facts ? row.facts->bytes : 0)}});
        row.notes = notes;
    });
}

// The one end of both kinds of run, reached also when nothing was made.
void ToolBatch::finish() {
    setIsBusy(false);
    // The rows show the files as they were read again: the notice of their change has said its part.
    if (changeNotice_ && notice_ == changeNotice_) setNotice(std::nullopt);
    changeNotice_.reset();
    ledger_.track(readyFiles());
    bumpRevision();
    // A combined failure marks each used row as failed but counts once, because one file was to be
    // made.
    const std::int64_t failures = combinedFailure_ ? 1 : failedCount();
    if (const auto text = countText(readyCount(), failures)) {
        // The number makes two completions with the same text differ.
        completions_ += 1;
        setCompletion(Completion{completions_, *text});
    }
}

// ---- Hand-over

std::vector<ReadyFile> ToolBatch::readyFiles() const {
    // A combined result stands for all the rows. Otherwise done rows give their outputs, and
    // unchanged rows give the user's own file with the stamp it was read at. Rows in other states
    // give nothing.
    if (combined_) return {renderedFile(*combined_)};
    std::vector<ReadyFile> files;
    for (const ToolRow& row : rows_) {
        if (row.state.is<ToolRow::State::Done>()) {
            for (const OutputFile& output : row.outputs) files.push_back(renderedFile(output));
        } else if (row.state.is<ToolRow::State::Unchanged>()) {
            files.push_back(ReadyFile{.name = row.name(),
                                      .location = row.url,
                                      .isOriginal = true,
                                      .checked = row.facts ? row.facts->stamp : std::nullopt});
        }
    }
    return files;
}

// Takes the number from the tally, which spares building the list.
std::int64_t ToolBatch::readyCount() const { return combined_ ? 1 : tally().readyFiles; }

std::vector<ReadyFile> ToolBatch::deliverableFiles() const {
    // Nothing is given out during a run, when some rows may be done and others not.
    if (isBusy_) return {};
    return readyFiles();
}

bool ToolBatch::hasUndeliveredResults() const {
    if (rows_.empty() || job_.problem()) return false;
    // Results still being made count as undelivered.
    if (isBusy_) return true;
    const auto files = readyFiles();
    // If all the files are the user's own, nothing made here would be lost.
    const bool hasRendered = std::any_of(files.begin(), files.end(),
                                         [](const ReadyFile& file) { return !file.isOriginal; });
    return hasRendered && !ledger_.isDelivered();
}

// Gives nothing when there is nothing to hand over or the results have expired. In the second case
// they are made again, and the caller has to ask once more when that is done.
std::optional<std::vector<ReadyFile>> ToolBatch::filesForHandOver() {
    std::vector<ReadyFile> files = deliverableFiles();
    if (files.empty()) return std::nullopt;
    if (ResultExporter::hasExpired(files)) {
        restart();
        // Set after the restart, which clears the notice.
        setNotice(std::string(expiredNotice));
        return std::nullopt;
    }
    ledger_.track(files);
    for (const ReadyFile& file : files) {
        // Remembered so that discard leaves these files alone later. The user's own files need no
        // entry, as they are not the batch's to delete.
        if (!file.isOriginal) handedOut_.insert(file.location);
    }
    return files;
}

// A step of its own, so that results taken for a hand-over that didn't go through can still count
// as undelivered.
void ToolBatch::noteHandedOver() { ledger_.markDelivered(); }

// ---- Texts

std::int64_t ToolBatch::madeCount() const { return tally().made; }
std::int64_t ToolBatch::failedCount() const { return tally().failed; }
std::int64_t ToolBatch::skippedCount() const { return tally().skipped; }

std::pair<std::int64_t, std::int64_t> ToolBatch::sizeTotals() const { return {tally().before, tally().after}; }

std::string ToolBatch::statusLine() const {
    if (rows_.empty() || job_.problem()) return "";
    const auto count = static_cast<std::int64_t>(rows_.size());
    const ToolRowTally& counts = tally();
    if (isBusy_) {
        // Once nothing is under way but what waits for another program to finish writing, it says so.
        const std::int64_t unsettled = count - counts.settled;
        if (unsettled > 0 && counts.waitingForWriting == unsettled) {
            const auto waiting = std::find_if(rows_.begin(), rows_.end(), waitsForWriting);
            if (waiting != rows_.end()) return batchTexts::waitingForWriting(unsettled, waiting->name());
        }
        return batchTexts::working(counts.settled, count);
    }
    // Asked before the results, since with all rows skipped there is neither a file nor a failure
    // to tell of.
    if (counts.skipped == count) return std::string(batchTexts::nothingToMake);
    if (combinedFailure_) return *combinedFailure_;
    if (combined_) return batchTexts::combined(counts.made, combined_->type == FileFormat::zip, combined_->bytes);
    // Skipped rows are left out of the total: 10 rows with 2 skipped and 7 made read as 7 of 8.
    return batchTexts::ready(counts.made, count - counts.skipped, counts.before, counts.after);
}

std::optional<std::string> ToolBatch::failureSummary(std::int64_t saved) const {
    return batchTexts::saveSummary(saved, failedCount(), skippedCount());
}

std::string ToolBatch::suggestedZipName() const {
    // Uses default settings whatever the job is, since results of other jobs can be saved as an
    // archive too. An empty list gives no file to name it after.
    return archiveName(ZipSettings{}, rows_.empty() ? std::nullopt : std::optional<Url>(rows_.front().url));
}

}  // namespace vandrel
