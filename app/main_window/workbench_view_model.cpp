#include "app/main_window/workbench_view_model.h"

#include <set>
#include <system_error>
#include <utility>

#include "app/main_window/hand_over_texts.h"
#include "platform/log/log.h"
#include "results/result_exporter.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

const log::Logger& logger() {
    static const log::Logger instance("workbench");
    return instance;
}

// Paths compared with links resolved; a path that cannot be resolved compares as written.
std::filesystem::path fileKey(const std::filesystem::path& url) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(url, error);
    return error ? url.lexically_normal() : key;
}

}  // namespace

WorkbenchViewModel::WorkbenchViewModel(Executor& executor, std::shared_ptr<const PreviewRendering> renderer,
                                       PresetLibrary* presets, FilePanelsPort panels, Clipboard& clipboard)
    : bar_(std::make_unique<BarViewModel>(executor, std::move(renderer),
                                          SuggestionDefaults{.removeLocation = true, .safeFilename = false}, 120ms,
                                          1s)),
      presets_(presets),
      panels_(std::move(panels)),
      clipboard_(clipboard) {
    bar_->begin(Destination::workbench(), UploadRules::noRules());
    barObserver_ = bar_->observe([this](BarViewModel::Property property) {
        if (property == BarViewModel::Property::readyResult) readyResultChanged();
    });
}

WorkbenchViewModel::~WorkbenchViewModel() { lifetime_.end(); }

// ---- Adding and removing

void WorkbenchViewModel::add(const std::vector<Path>& urls) {
    std::set<Path> keys;
    for (const Path& selected : bar_->selection()) keys.insert(fileKey(selected));
    std::vector<Path> kept;
    for (const Path& url : urls) {
        if (!url.is_absolute()) continue;
        std::error_code error;
        // Folders never go in: this system has no packages that stand for one file.
        if (std::filesystem::is_directory(url, error)) continue;
        if (!keys.insert(fileKey(url)).second) continue;
        kept.push_back(url);
    }
    if (kept.empty()) return;
    setNotice(std::nullopt);
    std::vector<Path> selection = bar_->selection();
    selection.insert(selection.end(), kept.begin(), kept.end());
    bar_->select(std::move(selection));
}

void WorkbenchViewModel::remove(const Path& url) {
    std::vector<Path> selection;
    for (const Path& selected : bar_->selection()) {
        if (selected != url) selection.push_back(selected);
    }
    bar_->select(std::move(selection));
}

void WorkbenchViewModel::chooseFiles() {
    if (!panels_.chooseFiles) return;
    panels_.chooseFiles(std::vector<std::string>{std::string(imageTypes), std::string(pdfType)},
                        "Choose images or PDFs", lifetime_.guard([this](std::vector<Path> urls) { add(urls); }));
}

// ---- Following the bar

void WorkbenchViewModel::readyResultChanged() {
    const std::optional<BarViewModel::ReadyResult>& result = bar_->readyResult();
    if (!result) return setLedger(DeliveryLedger());
    trackInLedger(result->files);
    if (bar_->hasReadyResult()) setNotice(std::nullopt);
}

void WorkbenchViewModel::trackInLedger(const std::vector<ReadyFile>& files) {
    DeliveryLedger ledger = ledger_;
    ledger.track(files);
    setLedger(std::move(ledger));
}

void WorkbenchViewModel::markDelivered() {
    DeliveryLedger ledger = ledger_;
    ledger.markDelivered();
    setLedger(std::move(ledger));
}

// ---- What leaves the page

std::vector<ReadyFile> WorkbenchViewModel::currentReadyFiles() const {
    const std::optional<BarViewModel::ReadyResult>& result = bar_->readyResult();
    return result ? result->files : std::vector<ReadyFile>{};
}

bool WorkbenchViewModel::canHandOver() const {
    return !bar_->selection().empty() && !bar_->stage().is<BarViewModel::Stage::Working>() && !isSaving_;
}

bool WorkbenchViewModel::savesSeveral() const { return currentReadyFiles().size() > 1; }

std::string WorkbenchViewModel::saveTitle() const { return savesSeveral() ? "Save All…" : "Save…"; }

std::string WorkbenchViewModel::saveSpokenName() const { return savesSeveral() ? "Save all files" : "Save file"; }

void WorkbenchViewModel::expired() {
    setNotice(std::string(handOverTexts::expiredNotice));
    bar_->remake();
}

std::vector<WorkbenchViewModel::Path> WorkbenchViewModel::dragURLs() {
    const std::vector<ReadyFile> files = currentReadyFiles();
    if (files.empty()) return {};
    if (ResultExporter::hasExpired(files)) {
        expired();
        return {};
    }
    std::vector<Path> urls;
    for (const ReadyFile& file : files) urls.push_back(file.location);
    return urls;
}

void WorkbenchViewModel::noteDropped() { markDelivered(); }

void WorkbenchViewModel::filesForHandOver(HandOverReceiver receive) {
    if (!canHandOver()) return receive(std::nullopt);
    setIsSaving(true);
    bar_->readyFiles(lifetime_.guard([this, receive = std::move(receive)](std::vector<ReadyFile> files) {
        std::optional<std::vector<ReadyFile>> answer;
        if (files.empty()) {
        } else if (ResultExporter::hasExpired(files)) {
            expired();
        } else {
            trackInLedger(files);
            answer = std::move(files);
        }
        setIsSaving(false);
        receive(std::move(answer));
    }));
}

void WorkbenchViewModel::save() {
    // One save at a time, from taking the files until its panel answers.
    if (isPanelUp_) return;
    filesForHandOver(lifetime_.guard([this](std::optional<std::vector<ReadyFile>> files) {
        if (!files) return;
        if (files->size() == 1) return saveOne(files->front());
        std::optional<Path> start;
        if (!bar().selection().empty()) start = bar().selection().front().parent_path();
        if (!panels_.chooseSaveFolder) return;
        isPanelUp_ = true;
        panels_.chooseSaveFolder(start, lifetime_.guard([this, files = std::move(*files)](std::optional<Path> folder) {
            isPanelUp_ = false;
            if (!folder) return;
            const ResultExporter::ExportOutcome outcome = ResultExporter::exportFiles(files, *folder);
            for (const auto& failure : outcome.failures) {
                logger().error("saving " + log::untrusted(failure.name, 80) + " failed: " + failure.error.message());
            }
            if (outcome.failures.empty()) return finishSave(std::nullopt);
            finishSave(handOverTexts::saveFailedMessageFor(outcome.failures.front().error, outcome.saved.size(),
                                                           files.size()));
        }));
    }));
}

// The save panel for one file; shown again after the alert when the place chosen is an original.
void WorkbenchViewModel::saveOne(const ReadyFile& file) {
    if (!panels_.chooseSaveLocation) return;
    isPanelUp_ = true;
    std::optional<Path> start;
    if (!bar_->selection().empty()) start = bar_->selection().front().parent_path();
    panels_.chooseSaveLocation(start, file.name, lifetime_.guard([this, file](std::optional<Path> location) {
        isPanelUp_ = false;
        if (!location) return;
        const std::error_code error = ResultExporter::replace(file, *location, bar_->selection());
        if (!error) return finishSave(std::nullopt);
        logger().error("save of " + log::untrusted(file.name, 80) + " failed: " + error.message());
        finishSave(handOverTexts::saveFailedMessageFor(error));
        if (error == ResultExporter::originalRefused()) {
            // Still one save: the panel comes back once the alert is read.
            isPanelUp_ = true;
            afterFailure_ = [this, file] { saveOne(file); };
        }
    }));
}

void WorkbenchViewModel::setFailure(std::optional<Failure> failure) {
    assign(failure_, std::move(failure), Property::failure);
    if (!failure_ && afterFailure_) std::exchange(afterFailure_, nullptr)();
}

void WorkbenchViewModel::finishSave(std::optional<std::string> failure) {
    if (failure) {
        setFailure(Failure::make(std::string(handOverTexts::saveFailedTitle), std::move(*failure)));
        return;
    }
    markDelivered();
}

void WorkbenchViewModel::copy() {
    filesForHandOver(lifetime_.guard([this](std::optional<std::vector<ReadyFile>> files) {
        if (!files) return;
        std::vector<Path> locations;
        for (const ReadyFile& file : *files) locations.push_back(file.location);
        if (!clipboard_.writeFiles(locations)) {
            setFailure(Failure::make(std::string(handOverTexts::copyFailedTitle),
                                     std::string(handOverTexts::copyFailedMessage)));
            return;
        }
        markDelivered();
    }));
}

}  // namespace vandrel
