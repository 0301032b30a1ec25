#include "app/main_window/workbench_view_model.h"

#include <set>
#include <system_error>
#include <utility>

#include "app/main_window/hand_over_texts.h"
#include "app/main_window/main_window_texts.h"
#include "app/main_window/tools_model.h"
#include "results/result_exporter.h"

namespace vandrel {

namespace {

using namespace std::chrono_literals;

// Paths compared with links resolved; a path that cannot be resolved compares as written.
std::filesystem::path fileKey(const std::filesystem::path& url) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(url, error);
    return error ? url.lexically_normal() : key;
}

}  // namespace

WorkbenchViewModel::WorkbenchViewModel(Executor& executor, std::shared_ptr<const PreviewRendering> renderer,
                                       PresetLibrary* presets, FilePanelsPort panels, Clipboard& clipboard)
    : bar_(std::make_unique<BarViewModel>(executor, std::move(renderer), BarSettings::standard())),
      presets_(presets),
      panels_(panels),
      handOver_(executor, std::move(panels), clipboard, HandOver::SavingSpan::takingFiles, "workbench") {
    bar_->begin(Destination::workbench(), UploadRules::noRules());
    barObserver_ = bar_->observe([this](BarViewModel::Property property) {
        if (property == BarViewModel::Property::readyResult) readyResultChanged();
        if (property == BarViewModel::Property::changedNotice) changedNoticeChanged();
    });
}

WorkbenchViewModel::~WorkbenchViewModel() { lifetime_.end(); }

// ---- Adding and removing

void WorkbenchViewModel::add(const std::vector<Path>& urls) {
    std::set<Path> keys;
    for (const Path& selected : bar_->selection()) keys.insert(fileKey(selected));
    std::vector<Path> kept;
    std::vector<Path> folders;
    bool chosenAgain = false;
    for (const Path& url : urls) {
        if (!url.is_absolute()) continue;
        std::error_code error;
        // Folders never go in: this system has no packages that stand for one file.
        if (std::filesystem::is_directory(url, error)) {
            folders.push_back(url);
            continue;
        }
        if (!keys.insert(fileKey(url)).second) {
            chosenAgain = true;
            continue;
        }
        kept.push_back(url);
    }
    // A file chosen again that is no longer the version shown is read again.
    if (chosenAgain) {
        if (const std::vector<Path> changed = bar_->changedSinceChecked(); !changed.empty()) bar_->checkAgain(changed);
    }
    if (!kept.empty()) {
        setNotice(std::nullopt);
        std::vector<Path> selection = bar_->selection();
        selection.insert(selection.end(), kept.begin(), kept.end());
        bar_->select(std::move(selection));
    }
    // A folder, whatever it is named, is said to be left out rather than dropped without a word.
    if (!folders.empty()) setNotice(mainWindowTexts::foldersLeftOut(folders));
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
    ToolsModel::ChooseRequest request = ToolsModel::chooseRequest(Tool::fixFiles);
    panels_.chooseFiles(std::move(request.types), std::move(request.folderKinds), std::move(request.message),
                        lifetime_.guard([this](std::vector<Path> urls) { add(urls); }));
}

// ---- Following the bar

void WorkbenchViewModel::readyResultChanged() {
    const std::optional<BarViewModel::ReadyResult>& result = bar_->readyResult();
    if (!result) return setLedger(DeliveryLedger());
    trackInLedger(result->files);
    if (bar_->hasReadyResult()) setNotice(std::nullopt);
}

// While the bar checks again a file that a render found changed, the page says so; once the bar
// has done (or the person moved on), that notice goes, and any later one stays.
void WorkbenchViewModel::changedNoticeChanged() {
    const std::optional<std::string>& said = bar_->changedNotice();
    if (said) {
        setNotice(said);
    } else if (notice_ == changeSaid_) {
        setNotice(std::nullopt);
    }
    changeSaid_ = said;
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

bool WorkbenchViewModel::canHandOver() const { return handOver_.canHandOver(source_); }

std::string WorkbenchViewModel::saveTitle() const { return HandOver::saveTitle(source_); }

std::string WorkbenchViewModel::saveSpokenName() const { return HandOver::saveSpokenName(source_); }

std::vector<WorkbenchViewModel::Path> WorkbenchViewModel::dragURLs() { return handOver_.dragURLs(source_); }

void WorkbenchViewModel::save() { handOver_.save(source_); }

void WorkbenchViewModel::copy() { handOver_.copy(source_); }

std::optional<std::vector<ReadyFile>> WorkbenchViewModel::unlessExpired(std::vector<ReadyFile> files) {
    if (files.empty()) return std::nullopt;
    if (!ResultExporter::hasExpired(files)) return files;
    setNotice(std::string(handOverTexts::expiredNotice));
    bar_->remake();
    return std::nullopt;
}

// ---- The bar as what the page hands over

std::vector<ReadyFile> WorkbenchHandOverSource::readyFiles() const { return model_.currentReadyFiles(); }

bool WorkbenchHandOverSource::canHandOver() const {
    return !model_.bar().selection().empty() && !model_.bar().stage().is<BarViewModel::Stage::Working>();
}

void WorkbenchHandOverSource::takeFiles(FilesAnswer answer) {
    model_.bar().readyFiles(model_.lifetime_.guard([this, answer = std::move(answer)](std::vector<ReadyFile> files) {
        std::optional<std::vector<ReadyFile>> taken = model_.unlessExpired(std::move(files));
        if (taken) {
            model_.trackInLedger(*taken);
            // Going to the clipboard or being saved: a check of a file changed on disk keeps them.
            model_.bar().keepHandedOver(*taken);
        }
        answer(std::move(taken));
    }));
}

std::optional<std::vector<ReadyFile>> WorkbenchHandOverSource::takeFilesNow() {
    std::optional<std::vector<ReadyFile>> taken = model_.unlessExpired(model_.currentReadyFiles());
    // Being dragged: a drop may come after the bar has moved on.
    if (taken) model_.bar().keepHandedOver(*taken);
    return taken;
}

void WorkbenchHandOverSource::noteHandedOver() { model_.markDelivered(); }

void WorkbenchHandOverSource::noteSaved(std::int64_t) { model_.markDelivered(); }

std::vector<HandOverSource::Path> WorkbenchHandOverSource::originals() const { return model_.bar().selection(); }

void WorkbenchHandOverSource::checkAgain(const std::vector<Path>& originals) { model_.bar().checkAgain(originals); }

void WorkbenchHandOverSource::holdChanges() { model_.bar().holdChanges(); }

void WorkbenchHandOverSource::releaseChanges() { model_.bar().releaseChanges(); }

std::optional<HandOverSource::Path> WorkbenchHandOverSource::saveFolder() const {
    const std::vector<Path>& selection = model_.bar().selection();
    if (selection.empty()) return std::nullopt;
    return selection.front().parent_path();
}

}  // namespace vandrel
