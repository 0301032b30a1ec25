#include "bar/model/bar_view_model.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "bar/model/bar_view_model_texts.h"
#include "platform/files/file_stamp.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/texts/text_format.h"
#include "platform/texts/texts.h"

namespace vandrel {
namespace {

const log::Logger& logger() {
    static const log::Logger bar("bar");
    return bar;
}

// The system's name where the bar's permission texts name it.
std::string systemName() { return std::string(texts::platformText(texts::PlatformText::systemName)); }

std::string byDestination(const Destination& destination, std::string_view website, std::string_view app,
                          std::string_view workbench) {
    if (destination.is<Destination::Website>()) return std::string(website);
    if (destination.is<Destination::App>()) return std::string(app);
    return std::string(workbench);
}

Task<void> endOfWork(Task<void> body, std::shared_ptr<std::vector<std::function<void()>>> waiters) {
    // Settled, so that the waiters hear of a cancelled body too.
    co_await settle(std::move(body));
    auto callbacks = std::move(*waiters);
    waiters->clear();
    for (auto& callback : callbacks) callback();
}

Task<void> discardOutputs(std::shared_ptr<const PreviewRendering> renderer, std::vector<OutputFile> outputs) {
    Task<void> discarding = renderer->discard(std::move(outputs));
    co_await discarding;
}

}  // namespace

BarSettings BarSettings::standard() {
    using namespace std::chrono_literals;
    return {.defaults = {.removeLocation = true, .safeFilename = false}, .debounce = 120ms, .permissionWait = 1s};
}

BarViewModel::BarViewModel(Executor& executor, std::shared_ptr<const PreviewRendering> renderer,
                           SuggestionDefaults defaults, Duration debounce, Duration permissionWait,
                           ProtectedFolders protectedFolders, std::filesystem::path home)
    : executor_(executor),
      renderer_(std::move(renderer)),
      defaults_(defaults),
      debounce_(debounce),
      permissionWait_(permissionWait),
      protectedFolders_(std::move(protectedFolders)),
      home_(home.empty() ? paths::homeFolder() : std::move(home)),
      workWaiters_(std::make_shared<Waiters>()) {}

BarViewModel::~BarViewModel() {
    lifetime_.end();
    workWaiters_->clear();
    // A cancelled task is never resumed, so none of them touches the bar again.
    for (auto* task : {&workTask_, &thumbnailTask_, &permissionTask_}) {
        if (*task) (*task)->cancel();
    }
}

// ---- Observation

void BarViewModel::announce(Property property) { notify(property); }

void BarViewModel::bumpRevision() {
    revision_ += 1;
    announce(Property::revision);
}

template <class T>
void BarViewModel::store(T& slot, T value, Property property) {
    if (slot == value) return;
    slot = std::move(value);
    announce(property);
}

void BarViewModel::setStage(Stage stage) { store(stage_, std::move(stage), Property::stage); }
void BarViewModel::setRecipe(Recipe recipe) { store(recipe_, std::move(recipe), Property::recipe); }
void BarViewModel::setIsWaitingForPermission(bool value) {
    store(isWaitingForPermission_, value, Property::isWaitingForPermission);
}
void BarViewModel::setWorkTask(std::optional<TaskHandle<void>> task) {
    store(workTask_, std::move(task), Property::workTask);
}
void BarViewModel::setThumbnailTask(std::optional<TaskHandle<void>> task) {
    store(thumbnailTask_, std::move(task), Property::thumbnailTask);
}
void BarViewModel::setPermissionTask(std::optional<TaskHandle<void>> task) {
    store(permissionTask_, std::move(task), Property::permissionTask);
}
void BarViewModel::setLatest(std::optional<Prepared> prepared) {
    latest_ = std::move(prepared);
    announce(Property::latest);
}
void BarViewModel::setOlder(std::optional<Prepared> prepared) {
    older_ = std::move(prepared);
    announce(Property::older);
}
void BarViewModel::setDraft(std::optional<Prepared> prepared) {
    draft_ = std::move(prepared);
    announce(Property::draft);
}
void BarViewModel::setReadyResult(std::optional<ReadyResult> result) {
    store(readyResult_, std::move(result), Property::readyResult);
}

void BarViewModel::publishReadyResult() {
    const bool settled = stage_.is<Stage::Ready>() || stage_.is<Stage::Failed>();
    if (isWorkRunning_ || selection_.empty() || !settled) return setReadyResult(std::nullopt);
    // The card shows the files as they are now: a change found before has been checked again. A
    // notice beside the card stays until the person acts on what it shows.
    setChangedNotice(std::nullopt);
    if (std::exchange(checkingAgain_, false)) store(checksAgainShown_, checksAgainShown_ + 1, Property::checkedAgain);
    setReadyResult(ReadyResult{.files = currentReadyFiles(), .revision = revision_});
}

void BarViewModel::touch(BarOption option) {
    touched_.insert(option);
    announce(Property::touched);
}

void BarViewModel::setFileView(FileView view) {
    if (fileView_ == view) return;
    fileView_ = view;
    announce(Property::fileView);
    bumpRevision();
    if (onFileViewChanged_) onFileViewChanged_();
}

void BarViewModel::setOnFileViewChanged(Callback callback) {
    onFileViewChanged_ = std::move(callback);
    announce(Property::onFileViewChanged);
}

void BarViewModel::setIsHandingOff(bool value) { store(isHandingOff_, value, Property::isHandingOff); }

void BarViewModel::setIsShowingMore(bool value) {
    if (!value) {
        closeMoreActions(MoreActionsClosing::otherwise);
        return;
    }
    store(isShowingMore_, true, Property::isShowingMore);
}

void BarViewModel::closeMoreActionsByEscape() { closeMoreActions(MoreActionsClosing::byEscape); }

void BarViewModel::closeMoreActions(MoreActionsClosing closing) {
    const bool wasShowing = isShowingMore_;
    store(isShowingMore_, false, Property::isShowingMore);
    if (wasShowing && onMoreActionsClosed_) onMoreActionsClosed_(closing);
}

void BarViewModel::setOnMoreActionsClosed(MoreActionsClosedCallback callback) {
    onMoreActionsClosed_ = std::move(callback);
    announce(Property::onMoreActionsClosed);
}

void BarViewModel::setChangedNotice(std::optional<std::string> notice) {
    store(changedNotice_, std::move(notice), Property::changedNotice);
}

void BarViewModel::setNotice(std::optional<BarNotice> notice) {
    noticeBesideCard_ = false;
    store(notice_, std::move(notice), Property::notice);
    bumpRevision();
}

void BarViewModel::setNoticeBesideCard(BarNotice notice) {
    store(notice_, std::optional<BarNotice>(std::move(notice)), Property::notice);
    noticeBesideCard_ = true;
    bumpRevision();
}

// ---- Lifecycle

void BarViewModel::begin(Destination destination, UploadRules rules) {
    cancelWork();
    discard();
    store(destination_, std::move(destination), Property::destination);
    store(rules_, std::move(rules), Property::rules);
    std::optional<FileViewFilter> filter;
    if (destination_.is<Destination::Website>()) filter = FileViewFilter{rules_};
    store(fileViewFilter_, std::move(filter), Property::fileViewFilter);
    setFileView(FileView::fixable);
    setSelection({});
    beingWritten_.clear();
    checkingAgain_ = false;
    watchSelection();
    forgetChange();
    setRecipe(Recipe::untouched());
    store(suggestions_, {}, Property::suggestions);
    setStage(Stage::idle());
    setIsHandingOff(false);
    setIsWaitingForPermission(false);
    setNotice(std::nullopt);
    store(facts_, {}, Property::facts);
    store(thumbnails_, {}, Property::thumbnails);
    store(touched_, {}, Property::touched);
    store(remembered_, {}, Property::remembered);
    bumpRevision();
}

void BarViewModel::renameDestination(Destination destination) {
    store(destination_, std::move(destination), Property::destination);
}

void BarViewModel::cancelWork() {
    cancelWorkExceptThumbnail();
    if (!thumbnailTask_) return;
    thumbnailTask_->cancel();
    setThumbnailTask(std::nullopt);
}

void BarViewModel::cancelWorkExceptThumbnail() {
    store(generation_, generation_ + 1, Property::generation);
    // The cancelled task tells its own waiters when it ends; the bar no longer listens.
    workWaiters_ = std::make_shared<Waiters>();
    isWorkRunning_ = false;
    setReadyResult(std::nullopt);
    for (auto [task, setter] : {std::pair{&workTask_, &BarViewModel::setWorkTask},
                                std::pair{&permissionTask_, &BarViewModel::setPermissionTask}}) {
        if (!*task) continue;
        (*task)->cancel();
        (this->*setter)(std::nullopt);
    }
}

void BarViewModel::discard() {
    std::vector<OutputFile> outputs;
    for (const auto* kept : {&latest_, &older_}) {
        if (*kept) outputs.insert(outputs.end(), (*kept)->outputs.begin(), (*kept)->outputs.end());
    }
    discardLater(std::move(outputs));
    setLatest(std::nullopt);
    setOlder(std::nullopt);
    setDraft(std::nullopt);
}

void BarViewModel::keepHandedOver(const std::vector<ReadyFile>& files) {
    for (const ReadyFile& file : files) {
        if (file.isOriginal) continue;
        for (const auto* kept : {&latest_, &older_}) {
            if (!*kept) continue;
            const auto& outputs = (*kept)->outputs;
            const bool held = std::any_of(outputs.begin(), outputs.end(),
                                          [&](const OutputFile& output) { return output.location == file.location; });
            if (held) handedOver_.insert(file.location);
        }
    }
}

void BarViewModel::takeBackHandedOver(const std::vector<Url>& locations) {
    for (const Url& location : locations) handedOver_.erase(location);
}

void BarViewModel::discardLater(std::vector<OutputFile> outputs) {
    // A file that went out is its receiver's now; the bar only stops holding it.
    std::erase_if(outputs, [&](const OutputFile& output) { return handedOver_.erase(output.location) > 0; });
    if (outputs.empty()) return;
    spawn(executor_, discardOutputs(renderer_, std::move(outputs)));
}

void BarViewModel::startWork(Task<void> body) {
    // Nothing is read or made while a file is being written: its end starts the work.
    if (isWaitingForWriting()) return;
    workWaiters_ = std::make_shared<Waiters>();
    // First among the waiters, so that whoever waits for the work finds the result announced.
    workWaiters_->push_back(lifetime_.guard([this, work = workWaiters_.get()] { workEnded(work); }));
    isWorkRunning_ = true;
    setReadyResult(std::nullopt);
    setWorkTask(spawn(executor_, endOfWork(std::move(body), workWaiters_)));
}

void BarViewModel::workEnded(const Waiters* work) {
    if (work != workWaiters_.get()) return;
    isWorkRunning_ = false;
    publishReadyResult();
}

// ---- Selection, facts and permission wait

const FileFacts* BarViewModel::factsOf(const Url& url) const {
    ++factsLookups_;
    const auto found = facts_.find(url);
    return found == facts_.end() ? nullptr : &found->second;
}

std::vector<BarViewModel::Url> BarViewModel::changeableFiles() const {
    std::vector<Url> files;
    if (tally_.changeable() == 0) return files;
    files.reserve(tally_.changeable());
    for (const Url& url : selection_) {
        const FileFacts* facts = factsOf(url);
        if (facts && SelectionTally::isChangeable(*facts)) files.push_back(url);
    }
    return files;
}

// The views read these after every change: counted as facts come and go, never over the files.
bool BarViewModel::hasAllFacts() const { return tally_.known() == selection_.size(); }
bool BarViewModel::hasReadBlockedFile() const { return tally_.readBlocked() > 0; }
bool BarViewModel::hasUnreadableFile() const { return tally_.unreadable() > 0; }

void BarViewModel::setSelection(std::vector<Url> urls) {
    if (selection_ == urls) return;
    selection_ = std::move(urls);
    selectionNumber_ += 1;
    // Counted before it is announced, so that whoever hears of it reads the new selection whole.
    tally_.recount(selection_, facts_);
    announce(Property::selection);
}

void BarViewModel::storeFacts(const Url& url, FileFacts facts) {
    if (const FileFacts* known = factsOf(url)) tally_.remove(url, *known);
    tally_.add(url, facts);
    facts_.insert_or_assign(url, std::move(facts));
}

void BarViewModel::forgetFile(const Url& url) {
    if (const FileFacts* known = factsOf(url)) tally_.remove(url, *known);
    facts_.erase(url);
    thumbnails_.erase(url);
}

void BarViewModel::select(std::vector<Url> urls) {
    if (urls == selection_) {
        // Chosen again: a file that is no longer the version shown is read again, once no hand-over
        // holds what the bar made of it.
        const std::vector<Url> changed = changedSinceChecked();
        if (!changed.empty() && !heldChanges_.keepWhileHeld(changed)) checkAgain(changed);
        return;
    }
    cancelWork();
    discard();
    setSelection(std::move(urls));
    // The new watch tells again of a file still being written.
    beingWritten_.clear();
    checkingAgain_ = false;
    watchSelection();
    // Whether the facts kept of its files are still of the versions there: looked at by the read.
    staleCheckDue_ = true;
    forgetChange();
    setNotice(std::nullopt);
    setIsWaitingForPermission(false);
    setStage(selection_.empty() ? Stage::idle() : Stage::working());
    bumpRevision();
    if (selection_.empty()) {
        replan();
        return;
    }
    const Url first = selection_.front();
    if (!thumbnails_.contains(first)) setThumbnailTask(spawn(executor_, makeThumbnail(first)));
    startReadingFacts();
}

void BarViewModel::checkAgain(const std::vector<Url>& urls) {
    bool selected = false;
    for (const Url& url : urls) {
        if (!tally_.contains(url)) continue;
        selected = true;
        forgetFile(url);
        // Read from now on: a change held until now is in what is read.
        heldChanges_.forget(url);
    }
    if (!selected) return;
    checkingAgain_ = true;
    announce(Property::facts);
    announce(Property::thumbnails);
    // Whatever was made or planned from the files as they were is of no use now.
    cancelWork();
    discard();
    setStage(Stage::working());
    bumpRevision();
    const Url first = selection_.front();
    if (!thumbnails_.contains(first) && !beingWritten_.contains(first)) {
        setThumbnailTask(spawn(executor_, makeThumbnail(first)));
    }
    startReadingFacts();
}

bool BarViewModel::isStale(const Url& url) const {
    const auto found = facts_.find(url);
    return found != facts_.end() && regularFileStamp(url) != found->second.stamp;
}

std::vector<BarViewModel::Url> BarViewModel::changedSinceChecked() const {
    std::vector<Url> changed;
    std::copy_if(selection_.begin(), selection_.end(), std::back_inserter(changed),
                 [&](const Url& url) { return isStale(url); });
    return changed;
}

Task<void> BarViewModel::forgetStaleFacts(std::int64_t generation) {
    PreviewRendering::KnownVersions known;
    for (const Url& url : selection_) {
        if (const FileFacts* facts = factsOf(url)) known.emplace(url, facts->stamp);
    }
    if (known.empty()) {
        staleCheckDue_ = false;
        co_return;
    }
    const auto renderer = renderer_;
    Task<std::vector<Url>> looking = renderer->changedSince(std::move(known));
    const std::vector<Url> stale = co_await looking;
    if (generation_ != generation) co_return;
    staleCheckDue_ = false;
    if (stale.empty()) co_return;
    for (const Url& url : stale) forgetFile(url);
    announce(Property::facts);
    announce(Property::thumbnails);
    const Url& first = selection_.front();
    const bool drawing = thumbnailTask_ && !thumbnailTask_->isDone();
    if (!thumbnails_.contains(first) && !beingWritten_.contains(first) && !drawing) {
        setThumbnailTask(spawn(executor_, makeThumbnail(first)));
    }
}

// ---- Watching the selected files

void BarViewModel::watchSelection() {
    watchedSelection_.reset();
    // The old watch stays until the new one is in place, so that the folders both need stay watched.
    if (selection_.empty()) watch_.reset();
}

Task<void> BarViewModel::watchSelected(std::int64_t generation) {
    const auto renderer = renderer_;
    Task<std::unique_ptr<FileWatch>> watching = renderer->watchAway(
        selection_, executor_, lifetime_.guard([this](const std::vector<Url>& files) { filesChangedOnDisk(files); }),
        lifetime_.guard([this](const std::vector<Url>& files) { filesBeingWritten(files); }));
    std::unique_ptr<FileWatch> watch = co_await watching;
    if (generation_ != generation) co_return;
    watch_ = std::move(watch);
    watchedSelection_ = selectionNumber_;
}

void BarViewModel::stopWatching() {
    watch_.reset();
    // Until the next selection.
    watchedSelection_ = selectionNumber_;
}

void BarViewModel::filesChangedOnDisk(const std::vector<Url>& files) {
    if (heldChanges_.keepWhileHeld(files)) return;
    std::vector<Url> changed;
    for (const Url& url : files) {
        if (!tally_.contains(url)) continue;
        // Written now: what was known of it went when its writing began.
        const bool written = beingWritten_.erase(url) > 0;
        // A file being read may have been read before its change: it is read again.
        const bool beingRead = !facts_.contains(url) && isReadingFacts();
        if (written || beingRead || isStale(url)) changed.push_back(url);
    }
    if (changed.empty()) return;
    logger().info(log::untrusted(changed.front().filename().string(), 80) + " changed on disk: checked again");
    checkAgain(changed);
}

void BarViewModel::filesBeingWritten(const std::vector<Url>& files) {
    bool began = false;
    for (const Url& url : files) {
        if (!tally_.contains(url)) continue;
        began = beingWritten_.insert(url).second || began;
    }
    // Under a hold the hand-over keeps what it has; the wait begins once it ends.
    if (began && !heldChanges_.isHeld()) waitForWriting();
}

// Another program writes a selected file: what the bar knows of it is of a version that is going,
// and reading it now would read half a file. The work stops until it is written.
void BarViewModel::waitForWriting() {
    logger().info(log::untrusted(beingWritten_.begin()->filename().string(), 80) +
                  " is being written: checked once it is written");
    cancelWork();
    forgetChange();
    for (const Url& url : beingWritten_) forgetFile(url);
    announce(Property::facts);
    announce(Property::thumbnails);
    setStage(Stage::working());
    bumpRevision();
}

void BarViewModel::holdChanges() { heldChanges_.hold(); }

void BarViewModel::releaseChanges() {
    if (const std::vector<Url> held = heldChanges_.release(); !held.empty()) filesChangedOnDisk(held);
    const bool stillKnown = std::any_of(beingWritten_.begin(), beingWritten_.end(),
                                        [&](const Url& url) { return facts_.contains(url); });
    if (!heldChanges_.isHeld() && stillKnown) waitForWriting();
}

void BarViewModel::startReadingFacts() {
    const std::int64_t generation = generation_;
    startWork(readFacts(selection_, generation));
    // A wait already reported stays until the facts arrive.
    if (!isWaitingForPermission_) waitForPermission(selection_.front(), generation);
}

bool BarViewModel::hasSelectionLooksDue() const { return staleCheckDue_ || watchedSelection_ != selectionNumber_; }

bool BarViewModel::isReadingFacts() const {
    // The facts task reads until every selected file has facts and then turns
    // into the render run; no other work runs while facts are missing.
    return workTask_ && !workTask_->isDone();
}

Task<void> BarViewModel::makeThumbnail(Url url) {
    const auto renderer = renderer_;  // the frame keeps the renderer its call runs on
    Task<std::optional<Image>> drawing = renderer->thumbnail(url);
    std::optional<Image> image = co_await drawing;
    if (!image) co_return;
    thumbnails_.insert_or_assign(url, std::move(*image));
    announce(Property::thumbnails);
    bumpRevision();
}

Task<void> BarViewModel::readFacts(std::vector<Url> urls, std::int64_t generation) {
    const auto renderer = renderer_;
    // Watched before anything is read, so that a change after a read is never missed.
    if (watchedSelection_ != selectionNumber_) {
        Task<void> watching = watchSelected(generation);
        co_await watching;
    }
    if (staleCheckDue_) {
        Task<void> checking = forgetStaleFacts(generation);
        co_await checking;
    }
    for (const Url& url : urls) {
        if (facts_.contains(url)) continue;
        Task<FileFacts> reading = renderer->facts(url);
        FileFacts read = co_await reading;
        if (generation_ != generation) co_return;
        storeFacts(url, std::move(read));
        announce(Property::facts);
    }
    setIsWaitingForPermission(false);
    replan();
    bumpRevision();
    Task<void> preparing = prepare(generation);
    co_await preparing;
}

void BarViewModel::waitForPermission(const Url& url, std::int64_t generation) {
    if (facts_.contains(url)) return;
    if (!protectedFolders_.contains(url, home_)) return;
    setPermissionTask(spawn(executor_, permissionWaitTask(url, generation)));
}

Task<void> BarViewModel::permissionWaitTask(Url url, std::int64_t generation) {
    co_await sleepFor(permissionWait_);
    if (generation_ != generation || facts_.contains(url)) co_return;
    setIsWaitingForPermission(true);
    bumpRevision();
}

std::optional<BarNotice> BarViewModel::permissionNotice() const {
    const std::string system = systemName();
    if (hasReadBlockedFile()) {
        return BarNotice{
            .title = texts::format(barTexts::readBlockedTitle, {{"system", system}}),
            .detail = byDestination(destination_, barTexts::readBlockedWebsite, barTexts::readBlockedApp,
                                    barTexts::readBlockedWorkbench),
            .symbol = "hand.raised.slash",
            .action = BarNotice::Action{.title = std::string(barTexts::allowInSettings),
                                        .url = ProtectedFolders::settingsURL()},
        };
    }
    if (isWaitingForPermission_) {
        return BarNotice{
            .title = texts::format(barTexts::waitingForPermission, {{"system", system}}),
            .detail = texts::format(barTexts::chooseAllow, {{"system", system}}),
            .symbol = "hand.raised",
            .action = std::nullopt,
        };
    }
    return std::nullopt;
}

std::string BarViewModel::helpText() const {
    return byDestination(destination_, barTexts::helpWebsite, barTexts::helpApp, barTexts::helpWorkbench);
}

std::vector<FileView> BarViewModel::fileViews() const {
    if (!fileViewFilter_) return {};
    return fileViewFilter_->views();
}

}  // namespace vandrel
