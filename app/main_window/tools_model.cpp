/*
 * Builds one ToolBatch for each tool in batchTools, starts it from the job stored for that tool
 * and writes the job back whenever it changes. A job is stored as JSON text under the tool's
 * settings key. Save, copy and drag look up the tool's hand-over source and pass it to the one
 * HandOver all tools share; a tool without a batch has no source, so these calls do nothing for
 * it. Files chosen in a panel go the other way, into the tool's batch.
 */
#include "app/main_window/tools_model.h"

#include <utility>
#include <variant>

#include "app/main_window/main_window_texts.h"
#include "tools/json_reading.h"

namespace vandrel {

namespace {

// Falls back to default settings at each step that can fail: nothing stored, bytes that do not
// parse as JSON, or JSON that Settings::fromJson turns down. An unusable entry thus costs the tool
// its settings but does not keep the model from being built.
template <class Settings>
ToolJob decodedOrDefault(const std::optional<SettingsData>& data) {
    if (!data) return ToolJob{Settings{}};
    const std::optional<Json> json = parseStoredJson(data->bytes);
    if (!json) return ToolJob{Settings{}};
    JsonResult<Settings> read = Settings::fromJson(*json);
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
    // Fix files ends up here and gets the plain convert job, whatever is stored under its key.
    return ToolJob::convert();
}

void ToolsModel::storeJob(SettingsStore& store, Tool tool, const ToolJob& job) {
    if (tool == Tool::fixFiles) return;
    // The job writes whichever settings type it holds, but storedJob picks the type to read by the
    // tool. The job must therefore hold the settings of this very tool, or the next launch may
    // fall back to defaults.
    const Json json = std::visit([](const auto& settings) { return settings.toJson(); }, job.settings);
    store.set(settingsKey(tool), SettingsData{json.dump()});
}

ToolsModel::ChooseRequest ToolsModel::chooseRequest(Tool tool) {
    const std::vector<std::string> pictures{std::string(imageTypes)};
    const std::vector<std::string> picturesAndPDFs{std::string(imageTypes), std::string(pdfType)};
    switch (tool) {
        case Tool::compress:
        case Tool::fixFiles:
            return {picturesAndPDFs, picturesAndPDFs, std::string(mainWindowTexts::chooseImagesOrPDFs)};
        // It takes pictures too, to make PDFs of them, but its files are PDFs: a picture picked
        // elsewhere does not move it to a folder of pictures.
        case Tool::pdfTools:
            return {picturesAndPDFs, {std::string(pdfType)}, std::string(mainWindowTexts::chooseImagesOrPDFs)};
        case Tool::zip: return {std::nullopt, {}, std::string(mainWindowTexts::chooseFilesForZip)};
        case Tool::convert:
        case Tool::resize: return {pictures, pictures, std::string(mainWindowTexts::choosePictures)};
    }
    // Each case above returns, so this serves only a value the switch does not name.
    return {std::nullopt, {}, ""};
}

// panels_ is declared before handOver_ and so copies the port before handOver_ moves from it.
// Swapping the two members would leave panels_ with a moved-from port.
ToolsModel::ToolsModel(Executor& executor, ToolBatch::Renderer renderer, SettingsStore& store, FilePanelsPort panels,
                       Clipboard& clipboard, Duration debounce)
    : executor_(executor),
      store_(store),
      panels_(panels),
      handOver_(executor, std::move(panels), clipboard, HandOver::SavingSpan::wholeSave, "tools") {
    for (Tool tool : batchTools) {
        auto batch = std::make_unique<ToolBatch>(executor_, storedJob(store_, tool), renderer, debounce);
        // The source refers to the batch itself, not to the pointer. It is made while the pointer
        // still owns the batch, and stays valid when the pointer moves into the map on the next
        // line.
        sources_.emplace(tool, std::make_unique<ToolBatchHandOverSource>(*batch));
        batches_.emplace(tool, std::move(batch));
    }
    // Each saver writes its batch's job now and after every change of it. It
    // holds the batch and the store, not the model.
    for (auto& [tool, batch] : batches_) {
        ToolBatch* const watched = batch.get();
        SettingsStore* const settings = &store_;
        const Tool key = tool;
        // Writing at once also replaces an unusable entry with the defaults it was read as.
        storeJob(*settings, key, watched->job());
        // savers_ is declared after batches_, so the subscriptions are destroyed before the
        // batches they watch.
        savers_[tool] = watched->observe([watched, settings, key](ToolBatch::Property property) {
            if (property == ToolBatch::Property::job) storeJob(*settings, key, watched->job());
        });
    }
}

ToolsModel::~ToolsModel() = default;

// ---- A batch as what its screen hands over

void ToolBatchHandOverSource::noteSaved(std::int64_t count) {
    batch_.noteHandedOver();
    batch_.setNotice(batch_.failureSummary(count));
}

std::vector<HandOverSource::Path> ToolBatchHandOverSource::originals() const {
    std::vector<Path> originals;
    for (const ToolRow& row : batch_.rows()) originals.push_back(row.url);
    return originals;
}

std::optional<HandOverSource::Path> ToolBatchHandOverSource::saveFolder() const {
    if (batch_.rows().empty()) return std::nullopt;
    return batch_.rows().front().url.parent_path();
}

ToolBatch* ToolsModel::batch(Tool tool) const {
    const auto found = batches_.find(tool);
    return found == batches_.end() ? nullptr : found->second.get();
}

void ToolsModel::chooseFiles(Tool tool) {
    // Without a chooser in the port, or for a tool without a batch, no panel opens.
    if (!panels_.chooseFiles || batch(tool) == nullptr) return;
    ChooseRequest request = chooseRequest(tool);
    panels_.chooseFiles(std::move(request.types), std::move(request.folderKinds), std::move(request.message),
                        lifetime_.guard([this, tool](std::vector<Path> urls) {
                            if (ToolBatch* found = batch(tool)) found->add(urls);
                        }));
}

HandOverSource* ToolsModel::handOverSource(Tool tool) const {
    const auto found = sources_.find(tool);
    return found == sources_.end() ? nullptr : found->second.get();
}

void ToolsModel::copy(Tool tool) {
    if (HandOverSource* source = handOverSource(tool)) handOver_.copy(*source);
}

void ToolsModel::save(Tool tool) {
    if (HandOverSource* source = handOverSource(tool)) handOver_.save(*source);
}

std::vector<ToolsModel::Path> ToolsModel::dragURLs(Tool tool) {
    HandOverSource* source = handOverSource(tool);
    return source ? handOver_.dragURLs(*source) : std::vector<Path>{};
}

void ToolsModel::noteDropped(Tool tool) {
    if (HandOverSource* source = handOverSource(tool)) HandOver::noteDropped(*source);
}

bool ToolsModel::hasResults() const {
    for (const auto& [tool, batch] : batches_) {
        if (batch->hasUndeliveredResults()) return true;
    }
    return false;
}

}  // namespace vandrel
