// Render scheduling, the render run with its draft and ZIP bundle, the kept
// results, and what a surface may hand over.
//
// A cancelled task is never resumed past its await, so the steps after an
// await may use the bar. The exceptions are the settled awaits below, which
// resume a cancelled run so that it can delete the files it already made:
// those paths touch only what the frame holds, as the bar may be gone.

#include <algorithm>
#include <utility>

#include "bar/model/bar_display_rules.h"
#include "bar/model/bar_view_model.h"
#include "bar/model/bar_view_model_texts.h"
#include "bar/model/draft_recipe.h"
#include "core/file_name.h"
#include "engines/file_failure.h"
#include "engines/safe_filename.h"
#include "core/recipe_actions.h"
#include "platform/log/log.h"

namespace vandrel {
namespace {

using Renderer = std::shared_ptr<const PreviewRendering>;

const log::Logger logger("bar");

// Both arguments are taken by value, so the coroutine frame owns the renderer and the list. The
// deletion can then run to its end after the caller, or the bar itself, is gone.
Task<void> discardOutputs(Renderer renderer, std::vector<OutputFile> outputs) {
    Task<void> discarding = renderer->discard(std::move(outputs));
    co_await discarding;
}

// Not awaited: nobody waits for the deletion.
void discardIn(Executor& executor, const Renderer& renderer, std::vector<OutputFile> outputs) {
    if (outputs.empty()) return;
    spawn(executor, discardOutputs(renderer, std::move(outputs)));
}

// Works on its own copy of the list, so the caller still holds the outputs and can discard them if
// the drawing is cancelled. An empty list gives no picture, which is not an error.
Task<std::optional<Image>> thumbnailOfFirst(Renderer renderer, std::vector<OutputFile> outputs) {
    if (outputs.empty()) co_return std::nullopt;
    Task<std::optional<Image>> drawing = renderer->thumbnail(outputs.front().location);
    co_return co_await drawing;
}

// The name an untouched file keeps inside a bundle: its own, or the safe form
// of its stem with its extension in lower case.
std::string bundledOriginalName(const std::filesystem::path& url, bool safe) {
    const std::string name = url.filename().string();
    if (!safe) return name;
    const std::string_view extension = pathExtension(name);
    std::string result = SafeFilename::make(deletingPathExtension(name));
    // The dot comes only with an extension: "Scan.PDF" ends in ".pdf", while "README" gets no
    // trailing dot.
    if (!extension.empty()) result += "." + lowercasedASCII(extension);
    return result;
}

ReadyFile renderedFile(const OutputFile& output) {
    return ReadyFile{.name = output.name, .location = output.location, .isOriginal = false};
}

// Null when the result is a failure or a cancellation. The callers rule out both before they
// dereference the pointer, and that order has to stay.
const std::vector<OutputFile>* outputsOf(const RenderResult<std::vector<OutputFile>>& result) {
    return std::get_if<std::vector<OutputFile>>(&result);
}

// Picks out the files that failed because they changed after their check, in the order of the
// failures. An empty list means the run failed for other reasons, and renderRun then shows the
// failure instead of checking again.
std::vector<std::filesystem::path> changedFiles(const RenderFailure& failure) {
    std::vector<std::filesystem::path> changed;
    for (const FileFailure& failed : failure.failures) {
        if (failed.reason == FileFailureReason::changedSinceChecked()) changed.push_back(failed.file);
    }
    return changed;
}

}  // namespace

// Tells renderRun how to go on: stop without a word when cancelled, show the failure when there is
// one, and otherwise start the full render. The last case covers both a draft that was shown and a
// recipe that needed none.
struct BarViewModel::DraftOutcome {
    bool cancelled = false;
    std::optional<RenderFailure> failure{};
};

// ---- Render scheduling and reuse

std::vector<BarViewModel::Url> BarViewModel::renderURLs() const {
    // A ZIP takes the whole selection, as files that stay unchanged are packed too. This list is
    // also part of the key that matches() compares, so a change here changes which kept results
    // are reused.
    return recipe_.bundleAsZip ? selection_ : changeableFiles();
}

// Answers for one file without building the list of renderURLs. With the ZIP on, being selected is
// enough; otherwise the file needs facts that call it changeable, so a file not read yet counts as
// not rendered.
bool BarViewModel::isRendered(const Url& url) const {
    const bool selected = tally_.contains(url);
    if (recipe_.bundleAsZip || !selected) return selected;
    const FileFacts* facts = factsOf(url);
    return facts && SelectionTally::isChangeable(*facts);
}

std::set<BarViewModel::Url> BarViewModel::renderedSet() const {
    const std::vector<Url> urls = renderURLs();
    return {urls.begin(), urls.end()};
}

// A result is reused only for the same files in the same order, the same checked versions and the
// same recipe. The order counts because the lists are compared element by element: a result of a,
// b is not one of b, a.
bool BarViewModel::matches(const std::optional<Prepared>& prepared) const {
    if (!prepared) return false;
    if (prepared->urls != renderURLs()) return false;
    // Made from another version of a file than the one shown: not the result of what is shown.
    if (prepared->versions != checkedVersions(prepared->urls)) return false;
    return prepared->recipe == recipe_;
}

// Tries to do without a render and returns true if it can: nothing is asked for, or one of the two
// kept results fits. False means that facts are still missing or a render is due. Inside the class
// this name hides the free function, so the awaits below have to write vandrel::settle.
bool BarViewModel::settle() {
    // Until every file is read, the changeable files are only part of the answer.
    if (!hasAllFacts()) return false;
    const bool hasWork = recipe_.bundleAsZip || (hasChangeableFiles() && !isUntouched(recipe_));
    if (!hasWork || matches(latest_)) {
        setStage(Stage::ready());
        bumpRevision();
        publishReadyResult();
        return true;
    }
    if (matches(older_)) {
        // The two results trade places, so switching back and forth between two recipes renders
        // neither of them again. Both are moved out first, and both members are then set anew,
        // because a moved-from optional still reports a value.
        std::optional<Prepared> previousLatest = std::move(latest_);
        std::optional<Prepared> previousOlder = std::move(older_);
        setLatest(std::move(previousOlder));
        setOlder(std::move(previousLatest));
        setStage(Stage::ready());
        bumpRevision();
        publishReadyResult();
        return true;
    }
    return false;
}

// Gives the automatic second check back its one try. While the flag is set, a further change on
// disk ends in failChanged as a failure.
void BarViewModel::forgetChange() {
    checkedAgainAfterChange_ = false;
    setChangedNotice(std::nullopt);
}

void BarViewModel::scheduleRender() {
    forgetChange();
    // The person acted on what the card shows: a notice beside it has been seen.
    if (isNoticeBesideCard()) setNotice(std::nullopt);
    if (!selection_.empty() && (!hasAllFacts() || hasSelectionLooksDue())) {
        // Facts do not depend on the recipe: a read under way goes on, and its
        // task plans and renders the recipe as it is once the last file is read.
        // Stopping it would lose the fact in flight and leave the rest unread. A
        // read that was stopped before its end is finished before any result.
        setStage(Stage::working());
        bumpRevision();
        if (!isReadingFacts()) {
            cancelWorkExceptThumbnail();
            startReadingFacts();
        }
        return;
    }
    // The thumbnail shows the original file, whatever the recipe: it goes on.
    cancelWorkExceptThumbnail();
    // Tested after the cancel, so clearing the selection also stops the work for the files that
    // were in it.
    if (selection_.empty()) return;
    if (settle()) return;
    setStage(Stage::working());
    bumpRevision();
    // The number is read after the old work is cancelled. If generation_ moves on before the task
    // runs, prepare returns without touching the stage.
    startWork(prepare(generation_));
}

// Asks settle() again, as the state may have moved between the scheduling and the first step of
// the task. The files and the recipe are copied before the pause, so the run works on one fixed
// request.
Task<void> BarViewModel::prepare(std::int64_t generation) {
    if (generation_ != generation) co_return;
    if (settle()) co_return;
    std::vector<Url> urls = renderURLs();
    Recipe recipe = recipe_;
    // A change that cancels the work during this pause ends the run here, so several quick changes
    // cost one render, that of the last.
    co_await sleepFor(debounce_);
    Task<void> running = renderRun(generation, std::move(urls), std::move(recipe));
    co_await running;
}

// ---- The render run

Task<void> BarViewModel::renderRun(std::int64_t generation, std::vector<Url> urls, Recipe recipe) {
    // Held in the frame because the cleanup after a settled await needs them and may not reach
    // through the bar.
    const Renderer renderer = renderer_;
    Executor& executor = executor_;
    // Stored with the result. If a file is checked again later and gets another stamp, matches()
    // no longer accepts what was made from the old one.
    CheckedVersions versions = checkedVersions(urls);
    std::vector<OutputFile> outputs;
    std::optional<Image> thumbnail;
    std::optional<RenderFailure> renderFailure;
    // The handler only records the failure. What to delete and what to show is decided after the
    // try block, where all outcomes meet.
    bool otherFailure = false;
    try {
        if (recipe.bundleAsZip) {
            if ((co_await currentStopToken()).stop_requested()) co_return;
            // With the ZIP on, urls holds the whole selection, so the changeable files are passed
            // apart: makeBundle renders these and adds the rest of the selection as originals.
            Task<RenderResult<OutputFile>> bundling = makeBundle(changeableFiles(), recipe);
            RenderResult<OutputFile> bundled = co_await bundling;
            if (std::holds_alternative<Cancelled>(bundled)) co_return;
            if (auto* failure = std::get_if<RenderFailure>(&bundled)) {
                renderFailure = std::move(*failure);
            } else {
                outputs.push_back(std::move(std::get<OutputFile>(bundled)));
            }
        } else {
            // The draft runs first so that the card has numbers and a picture while the full
            // render works. A draft that fails ends the run with its failure, and the full render
            // is not tried.
            Task<DraftOutcome> drafting = renderDraft(recipe, urls, generation);
            DraftOutcome drafted = co_await drafting;
            if (drafted.cancelled) co_return;
            renderFailure = std::move(drafted.failure);
            if (!renderFailure) {
                if ((co_await currentStopToken()).stop_requested()) co_return;
                Task<RenderResult<std::vector<OutputFile>>> rendering = renderer->render(urls, recipe,
                                                                                         checkedVersions(urls));
                RenderResult<std::vector<OutputFile>> rendered = co_await rendering;
                if (std::holds_alternative<Cancelled>(rendered)) co_return;
                if (auto* failure = std::get_if<RenderFailure>(&rendered)) {
                    renderFailure = std::move(*failure);
                } else {
                    outputs = std::move(*std::get_if<std::vector<OutputFile>>(&rendered));
                    Task<std::optional<Image>> drawing = thumbnailOfFirst(renderer, outputs);
                    // Two layers of optional: the outer one is empty when the run was cancelled,
                    // and the rendered files are then deleted here. The inner one is empty when
                    // there is just no picture, and the result is still accepted.
                    std::optional<std::optional<Image>> drawn = co_await vandrel::settle(std::move(drawing));
                    if (!drawn) {
                        discardIn(executor, renderer, std::move(outputs));
                        co_return;
                    }
                    thumbnail = std::move(*drawn);
                }
            }
        }
    } catch (...) {
        otherFailure = true;
    }

    if (renderFailure) {
        // Files left by a failed render are deleted before the generation is compared, so a run
        // that is out of date cleans up as well.
        if (!renderFailure->outputs.empty()) {
            Task<void> discarding = renderer->discard(renderFailure->outputs);
            co_await discarding;
        }
        if (generation_ != generation) co_return;
        // A change on disk goes before any other failure. A file in this list came from failures,
        // so front() exists; its message may be about another file than the changed one.
        if (const std::vector<Url> changed = changedFiles(*renderFailure); !changed.empty()) {
            failChanged(generation, changed, renderFailure->failures.front().message());
            co_return;
        }
        fail(generation, renderFailure->failures.empty() ? std::string(barTexts::originalStillUsable)
                                                         : renderFailure->failures.front().message());
        co_return;
    }
    if (otherFailure) {
        discardIn(executor, renderer, std::move(outputs));
        fail(generation, std::string(barTexts::originalStillUsable));
        co_return;
    }
    // Only the run that still has the current number may show its result. One that was overtaken
    // deletes its files below instead.
    if (generation_ == generation) {
        accept(Prepared{.urls = std::move(urls),
                        .recipe = std::move(recipe),
                        .outputs = std::move(outputs),
                        .thumbnail = std::move(thumbnail),
                        .versions = std::move(versions)});
        co_return;
    }
    Task<void> discarding = renderer->discard(std::move(outputs));
    co_await discarding;
}

// The comparison keeps an older run from putting its error over the state of a newer one.
void BarViewModel::fail(std::int64_t generation, std::string text) {
    if (generation_ != generation) return;
    setStage(Stage::failed(std::move(text)));
    bumpRevision();
}

// The first change found leads to a new check with a notice. If a file has changed again before a
// result was accepted or the flag was cleared, the run fails instead, so a file that keeps
// changing can't send the bar round in a loop.
void BarViewModel::failChanged(std::int64_t generation, const std::vector<Url>& changed, std::string text) {
    if (generation_ != generation) return;
    for (const Url& url : changed) {
        logger.notice(log::untrusted(url.filename().string(), 80) + " changed after it was checked: nothing made");
    }
    if (checkedAgainAfterChange_) return fail(generation, std::move(text));
    checkedAgainAfterChange_ = true;
    setChangedNotice(checkingChangedAgainNotice(changed.front()));
    checkAgain(changed);
}

Task<BarViewModel::DraftOutcome> BarViewModel::renderDraft(Recipe recipe, std::vector<Url> urls,
                                                           std::int64_t generation) {
    const Renderer renderer = renderer_;
    Executor& executor = executor_;
    std::vector<FileFacts> known;
    for (const Url& url : urls) {
        if (const auto found = facts_.find(url); found != facts_.end()) known.push_back(found->second);
    }
    // Only files with facts are passed on. Without a reduced recipe there is nothing to preview,
    // and the empty outcome sends renderRun straight to the full render.
    const std::optional<Recipe> reduced = draftRecipe(recipe, known);
    if (!reduced) co_return DraftOutcome{};

    Task<RenderResult<std::vector<OutputFile>>> rendering = renderer->render(urls, *reduced, checkedVersions(urls));
    RenderResult<std::vector<OutputFile>> rendered = co_await rendering;
    if (std::holds_alternative<Cancelled>(rendered)) co_return DraftOutcome{.cancelled = true};
    if (auto* failure = std::get_if<RenderFailure>(&rendered)) {
        co_return DraftOutcome{.failure = std::move(*failure)};
    }
    std::vector<OutputFile> outputs = *outputsOf(rendered);

    Task<std::optional<Image>> drawing = thumbnailOfFirst(renderer, outputs);
    std::optional<std::optional<Image>> drawn = co_await vandrel::settle(std::move(drawing));
    if (!drawn) {
        discardIn(executor, renderer, std::move(outputs));
        co_return DraftOutcome{.cancelled = true};
    }
    // Only the draft's numbers and picture are shown; its files go at once.
    Task<void> discarding = renderer->discard(outputs);
    co_await discarding;
    if (generation_ == generation) {
        // The outputs name files that are already deleted, so their locations must not be opened.
        // The recipe kept is the full one, not the reduced one, and no versions are stored, as
        // resultFace finds a draft by its files alone.
        setDraft(Prepared{.urls = std::move(urls),
                          .recipe = std::move(recipe),
                          .outputs = std::move(outputs),
                          .thumbnail = std::move(*drawn)});
        bumpRevision();
    }
    co_return DraftOutcome{};
}

Task<RenderResult<OutputFile>> BarViewModel::makeBundle(std::vector<Url> urls, Recipe recipe) {
    const Renderer renderer = renderer_;
    Executor& executor = executor_;
    // Copied before the first await, so that rendering, placing and naming all work on the same
    // selection even if the bar's own changes meanwhile.
    const std::vector<Url> selection = selection_;
    const CheckedVersions checked = checkedVersions(selection_);

    Recipe renderRecipe = recipe;
    // With the ZIP switched off, the renderer returns single files to be packed below, and
    // isUntouched tells whether anything besides the packing is asked for. If not, the outputs
    // stay empty and the originals are packed.
    renderRecipe.bundleAsZip = false;
    renderRecipe.sizeTarget = bundleSizeTarget(recipe.sizeTarget, urls);

    std::vector<OutputFile> outputs;
    if (!urls.empty() && !isUntouched(renderRecipe)) {
        Task<RenderResult<std::vector<OutputFile>>> rendering = renderer->render(urls, renderRecipe, checked);
        RenderResult<std::vector<OutputFile>> rendered = co_await rendering;
        if (std::holds_alternative<Cancelled>(rendered)) co_return Cancelled{};
        if (auto* failure = std::get_if<RenderFailure>(&rendered)) co_return std::move(*failure);
        outputs = *outputsOf(rendered);
    }
    if ((co_await currentStopToken()).stop_requested()) {
        discardIn(executor, renderer, std::move(outputs));
        co_return Cancelled{};
    }

    const bool safe = recipe.cleanUp.contains(Recipe::CleanUp::safeFilename);
    // With as many outputs as inputs, output i belongs to input i. Otherwise all outputs stand at
    // the first input: for a.pdf, notes.txt and b.pdf with the two PDFs merged, the archive lists
    // the merged file and then notes.txt, and b.pdf is skipped.
    const bool pairedByPosition = urls.size() == outputs.size();
    std::vector<ReadyFile> ready;
    for (const Url& url : selection) {
        const auto position = std::find(urls.begin(), urls.end(), url);
        if (pairedByPosition && position != urls.end()) {
            ready.push_back(renderedFile(outputs[static_cast<std::size_t>(position - urls.begin())]));
        } else if (!pairedByPosition && !outputs.empty() && !urls.empty() && url == urls.front()) {
            // A merged PDF stands where its first input stood.
            for (const OutputFile& output : outputs) ready.push_back(renderedFile(output));
        } else if (!outputs.empty() && position != urls.end()) {
            continue;  // its content is in the outputs already placed
        } else {
            const auto version = checked.find(url);
            ready.push_back(ReadyFile{.name = bundledOriginalName(url, safe),
                                      .location = url,
                                      .isOriginal = true,
                                      .checked = version == checked.end() ? std::nullopt
                                                                          : std::optional<FileStamp>(version->second)});
        }
    }

    Task<RenderResult<OutputFile>> zipping = renderer->zip(std::move(ready), bundleName(selection, safe));
    std::optional<RenderResult<OutputFile>> zipped = co_await vandrel::settle(std::move(zipping));
    // The archive holds copies; the intermediate files go whatever the outcome.
    discardIn(executor, renderer, std::move(outputs));
    if (!zipped) co_return Cancelled{};
    co_return std::move(*zipped);
}

// Shares the limit for the whole archive among the rendered files, after taking off the untouched
// ones and an allowance. With a limit of 1,000,000, four files selected, two of them rendered and
// 300,000 untouched bytes, the allowance is 180 * 4 + 22 = 742 and each rendered file may take
// 699,258 / 2 = 349,629 bytes.
std::optional<ClosedRange> BarViewModel::bundleSizeTarget(std::optional<ClosedRange> target,
                                                          const std::vector<Url>& urls) const {
    if (!target) return std::nullopt;
    if (urls.empty()) return target;
    std::int64_t untouchedBytes = 0;
    const std::set<Url> rendered(urls.begin(), urls.end());
    for (const Url& url : selection_) {
        if (rendered.contains(url)) continue;
        if (const auto found = facts_.find(url); found != facts_.end()) untouchedBytes += found->second.bytes;
    }
    const std::int64_t overhead = 180 * static_cast<std::int64_t>(selection_.size()) + 22;
    const std::int64_t budget = (target->upperBound() - untouchedBytes - overhead) /
                                static_cast<std::int64_t>(urls.size());
    // The untouched files may use up the limit alone, which makes the share tiny or negative. No
    // useful range from 1 can be built then, so the target is passed on as it was.
    if (budget < 2) return target;
    return ClosedRange::make(1, std::min(budget, target->upperBound()));
}

// Keeps two results: with A older and B latest, a new C deletes the files of A, moves B to older
// and becomes the latest. The old files have to be handed to discardLater before setOlder replaces
// the list that names them.
void BarViewModel::accept(Prepared prepared) {
    // Made from the files as they were checked: a later change may be checked again.
    checkedAgainAfterChange_ = false;
    if (older_) discardLater(older_->outputs);
    std::optional<Prepared> previousLatest = std::move(latest_);
    setOlder(std::move(previousLatest));
    setLatest(std::move(prepared));
    setDraft(std::nullopt);
    setStage(Stage::ready());
    bumpRevision();
}

std::optional<FileStamp> BarViewModel::checkedVersion(const Url& url) const {
    const auto found = facts_.find(url);
    return found == facts_.end() ? std::nullopt : found->second.stamp;
}

// Files without a stamp are left out, so the map can be smaller than the list and a lookup in it
// has to allow for a miss.
CheckedVersions BarViewModel::checkedVersions(const std::vector<Url>& urls) const {
    CheckedVersions checked;
    for (const Url& url : urls) {
        if (const std::optional<FileStamp> stamp = checkedVersion(url)) checked.insert_or_assign(url, *stamp);
    }
    return checked;
}

// ---- What a surface may hand over

bool BarViewModel::siteTakesOneFile() const {
    return destination_.is<Destination::Website>() && rules_.maxFileCount == 1;
}

bool BarViewModel::hasChangeableFiles() const { return tally_.changeable() > 0; }

// Some confirms are allowed while work is still running, because readyFiles waits for its end. A
// ZIP for a site, or several files for a site that takes one, must be finished first, as only the
// result shows whether it can go.
bool BarViewModel::canConfirm() const {
    if (selection_.empty() || isHandingOff_ || isWaitingForWriting()) return false;
    // A check the person was asked to look at is not over: what a confirm would take is not shown yet.
    if (isNoticeBesideCard() && isWorkRunning_) return false;
    if (destination_.is<Destination::Website>() && handOffFailure()) return false;
    const bool combines = (recipe_.pdf.pages && recipe_.pdf.pages->is<Recipe::PDFOptions::PageJob::Merge>()) ||
                          recipe_.bundleAsZip;
    if (destination_.is<Destination::App>()) {
        if (stage_.is<Stage::Failed>() || isUntouched(recipe_)) return false;
        if (!hasChangeableFiles() && !recipe_.bundleAsZip) return false;
        // Once the result is known it has to be a single file: a PDF split into four gives four
        // outputs and can't be confirmed for an app.
        if (matches(latest_) && latest_->outputs.size() != 1) return false;
        return selection_.size() == 1 || combines;
    }
    if (siteTakesOneFile() && selection_.size() > 1) {
        const bool oneResult = combines && stage_.is<Stage::Ready>() && matches(latest_) &&
                               latest_->outputs.size() == 1;
        if (!oneResult) return false;
    }
    if (!recipe_.bundleAsZip) return true;
    return stage_.is<Stage::Ready>() && matches(latest_);
}

// Rendered files come first, then the selected files they don't cover: a.png, b.txt, c.png with
// both pictures converted gives the two results and then b.txt. Without a fitting result each
// selected file is listed as its original, so a caller that wants the change must check for it, as
// takeReadyFiles does.
std::vector<ReadyFile> BarViewModel::currentReadyFiles() const {
    std::vector<OutputFile> outputs;
    if (matches(latest_) && stage_.is<Stage::Ready>() && !isUntouched(recipe_)) outputs = latest_->outputs;
    const std::set<Url> rendered = outputs.empty() ? std::set<Url>{} : renderedSet();
    std::vector<ReadyFile> ready;
    for (const OutputFile& output : outputs) ready.push_back(renderedFile(output));
    for (const Url& url : selection_) {
        if (rendered.contains(url)) continue;
        ready.push_back(ReadyFile{
            .name = url.filename().string(), .location = url, .isOriginal = true, .checked = checkedVersion(url)});
    }
    return ready;
}

void BarViewModel::readyFiles(ReadyFilesReceiver receive) {
    // hasReadyResult() has to come before the dereference, as it makes sure that latest_ holds a
    // value.
    if (!isWorkRunning_ && hasReadyResult() && renderer_->hasLost(latest_->outputs)) {
        // Swept for its age while the bar still showed it, or removed by a cache
        // cleaner: made again before it goes out, rather than failing the confirm.
        logger.notice("result gone before its hand-off: made again");
        remake();
    }
    if (isWorkRunning_) {
        // What the work makes is what goes: a change found on disk meanwhile waits for the answer.
        holdChanges();
        // The list is built when the work ends, not now. The hold taken above is released after
        // the receiver has run, so each holdChanges here has its releaseChanges in the waiter.
        workWaiters_->push_back(lifetime_.guard([this, receive = std::move(receive)] {
            receive(currentReadyFiles());
            releaseChanges();
        }));
        return;
    }
    receive(currentReadyFiles());
}

// The same condition as hasWork in settle(), and the two must stay alike. If this one asked for
// more, takeReadyFiles would refuse a selection that settle() had called ready.
bool BarViewModel::asksForChange() const {
    return recipe_.bundleAsZip || (hasChangeableFiles() && !isUntouched(recipe_));
}

std::optional<std::string> BarViewModel::handOffFailure() const {
    const auto* failed = stage_.as<Stage::Failed>();
    if (failed == nullptr || !asksForChange()) return std::nullopt;
    return failed->text;
}

void BarViewModel::takeReadyFiles(HandOffReceiver receive) {
    readyFiles([this, receive = std::move(receive)](std::vector<ReadyFile> files) {
        if (asksForChange() && !(stage_.is<Stage::Ready>() && matches(latest_))) {
            // The originals would go out as if fixed: nothing goes.
            receive(HandOff{{}, handOffFailure().value_or("the result is missing")});
            return;
        }
        // The files stay on disk: they belong to the receiver now.
        letGoOfLatest();
        setReadyResult(std::nullopt);
        receive(HandOff{std::move(files), std::nullopt});
    });
}

void BarViewModel::clearResult() {
    letGoOfLatest();
    setReadyResult(std::nullopt);
}

void BarViewModel::letGoOfLatest() {
    if (latest_) {
        for (const OutputFile& output : latest_->outputs) handedOver_.erase(output.location);
    }
    setLatest(std::nullopt);
}

bool BarViewModel::hasReadyResult() const {
    return stage_.is<Stage::Ready>() && !isUntouched(recipe_) && matches(latest_);
}

void BarViewModel::remake() {
    cancelWorkExceptThumbnail();
    // The kept results have to go first. settle() compares files, versions and recipe but not what
    // is on disk, so it would call the lost result ready again.
    discard();
    scheduleRender();
}

// Counts changeable files only. With three of them and one PDF, 3 > 1 means there are others too,
// so the kind is mixed; a selection with nothing changeable is none.
BarViewModel::Kind BarViewModel::kind() const {
    const bool anyPDF = tally_.changeablePDFs() > 0;
    const bool anyOther = tally_.changeable() > tally_.changeablePDFs();
    if (!anyPDF && !anyOther) return Kind::none;
    if (!anyPDF) return Kind::images;
    return anyOther ? Kind::mixed : Kind::pdfs;
}

}  // namespace vandrel
