#pragma once

// The model of one batch tool: its files, its settings and its runs.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/output_file.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"
#include "platform/async/task.h"
#include "platform/files/folder_watcher.h"
#include "results/delivery_ledger.h"
#include "results/preview_rendering.h"
#include "results/ready_file.h"
#include "tools/tool_job.h"
#include "tools/tool_render.h"
#include "tools/tool_row.h"
#include "tools/tool_texts.h"

namespace vandrel {

// The properties ToolBatch announces to its observers.
enum class ToolBatchProperty { rows, job, isBusy, combined, combinedFailure, notice, completion, revision };

// The engine of one batch tool: the files given to the tool as rows, the tool's
// settings as one job, and the results of the latest run.
//
// Nothing starts a run explicitly: every change that can alter the result
// (files added, settings changed, rows removed or reordered in a job that makes
// one file) restarts the batch, which drops the old results, sets every row
// back to waiting and, after the quiet period, renders again. A per-file run
// keeps at most three renders going and starts the next one as each result is
// applied; a merge, images-to-one-PDF or ZIP job renders all usable rows in one
// call.
//
// Everything runs on the main executor given at construction; only the
// renderer's work runs elsewhere. Each run carries the generation it was
// started for, and a run whose generation is no longer current changes
// nothing: the generation counter is the only guard against stale results.
//
// Observation: `observe` registers a callback told which property changed.
// `rows` announces every assignment; the others only when the value differs.
class ToolBatch : public Observable<ToolBatchProperty> {
public:
    using Url = std::filesystem::path;
    using Renderer = std::shared_ptr<const PreviewRendering>;

    static constexpr std::string_view expiredNotice = toolTexts::expiredNotice;
    static constexpr std::string_view foldersNotice = toolTexts::foldersNotice;
    static constexpr int maxConcurrentRenders = 3;

    // The message of a finished run; a new id for every run that had one.
    struct Completion {
        std::int64_t id = 0;
        std::string text;
        friend bool operator==(const Completion&, const Completion&) = default;
    };

    using Property = ToolBatchProperty;

    // The application passes the job from the stored settings and 0.3 s.
    ToolBatch(Executor& executor, ToolJob job, Renderer renderer, Duration debounce);
    ~ToolBatch();
    ToolBatch(const ToolBatch&) = delete;
    ToolBatch& operator=(const ToolBatch&) = delete;

    // ---- Observed state

    const std::vector<ToolRow>& rows() const { return rows_; }
    const ToolJob& job() const { return job_; }
    // A different job restarts the batch; an equal one changes nothing.
    void setJob(ToolJob job);
    bool isBusy() const { return isBusy_; }
    const std::optional<OutputFile>& combined() const { return combined_; }
    const std::optional<std::string>& combinedFailure() const { return combinedFailure_; }
    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> notice);
    const std::optional<Completion>& completion() const { return completion_; }
    std::int64_t revision() const { return revision_; }
    std::int64_t generation() const { return generation_; }

    // ---- Settings: the job's own when it is of that kind, else the defaults.
    // Setting acts only on a job of that kind.

    ConvertSettings convertSettings() const;
    void setConvertSettings(ConvertSettings settings);
    CompressSettings compressSettings() const;
    void setCompressSettings(CompressSettings settings);
    ResizeSettings resizeSettings() const;
    void setResizeSettings(ResizeSettings settings);
    PDFSettings pdfSettings() const;
    void setPDFSettings(PDFSettings settings);
    ZipSettings zipSettings() const;
    void setZipSettings(ZipSettings settings);

    // Merges into one PDF, joins pictures into one PDF, or makes one ZIP.
    bool makesOneFile() const;

    // ---- Rows

    // Appends the files that are new: absolute paths that are not folders and
    // not already rows (compared resolved). Restarts when anything was added;
    // a ZIP job says so when a folder was left out.
    void add(const std::vector<Url>& urls);
    // Removes the rows with these ids. A per-file job keeps the others' results.
    void remove(const std::set<std::string>& ids);
    void removeAll();
    // Moves the rows at `offsets` to `destination` (an offset before the move,
    // 0...count), as a list's drag does. Offsets outside the list are ignored.
    void move(const std::set<std::size_t>& offsets, std::size_t destination);
    // Moves every selected row one place up or down, a selected block as one.
    void moveRow(const std::set<std::string>& ids, bool up);
    // The rows of these files changed after they were read: their facts and
    // thumbnails are read anew and they are made again, so that each row's
    // state and result follow what the file is now. A per-file job makes only
    // those rows again and keeps the others' results; a job that makes one file
    // restarts.
    void checkAgain(const std::vector<Url>& urls);
    // A render found files changed after they were read: each is read anew and the batch restarts,
    // with the notice saying so until that run ends, once until the person changes the batch; false
    // when all were read anew already (a file still being written), whose rows then fail.
    bool checkAgainAfterChange(const ToolRender::Failed& failed);
    // The files of rows whose facts were read from a version they no longer are (written,
    // truncated or replaced since, gone, or there now where nothing was).
    std::vector<Url> changedSinceChecked() const;
    // The rows' files are watched on disk: one that changes is checked again at once, and one that
    // another program is writing waits, unread and with nothing made of it, until it is written.
    // While a hand-over holds the batch's results (a save panel up), a change found waits, so that
    // nothing is thrown away under it: it is checked once the last hold ends.
    void holdChanges();
    void releaseChanges();

    // Where the row with this id stands in `rows`; none when there is no such row.
    std::optional<std::size_t> rowIndex(const std::string& id) const;

    // ---- Which rows changed, for views that redraw only those

    // A mark of the rows as they are now.
    std::uint64_t rowsMark() const { return rowsLogStart_ + rowsLog_.size(); }
    // The ids of the rows changed in place since `mark`, each once; none when the list itself
    // changed since (rows added, removed or moved, or every row reset), so that the reader
    // takes all the rows again.
    std::optional<std::vector<std::string>> rowsChangedSince(std::uint64_t mark) const;

    // ---- Hand-over

    // The combined output, or the outputs of done rows and the own files of
    // unchanged rows, in row order.
    std::vector<ReadyFile> readyFiles() const;
    // How many files `readyFiles` gives, counted as the rows change.
    std::int64_t readyCount() const;
    // The ready files, or none while busy.
    std::vector<ReadyFile> deliverableFiles() const;
    std::int64_t deliverableCount() const { return isBusy_ ? 0 : readyCount(); }
    bool canDeliver() const { return deliverableCount() > 0; }
    // For the quit guard.
    bool hasUndeliveredResults() const;
    // What Copy, Save and the drag handle hand over now, recorded in the
    // ledger; none while busy, when nothing is ready, or when a result expired
    // (the batch then makes it again and says so).
    std::optional<std::vector<ReadyFile>> filesForHandOver();
    // Results handed over (by Copy, a drag or a save, even one still under way) are never deleted
    // by the batch: a change of their source or a new setting makes new ones beside them, and the
    // ready folder's own clean-up removes them in time.
    void noteHandedOver();
    const DeliveryLedger& ledger() const { return ledger_; }

    // ---- Texts

    std::int64_t madeCount() const;
    std::int64_t failedCount() const;
    std::int64_t skippedCount() const;
    // Bytes before and after over the done and unchanged rows.
    std::pair<std::int64_t, std::int64_t> sizeTotals() const;
    // "Working · 2 of 5", "3 files into one PDF · 1.2 MB", "2 of 3 ready · 4.1 MB → 1.2 MB"...
    // While all that keeps the batch busy is files another program is still writing, it says it
    // waits for them: "Waiting for “photo.jpg” to be written".
    std::string statusLine() const;
    // "3 saved, 1 couldn't be made, 2 skipped"; none when nothing failed or was skipped.
    std::optional<std::string> failureSummary(std::int64_t saved) const;
    // The archive name an empty ZIP name gives, without the safe-name rule.
    std::string suggestedZipName() const;

private:
    struct PerFileRun;
    struct DiscardQueue;

    void announce(Property property) { notify(property); }
    void setRows(std::vector<ToolRow> rows);
    // One row changed in place: noted for the views, then announced.
    void rowChanged(const std::string& id);
    void noteRowChanged(const std::string& id);
    // The rows were reshaped or all changed: views take them all again.
    void forgetRowChanges();
    // What the rows add up to now.
    const ToolRowTally& tally() const;
    void reindexRows();
    void setIsBusy(bool value);
    void setCombined(std::optional<OutputFile> value);
    void setCombinedFailure(std::optional<std::string> value);
    void setCompletion(std::optional<Completion> value);
    void bumpRevision();
    template <class Settings>
    void setSettings(Settings settings);
    ToolRow* row(const std::string& id);

    static Task<void> drainDiscards(std::shared_ptr<DiscardQueue> queue);
    void restart();
    void clearResults();
    void discard(std::vector<OutputFile> outputs);
    void afterReorder();
    // A per-file job makes these rows again, keeping every other row's result.
    void runAgain(const std::vector<std::string>& ids);
    std::uint64_t epochOf(const std::string& id) const;

    Task<void> readFile(std::string id, Url url);
    void watchRows();
    void filesChangedOnDisk(const std::vector<Url>& files);
    void filesBeingWritten(const std::vector<Url>& files);
    void storeFacts(const std::string& id, FileFacts facts);
    Task<void> debounced(std::int64_t generation);
    void tryRun();
    ToolJob::Plan plan(const ToolRow& row) const;

    void runPerFile(std::int64_t generation, const std::vector<std::string>& ids);
    // Plans one row of a per-file run: its state now, or an item to render.
    void planRow(PerFileRun& run, ToolRow& row);
    // Starts queued items until three renders are in flight.
    void fillRenders(const std::shared_ptr<PerFileRun>& run);
    bool startNext(const std::shared_ptr<PerFileRun>& run);
    void finishIfDone(const std::shared_ptr<PerFileRun>& run);
    Task<void> renderItem(std::shared_ptr<PerFileRun> run, std::string id, Url url, Recipe recipe,
                          CheckedVersions checked, std::uint64_t epoch);
    // The version of each row's file its facts were read from, which is all a render may take of it.
    static CheckedVersions checkedVersions(const std::vector<ToolRow>& rows);
    void apply(const ToolRender& render, const std::string& id, std::int64_t generation, std::uint64_t epoch);
    void markDone(ToolRow& row, const FileFacts& facts, std::vector<OutputFile> outputs);
    void setUnchanged(const std::string& id, std::string text, bool isMiss);

    Task<void> runCombined(std::int64_t generation);
    void applyCombined(ToolRender render, const std::vector<ToolRow>& used, bool isZip, std::int64_t generation);
    void finish();

    Executor& executor_;
    const Renderer renderer_;
    const Duration debounce_;

    std::vector<ToolRow> rows_;
    ToolJob job_;
    bool isBusy_ = false;
    std::optional<OutputFile> combined_;
    std::optional<std::string> combinedFailure_;
    std::optional<std::string> notice_;
    std::set<Url> checkedAgainAfterChange_;
    std::optional<std::string> changeNotice_;  // the notice of the run that reads changed files again
    std::optional<Completion> completion_;
    std::int64_t revision_ = 0;

    std::int64_t generation_ = 0;
    std::int64_t completions_ = 0;
    DeliveryLedger ledger_;
    // The debounced task of the latest restart and the renders of its run share this.
    std::optional<std::stop_source> runStop_;
    // The run waiting for facts: its generation, the rows it will plan and how many of them,
    // from the first, have their facts.
    std::optional<std::int64_t> pendingRun_;
    std::vector<std::string> pendingRows_;
    std::size_t pendingWithFacts_ = 0;
    // A run's quiet period is under way; it makes every row, or only the rows changed on disk.
    bool runScheduled_ = false;
    bool wholeRun_ = true;
    std::set<std::string> rowsToRunAgain_;
    // The per-file run under way, which rows made again join.
    std::shared_ptr<PerFileRun> currentRun_;
    // Each row's count of times it was made again; a render for an older count is dropped.
    std::unordered_map<std::string, std::uint64_t> epochs_;
    std::uint64_t lastEpoch_ = 0;
    std::unordered_map<std::string, std::size_t> rowIndex_;
    // Each row's file with links resolved, taken when it was added, and how many rows have each.
    std::unordered_map<std::string, std::filesystem::path> resolvedFiles_;
    std::map<std::filesystem::path, int> ownFiles_;
    // The locations of rendered results handed over, which are never deleted here.
    std::set<std::filesystem::path> handedOut_;
    // The ids of rows changed in place since the mark rowsLogStart_.
    std::vector<std::string> rowsLog_;
    std::uint64_t rowsLogStart_ = 0;
    // What the rows add up to, and each row's part in it, kept a row at a time as each change is
    // noted; counted again from all the rows when they were reshaped or all changed.
    mutable ToolRowTally tally_;
    mutable std::unordered_map<std::string, ToolRowTally> counted_;
    mutable bool tallyStale_ = true;
    std::map<std::string, TaskHandle<void>> fileTasks_;
    std::shared_ptr<DiscardQueue> discards_;
    std::vector<Url> watched_;
    std::unique_ptr<FileWatch> watch_;
    HeldChanges heldChanges_;
    // Ends with the batch, so that a task resumed after it touches nothing.
    Lifetime lifetime_;
};

}  // namespace vandrel
