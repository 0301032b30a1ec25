#pragma once

// The bar's model: its state, what it shows and what it does, testable without a
// display.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "bar/model/bar_values.h"
#include "bar/model/file_face.h"
#include "bar/model/selection_tally.h"
#include "results/preview_rendering.h"
#include "platform/protected_folders/protected_folders.h"
#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"
#include "results/ready_file.h"
#include "core/closed_range.h"
#include "core/destination.h"
#include "core/file_facts.h"
#include "core/output_file.h"
#include "core/recipe.h"
#include "core/suggestion.h"
#include "core/upload_rules.h"
#include "engines/file_engine.h"
#include "platform/async/executor.h"
#include "platform/async/task.h"
#include "platform/files/folder_watcher.h"
#include "platform/image/image.h"
#include "rules/file_view.h"
#include "rules/suggestion_engine.h"
#include "rules/verdict_checker.h"

namespace vandrel {

// What a bar is made with besides its renderer: which clean-up suggestions start
// switched on, how long the bar waits after a change before it plans, and how
// long a first read may take before it counts as waiting for permission.
struct BarSettings {
    SuggestionDefaults defaults;
    Duration debounce{};
    Duration permissionWait{};

    friend bool operator==(const BarSettings&, const BarSettings&) = default;

    // What every bar of the application is made with: location removal on, safe
    // names off, 0.12 s and 1 s.
    static BarSettings standard();
};

// The properties a bar model announces, in declaration order.
enum class BarViewModelProperty {
    destination,
    rules,
    fileViewFilter,
    fileView,
    onFileViewChanged,
    selection,
    recipe,
    suggestions,
    stage,
    isHandingOff,
    isShowingMore,
    onMoreActionsClosed,
    notice,
    revision,
    isWaitingForPermission,
    facts,
    thumbnails,
    touched,
    remembered,
    latest,
    older,
    draft,
    readyResult,
    generation,
    workTask,
    thumbnailTask,
    permissionTask,
    changedNotice,
    checkedAgain,
};

// The state of one bar: the strip under an Open dialog that reads the chosen
// files, proposes fixes, renders the result in the background and hands it
// over. One per surface, kept for the life of the process; `begin` resets it
// for each dialog.
//
// Everything runs on the main executor given at construction: every call, and
// every step of the bar's own tasks (facts, thumbnail, permission wait, render
// run). Only the awaited renderer calls do file work elsewhere. Each task
// carries the generation it was made in and drops its result once
// `cancelWork` has moved the generation on.
//
// Observation: `observe` registers a callback told which property changed,
// for as long as its subscription lives; one removed meanwhile is never called. A
// property announces only when the stored value differs (task handles by
// identity); callbacks and kept results always announce, and so does a change
// made in place. Every visible change also adds 1 to `revision`, which is what
// most views follow. The ready files are announced as `readyResult` only once
// the work that made them has ended, and withdrawn as soon as newer work
// starts, so that an observer never takes a set that is being replaced.
class BarViewModel : public Observable<BarViewModelProperty> {
public:
    using Url = std::filesystem::path;

    // Progress of the result.
    struct Stage {
        struct Failed {  // the result could not be made; the text says why
            std::string text;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Idle {  // nothing selected
            friend bool operator==(const Idle&, const Idle&) = default;
        };
        struct Working {  // facts being read, or a render pending or running
            friend bool operator==(const Working&, const Working&) = default;
        };
        struct Ready {  // the result for this selection and recipe is known (it may change nothing)
            friend bool operator==(const Ready&, const Ready&) = default;
        };

        std::variant<Failed, Idle, Working, Ready> value{Idle{}};

        static Stage failed(std::string text) { return {Failed{std::move(text)}}; }
        static Stage idle() { return {Idle{}}; }
        static Stage working() { return {Working{}}; }
        static Stage ready() { return {Ready{}}; }
        template <class Case>
        bool is() const {
            return std::holds_alternative<Case>(value);
        }
        template <class Case>
        const Case* as() const {
            return std::get_if<Case>(&value);
        }
        friend bool operator==(const Stage&, const Stage&) = default;
    };

    // What the changeable files of the selection are.
    enum class Kind { none, images, pdfs, mixed };

    // One rendered result, kept for reuse.
    struct Prepared {
        std::vector<Url> urls;  // rendered, in order
        Recipe recipe;          // rendered with
        std::vector<OutputFile> outputs;
        std::optional<Image> thumbnail{};  // of the first output
        CheckedVersions versions{};        // the version of each of `urls` it was made from
    };

    using Property = BarViewModelProperty;
    using Callback = std::function<void()>;
    // How the More-actions panel closed: by Escape, which closes the panel alone, or otherwise (a
    // click elsewhere, the More button, a confirm, the model).
    enum class MoreActionsClosing { byEscape, otherwise };
    using MoreActionsClosedCallback = std::function<void(MoreActionsClosing)>;
    using ReadyFilesReceiver = std::function<void(std::vector<ReadyFile>)>;
    // What a confirmed hand-off takes: the files, or, when the fix the recipe asks
    // for could not be made, no files and the reason.
    struct HandOff {
        std::vector<ReadyFile> files;
        std::optional<std::string> failure;
    };
    using HandOffReceiver = std::function<void(HandOff)>;
    // What a hand-over sends once the bar's work has ended, with the revision
    // the bar had when it ended.
    struct ReadyResult {
        std::vector<ReadyFile> files;
        std::int64_t revision = 0;
        friend bool operator==(const ReadyResult&, const ReadyResult&) = default;
    };

    // The application passes its renderer and `BarSettings::standard()`. Which
    // folders make a late first read a permission wait, and the home folder they
    // are found in, are given too: the list is empty on this system, where no
    // folder asks for permission.
    BarViewModel(Executor& executor, std::shared_ptr<const PreviewRendering> renderer, SuggestionDefaults defaults,
                 Duration debounce, Duration permissionWait,
                 ProtectedFolders protectedFolders = ProtectedFolders::onThisSystem(), std::filesystem::path home = {});
    BarViewModel(Executor& executor, std::shared_ptr<const PreviewRendering> renderer, const BarSettings& settings)
        : BarViewModel(executor, std::move(renderer), settings.defaults, settings.debounce, settings.permissionWait) {}
    ~BarViewModel();
    BarViewModel(const BarViewModel&) = delete;
    BarViewModel& operator=(const BarViewModel&) = delete;

    // ---- Lifecycle

    // Prepares the bar for a new dialog: work cancelled, kept results deleted,
    // caches, selection, recipe and the user's choices forgotten.
    void begin(Destination destination, UploadRules rules);
    // The same destination under another name (a program that told its name late): the files, the
    // choices and the work stay.
    void renameDestination(Destination destination);
    // Raises the generation and cancels the work, thumbnail and permission tasks.
    void cancelWork();
    // Lets go of the kept results, deleting the files of `latest` and `older` that were never
    // handed over.
    void discard();
    // These ready files went out (copied, dragged, being saved, given to another program's dialog):
    // whatever the bar does next (a check after a change on disk, an edit, a new dialog), it lets
    // go of them without deleting them, and the ready folder's own clearing removes them in time.
    void keepHandedOver(const std::vector<ReadyFile>& files);
    // These files did not go out after all (a hand-off refused before anything took them): the bar
    // deletes them with its result again.
    void takeBackHandedOver(const std::vector<Url>& locations);

    // ---- Selection, facts and permission wait

    // A new selection (the same list again changes nothing): reads the facts
    // one file at a time, makes the first file's thumbnail, plans and renders.
    void select(std::vector<Url> urls);

    // The selected files among `urls` are read anew, their facts and thumbnails
    // forgotten (a read under way starts again), and the result planned and made
    // again from what they are now; the recipe keeps the person's own choices.
    // Nothing happens when none of them is selected.
    void checkAgain(const std::vector<Url>& urls);
    // The selected files that are no longer the version their facts were read
    // from (written, truncated or replaced since, gone, or there now where
    // nothing was).
    std::vector<Url> changedSinceChecked() const;
    // The version each selected file with facts was checked as.
    CheckedVersions checkedVersions() const { return checkedVersions(selection_); }

    // The selected files are watched on disk while they are selected: one that
    // changes is checked again at once. A surface that is gone (its dialog
    // closed) stops the watch until the next selection.
    void stopWatching();
    // While a hand-over holds what the bar made (a dialog being handed a file, a
    // save panel up, a confirm waiting for the result), a change found on disk
    // waits, so that nothing is thrown away under it: it is checked once the
    // last hold ends.
    void holdChanges();
    void releaseChanges();
    // Selected files another program is writing now: nothing of them is read or made, and nothing
    // is handed over, until they are written; then they are checked again.
    bool isWaitingForWriting() const { return !beingWritten_.empty(); }
    const std::set<Url>& filesBeingWritten() const { return beingWritten_; }
    // How many checks of selected files found changed on disk (or written at last) have shown what
    // the files are now: their result, or their failure. Announced as `checkedAgain`.
    std::int64_t checksAgainShown() const { return checksAgainShown_; }
    // What the bar says while it checks again files a render found changed after they were
    // checked: none until then, and none again once it shows what they are now (its result, or
    // its failure), or once the person edits or chooses anew.
    const std::optional<std::string>& changedNotice() const { return changedNotice_; }

    std::vector<Url> changeableFiles() const;  // facts known, format known, not locked
    bool hasAllFacts() const;
    bool hasReadBlockedFile() const;
    // Some selected file could not be read at all (gone, not a regular file, not this user's to read),
    // or is damaged: named as a picture or a PDF, it holds neither.
    bool hasUnreadableFile() const;
    std::optional<BarNotice> permissionNotice() const;
    std::string helpText() const;
    std::vector<FileView> fileViews() const;

    // ---- Planning and recipe editing

    void replan();
    std::vector<BarChip> chips() const;  // at most three
    void toggle(BarOption option);
    // What switching an option on applies: the value the person last switched off, else the first
    // suggestion's; none when nothing offers the option.
    std::optional<Suggestion::Action> offeredAction(BarOption option) const;
    // The size target the size chip offers, so that More actions proposes the same one.
    std::optional<ClosedRange> offeredSizeTarget() const;
    // The step every option edit goes through: marks the option touched, and
    // when the change alters the recipe, stores it and schedules a render.
    void edit(std::optional<BarOption> option, const std::function<void(Recipe&)>& change);
    void setFormat(std::optional<FileFormat> format);
    void setQuality(std::optional<double> quality);
    void setSizeTarget(std::optional<ClosedRange> target);
    void setResize(std::optional<Recipe::Resize> resize);
    void setRotation(Recipe::Rotation rotation);
    void setCleanUp(Recipe::CleanUp step, bool on);
    void setPages(std::optional<Recipe::PDFOptions::PageJob> pages);
    void setPageSize(Recipe::PDFOptions::PageSize pageSize);
    void setCompression(std::optional<Recipe::PDFOptions::Compression> compression);
    void acceptBelowReadable();
    void setZip(bool on);
    void setBackground(RGBColor color);
    int moreCount() const;  // options the recipe sets that have no chip
    bool suggestsZip() const;
    bool offersBelowReadable() const;
    void resetToSuggested();
    // A preset's recipe; the current page job and ZIP bundling stay.
    void applyRecipe(const Recipe& recipe);
    void switchAllOff();

    // ---- Render scheduling and reuse

    // The whole selection when bundling into a ZIP, else the changeable files.
    std::vector<Url> renderURLs() const;
    // Called after every edit. Cancels the running work (never the thumbnail
    // being made), then settles at once or starts a debounced render run. While
    // the selection's facts are still being read, the read goes on instead and
    // renders the edited recipe when done; a read that was stopped is finished
    // first.
    void scheduleRender();
    // Settles without rendering when nothing changes or a kept result matches.
    bool settle();
    bool matches(const std::optional<Prepared>& prepared) const;

    // ---- Results and hand-off

    bool canConfirm() const;
    bool siteTakesOneFile() const;
    bool hasChangeableFiles() const;
    // What a hand-off sends. Waits for running work (facts and render), then
    // calls `receive` on the main executor; at once when nothing runs. A result
    // whose files are gone (swept while shown) is rendered again first.
    void readyFiles(ReadyFilesReceiver receive);
    // The same for a confirmed hand-off, after which the bar forgets `latest`
    // without deleting it: its files now belong to the receiver. An original
    // stands in for its result only where the recipe leaves it as it is (nothing
    // asked of it, or all switched off by the person); when the result the recipe
    // asks for is missing (its render failed), nothing is handed over.
    void takeReadyFiles(HandOffReceiver receive);
    // The render failure that keeps the files from being handed over, while the
    // recipe asks for a change; and the sentence a confirm is refused with then.
    std::optional<std::string> handOffFailure() const;
    std::optional<std::string> handOffRefusal() const;
    void clearResult();
    bool hasReadyResult() const;
    // Renders the result again (its files were swept away); a thumbnail being
    // made goes on.
    void remake();
    Kind kind() const;
    // The size target of each file rendered into a ZIP, so that the archive
    // with the untouched files keeps to the target.
    std::optional<ClosedRange> bundleSizeTarget(std::optional<ClosedRange> target, const std::vector<Url>& urls) const;

    // ---- Texts and file faces

    std::string headerText() const;
    std::vector<RuleTag> ruleTags() const;
    Verdict verdict() const;
    std::optional<std::string> verdictLine() const;
    std::string emptyPrompt() const;
    std::string confirmTitle() const;
    std::optional<std::string> oneFileMessage() const;
    // Beside another program's Open dialog, which is handed one file, several files are chosen and
    // nothing combines them: the card says so in place of the faces (and the result face, where
    // the More-actions panel shows it, says so too), and no verdict shows.
    bool refusesSeveralFiles() const;
    // The notice the card shows in place of the faces: the stored one, else a permission notice,
    // else the one-file message of a dialog given several files.
    std::optional<BarNotice> cardNotice() const;
    std::optional<FileFace> sourceFace() const;
    std::optional<FileFace> resultFace() const;
    std::optional<std::vector<CheckedFile>> checkedFiles() const;
    bool resultChangesFiles() const;
    std::string selectionTitle() const;
    FileFace summaryFace(const Prepared& prepared) const;

    // ---- Observed state

    const Destination& destination() const { return destination_; }
    const UploadRules& rules() const { return rules_; }
    const std::optional<FileViewFilter>& fileViewFilter() const { return fileViewFilter_; }
    FileView fileView() const { return fileView_; }
    void setFileView(FileView view);
    void setOnFileViewChanged(Callback callback);
    const std::vector<Url>& selection() const { return selection_; }
    const Recipe& recipe() const { return recipe_; }
    const std::vector<Suggestion>& suggestions() const { return suggestions_; }
    const Stage& stage() const { return stage_; }
    bool isHandingOff() const { return isHandingOff_; }
    void setIsHandingOff(bool value);
    bool isShowingMore() const { return isShowingMore_; }
    void setIsShowingMore(bool value);
    // Closes the panel as Escape does; the closed callback hears it was Escape.
    void closeMoreActionsByEscape();
    void setOnMoreActionsClosed(MoreActionsClosedCallback callback);
    const std::optional<BarNotice>& notice() const { return notice_; }
    void setNotice(std::optional<BarNotice> notice);
    // A notice shown with the file card rather than in its place: what the bar shows now is what
    // the notice asks the person to look at. It stays until the person acts (confirms, edits,
    // chooses anew, or the dialog goes); no confirm is offered before the check it tells of has
    // shown its result.
    void setNoticeBesideCard(BarNotice notice);
    bool isNoticeBesideCard() const { return notice_ && noticeBesideCard_; }
    std::int64_t revision() const { return revision_; }
    bool isWaitingForPermission() const { return isWaitingForPermission_; }
    const std::map<Url, FileFacts>& facts() const { return facts_; }
    const std::map<Url, Image>& thumbnails() const { return thumbnails_; }
    const std::set<BarOption>& touched() const { return touched_; }
    const std::map<BarOption, Suggestion::Action>& remembered() const { return remembered_; }
    const std::optional<Prepared>& latest() const { return latest_; }
    const std::optional<Prepared>& older() const { return older_; }
    const std::optional<Prepared>& draft() const { return draft_; }
    // None while work runs, nothing is selected or the result is not settled,
    // and once the files were taken.
    const std::optional<ReadyResult>& readyResult() const { return readyResult_; }
    std::int64_t generation() const { return generation_; }
    bool hasWorkTask() const { return workTask_.has_value(); }
    // How many times the bar has looked up a file's facts: what it does for each file it holds,
    // which must grow with the files, never with every change it announces.
    std::uint64_t factsLookups() const { return factsLookups_; }

    BarSettings settings() const { return {defaults_, debounce_, permissionWait_}; }

private:
    using Waiters = std::vector<Callback>;

    void announce(Property property);
    std::string reasonFor(const Suggestion::Action& shown) const;
    // The site or app that is handed one file; none where the destination takes several.
    std::optional<std::string> whoTakesOneFile() const;
    // Another program's dialog that lets several files be chosen: Vandrel, not the dialog, hands one.
    bool dialogTakesSeveralFiles() const;
    // The titles of the suggestions that make one file of several (merge, ZIP), in their order.
    std::vector<std::string> oneFileActions() const;
    // What a destination that takes one file is, with several chosen: who takes one, and the
    // merge or ZIP that would make one, or else to pick one.
    FileFace oneFileFace() const;
    void bumpRevision();
    template <class T>
    void store(T& slot, T value, Property property);
    void setStage(Stage stage);
    void setChangedNotice(std::optional<std::string> notice);
    void closeMoreActions(MoreActionsClosing closing);
    void setRecipe(Recipe recipe);
    void setIsWaitingForPermission(bool value);
    void setWorkTask(std::optional<TaskHandle<void>> task);
    void setThumbnailTask(std::optional<TaskHandle<void>> task);
    void setPermissionTask(std::optional<TaskHandle<void>> task);
    void setLatest(std::optional<Prepared> prepared);
    void setOlder(std::optional<Prepared> prepared);
    void setDraft(std::optional<Prepared> prepared);
    void setReadyResult(std::optional<ReadyResult> result);
    // Announces the ready files when the work has ended and the result is settled.
    void publishReadyResult();
    void touch(BarOption option);

    // Runs the body as the bar's work task; whoever waits for the work hears
    // of its end, however it ended.
    void startWork(Task<void> body);
    void workEnded(const Waiters* work);
    // Raises the generation and cancels the work and permission tasks. The
    // thumbnail shows the original file, so an edit leaves it to finish.
    void cancelWorkExceptThumbnail();
    // Reads the facts the selection still lacks, then plans and renders.
    void startReadingFacts();
    bool isReadingFacts() const;
    // The selection is not yet watched, or its kept facts not yet looked at: the read does both first.
    bool hasSelectionLooksDue() const;
    void waitForPermission(const Url& url, std::int64_t generation);
    // Deletes the outputs that were never handed over, in a task nobody waits for.
    void discardLater(std::vector<OutputFile> outputs);
    // `latest` goes to its receiver: the bar no longer holds it, nor its files.
    void letGoOfLatest();
    // A new selection is watched by its first read, which makes the watch away from the main
    // executor; an empty one is watched no more.
    void watchSelection();
    Task<void> watchSelected(std::int64_t generation);
    void filesChangedOnDisk(const std::vector<Url>& files);
    void filesBeingWritten(const std::vector<Url>& files);
    void waitForWriting();
    void setSelection(std::vector<Url> urls);
    // The facts of a selected file became known, or go with its thumbnail.
    void storeFacts(const Url& url, FileFacts facts);
    void forgetFile(const Url& url);
    // Whether the file's facts were read from a version it no longer is.
    bool isStale(const Url& url) const;
    // Cached facts of selected files that are no longer the version they were read from, looked
    // at away from the main executor.
    Task<void> forgetStaleFacts(std::int64_t generation);

    Task<void> readFacts(std::vector<Url> urls, std::int64_t generation);
    Task<void> makeThumbnail(Url url);
    Task<void> permissionWaitTask(Url url, std::int64_t generation);
    Task<void> prepare(std::int64_t generation);
    Task<void> renderRun(std::int64_t generation, std::vector<Url> urls, Recipe recipe);
    struct DraftOutcome;
    Task<DraftOutcome> renderDraft(Recipe recipe, std::vector<Url> urls, std::int64_t generation);
    Task<RenderResult<OutputFile>> makeBundle(std::vector<Url> urls, Recipe recipe);
    void accept(Prepared prepared);
    void fail(std::int64_t generation, std::string text);
    // A render that found these files changed after they were checked: they are checked again and
    // the result made from what they are now, once; a file that changes again meanwhile (still
    // being written) fails the result with `text`, so that a file written on and on is not read
    // on and on.
    void failChanged(std::int64_t generation, const std::vector<Url>& changed, std::string text);
    // An edit or a new choice: the notice of a change goes, and a change found next is checked again.
    void forgetChange();
    std::vector<ReadyFile> currentReadyFiles() const;
    // The version of each file the bar checked (read its facts from), which is all a render or a
    // hand-over may take of it.
    std::optional<FileStamp> checkedVersion(const Url& url) const;
    CheckedVersions checkedVersions(const std::vector<Url>& urls) const;
    bool asksForChange() const;  // of a changeable file, or a ZIP

    // The facts known of a file, none when not read yet.
    const FileFacts* factsOf(const Url& url) const;
    // Whether the file is among the render URLs, without listing them.
    bool isRendered(const Url& url) const;
    // The render URLs, each once, for a lookup per file.
    std::set<Url> renderedSet() const;
    std::optional<Prepared> currentLatest() const;
    std::vector<CheckedFile> checkedFromFacts(bool onlyUnrendered) const;

    Executor& executor_;
    const std::shared_ptr<const PreviewRendering> renderer_;
    const SuggestionDefaults defaults_;
    const Duration debounce_;
    const Duration permissionWait_;
    const ProtectedFolders protectedFolders_;
    const std::filesystem::path home_;

    Destination destination_ = Destination::workbench();
    UploadRules rules_{};
    std::optional<FileViewFilter> fileViewFilter_{};
    FileView fileView_ = FileView::fixable;
    Callback onFileViewChanged_{};
    std::vector<Url> selection_{};
    Recipe recipe_ = Recipe::untouched();
    std::vector<Suggestion> suggestions_{};
    Stage stage_ = Stage::idle();
    bool isHandingOff_ = false;
    bool isShowingMore_ = false;
    MoreActionsClosedCallback onMoreActionsClosed_{};
    std::optional<BarNotice> notice_{};
    bool noticeBesideCard_ = false;
    std::int64_t revision_ = 0;
    bool isWaitingForPermission_ = false;
    std::map<Url, FileFacts> facts_{};
    mutable std::uint64_t factsLookups_ = 0;
    SelectionTally tally_{};  // of `selection_` over `facts_`
    std::map<Url, Image> thumbnails_{};
    std::set<BarOption> touched_{};
    std::map<BarOption, Suggestion::Action> remembered_{};
    std::optional<Prepared> latest_{};
    std::optional<Prepared> older_{};
    std::optional<Prepared> draft_{};
    std::optional<ReadyResult> readyResult_{};
    std::int64_t generation_ = 0;
    std::optional<TaskHandle<void>> workTask_{};
    std::optional<TaskHandle<void>> thumbnailTask_{};
    std::optional<TaskHandle<void>> permissionTask_{};
    std::optional<std::string> changedNotice_{};
    bool checkedAgainAfterChange_ = false;
    bool checkingAgain_ = false;  // a check of changed files runs: its result is counted once shown
    std::int64_t checksAgainShown_ = 0;
    std::unique_ptr<FileWatch> watch_;
    // Which selection the watch is of, by the number of selections made so far.
    std::uint64_t selectionNumber_ = 0;
    std::optional<std::uint64_t> watchedSelection_{};
    bool staleCheckDue_ = false;
    HeldChanges heldChanges_{};
    std::set<Url> beingWritten_{};
    // Outputs of the kept results that went out: never deleted by the bar.
    std::set<Url> handedOver_{};

    // Who waits for the end of the current work task; a cancelled task keeps
    // its own list, so only the current work's end is the bar's.
    std::shared_ptr<Waiters> workWaiters_;
    bool isWorkRunning_ = false;
    // Expires with the bar, so that a work task ending after it calls nobody.
    Lifetime lifetime_;
};

}  // namespace vandrel
