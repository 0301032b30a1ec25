#include "app/main_window/tools_model.h"

#include <utility>
#include <variant>

#include "app/main_window/hand_over_texts.h"
#include "app/main_window/main_window_texts.h"
#include "platform/log/log.h"
#include "results/result_exporter.h"

namespace vandrel {

namespace {

const log::Logger& logger() {
    static const log::Logger instance("tools");
    return instance;
}

template <class Settings>
ToolJob decodedOrDefault(const std::optional<SettingsData>& data) {
    if (!data) return ToolJob{Settings{}};
    const Json json = Json::parse(data->bytes, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return ToolJob{Settings{}};
    JsonResult<Settings> read = Settings::fromJson(json);
    if (Settings* settings = std::get_if<Settings>(&read)) return ToolJob{std::move(*settings)};
    return ToolJob{Settings{}};
}

}  // namespace

std::string ToolsModel::settingsKey(Tool tool) { return "tools.settings." + std::string(rawValue(tool)); }

ToolJob ToolsModel::storedJob(const SettingsStore& store, Tool tool) {
    const std::optional<SettingsData> data = store.data(settingsKey(tool));
    switch (tool) {
        case Tool::convert: return decodedOrDefault<ConvertSettings>(data);
        case Tool::compress: return decodedOrDefault<CompressSettings>(data);
        case Tool::resize: return decodedOrDefault<ResizeSettings>(data);
        case Tool::pdfTools: return decodedOrDefault<PDFSettings>(data);
        case Tool::zip: return decodedOrDefault<ZipSettings>(data);
        case Tool::fixFiles: break;
    }
    return ToolJob::convert();
}

void ToolsModel::storeJob(SettingsStore& store, Tool tool, const ToolJob& job) {
    if (tool == Tool::fixFiles) return;
    const Json json = std::visit([](const auto& settings) { return settings.toJson(); }, job.settings);
    store.set(settingsKey(tool), SettingsData{json.dump()});
}

ToolsModel::ChooseRequest ToolsModel::chooseRequest(Tool tool) {
    switch (tool) {
        case Tool::compress:
        case Tool::pdfTools:
        case Tool::fixFiles:
            return {std::vector<std::string>{std::string(imageTypes), std::string(pdfType)},
                    std::string(mainWindowTexts::chooseImagesOrPDFs)};
        case Tool::zip: return {std::nullopt, std::string(mainWindowTexts::chooseFilesForZip)};
        case Tool::convert:
        case Tool::resize:
            return {std::vector<std::string>{std::string(imageTypes)}, std::string(mainWindowTexts::choosePictures)};
    }
    return {std::nullopt, ""};
}

ToolsModel::ToolsModel(Executor& executor, ToolBatch::Renderer renderer, SettingsStore& store, FilePanelsPort panels,
                       Clipboard& clipboard, Duration debounce)
    : executor_(executor), store_(store), panels_(std::move(panels)), clipboard_(clipboard) {
    for (Tool tool : batchTools) {
        batches_.emplace(tool, std::make_unique<ToolBatch>(executor_, storedJob(store_, tool), renderer, debounce));
    }
    // Each saver writes its batch's job now and after every change of it. It
    // holds the batch and the store, not the model.
    for (auto& [tool, batch] : batches_) {
        ToolBatch* const watched = batch.get();
        SettingsStore* const settings = &store_;
        const Tool key = tool;
        storeJob(*settings, key, watched->job());
        savers_[tool] = watched->observe([watched, settings, key](ToolBatch::Property property) {
            if (property == ToolBatch::Property::job) storeJob(*settings, key, watched->job());
        });
    }
}

ToolsModel::~ToolsModel() = default;

ToolBatch* ToolsModel::batch(Tool tool) const {
    const auto found = batches_.find(tool);
    return found == batches_.end() ? nullptr : found->second.get();
}

void ToolsModel::chooseFiles(Tool tool) {
    if (!panels_.chooseFiles || batch(tool) == nullptr) return;
    ChooseRequest request = chooseRequest(tool);
    panels_.chooseFiles(std::move(request.types), std::move(request.message),
                        lifetime_.guard([this, tool](std::vector<Path> urls) {
                            if (ToolBatch* found = batch(tool)) found->add(urls);
                        }));
}

void ToolsModel::copy(Tool tool) {
    ToolBatch* found = batch(tool);
    if (found == nullptr) return;
    const std::optional<std::vector<ReadyFile>> files = found->filesForHandOver();
    if (!files) return;
    std::vector<Path> locations;
    for (const ReadyFile& file : *files) locations.push_back(file.location);
    if (!clipboard_.writeFiles(locations)) {
        setFailure(
            Failure::make(std::string(handOverTexts::copyFailedTitle), std::string(handOverTexts::copyFailedMessage)));
        return;
    }
    found->noteHandedOver();
}

void ToolsModel::save(Tool tool) {
    ToolBatch* found = batch(tool);
    if (found == nullptr || isSaving_) return;
    std::optional<std::vector<ReadyFile>> files = found->filesForHandOver();
    if (!files) return;
    setIsSaving(true);
    std::optional<Path> start;
    if (!found->rows().empty()) start = found->rows().front().url.parent_path();

    if (files->size() == 1) return saveOne(tool, files->front());

    if (!panels_.chooseSaveFolder) return finishSave(tool, std::nullopt);
    auto exportInto = lifetime_.guard([this, tool, files = std::move(*files)](std::optional<Path> folder) {
        if (!folder) return finishSave(tool, std::nullopt);
        const ResultExporter::ExportOutcome outcome = ResultExporter::exportFiles(files, *folder);
        for (const auto& failure : outcome.failures) {
            logger().error("saving " + log::untrusted(failure.name, 80) + " failed: " + failure.error.message());
        }
        if (!outcome.failures.empty()) {
            return failSave(handOverTexts::saveFailedMessageFor(outcome.failures.front().error, outcome.saved.size(),
                                                                files.size()));
        }
        finishSave(tool, static_cast<std::int64_t>(outcome.saved.size()));
    });
    panels_.chooseSaveFolder(start, std::move(exportInto));
}

// The save panel for one file; shown again after the alert when the place chosen is an original.
void ToolsModel::saveOne(Tool tool, const ReadyFile& file) {
    if (!panels_.chooseSaveLocation) return finishSave(tool, std::nullopt);
    std::optional<Path> start;
    if (const ToolBatch* found = batch(tool); found && !found->rows().empty())
        start = found->rows().front().url.parent_path();
    panels_.chooseSaveLocation(start, file.name, lifetime_.guard([this, tool, file](std::optional<Path> location) {
        if (!location) return finishSave(tool, std::nullopt);
        std::vector<Path> originals;
        if (ToolBatch* found = batch(tool)) {
            for (const auto& row : found->rows()) originals.push_back(row.url);
        }
        const std::error_code error = ResultExporter::replace(file, *location, originals);
        if (!error) return finishSave(tool, 1);
        logger().error("save of " + log::untrusted(file.name, 80) + " failed: " + error.message());
        if (error != ResultExporter::originalRefused()) return failSave(handOverTexts::saveFailedMessageFor(error));
        // Still one save: the panel comes back once the alert is read.
        setFailure(
            Failure::make(std::string(handOverTexts::saveFailedTitle), handOverTexts::saveFailedMessageFor(error)));
        afterFailure_ = [this, tool, file] { saveOne(tool, file); };
    }));
}

void ToolsModel::setFailure(std::optional<Failure> failure) {
    assign(failure_, std::move(failure), Property::failure);
    if (!failure_ && afterFailure_) std::exchange(afterFailure_, nullptr)();
}

void ToolsModel::failSave(std::string message) {
    setFailure(Failure::make(std::string(handOverTexts::saveFailedTitle), std::move(message)));
    setIsSaving(false);
}

// `savedCount`: none when the panel was cancelled.
void ToolsModel::finishSave(Tool tool, std::optional<std::int64_t> savedCount) {
    if (savedCount) {
        if (ToolBatch* found = batch(tool)) {
            found->noteHandedOver();
            found->setNotice(found->failureSummary(*savedCount));
        }
    }
    setIsSaving(false);
}

std::vector<ToolsModel::Path> ToolsModel::dragURLs(Tool tool) {
    std::vector<Path> urls;
    ToolBatch* found = batch(tool);
    if (found == nullptr) return urls;
    if (const auto files = found->filesForHandOver()) {
        for (const ReadyFile& file : *files) urls.push_back(file.location);
    }
    return urls;
}

void ToolsModel::noteDropped(Tool tool) {
    if (ToolBatch* found = batch(tool)) found->noteHandedOver();
}

bool ToolsModel::hasResults() const {
    for (const auto& [tool, batch] : batches_) {
        if (batch->hasUndeliveredResults()) return true;
    }
    return false;
}

}  // namespace vandrel
