#pragma once

// The model behind the batch tools' screens: a batch per tool, each tool's settings kept between
// launches, and handing the results out; testable without a display.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window/failure.h"
#include "app/main_window/file_panels_port.h"
#include "app/main_window/hand_over.h"
#include "app/state/navigation.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"
#include "platform/clipboard/clipboard.h"
#include "platform/settings/settings_store.h"
#include "tools/tool_batch.h"

namespace vandrel {

// A batch tool's batch as what its screen hands over: the batch's own
// hand-over (which makes an expired result again and records what was taken)
// and, after a save, the batch's notice saying what could not be saved.
class ToolBatchHandOverSource final : public HandOverSource {
public:
    explicit ToolBatchHandOverSource(ToolBatch& batch) : batch_(batch) {}

    std::vector<ReadyFile> readyFiles() const override { return batch_.deliverableFiles(); }
    std::size_t readyCount() const override { return static_cast<std::size_t>(batch_.deliverableCount()); }
    bool canHandOver() const override { return batch_.canDeliver(); }
    void takeFiles(FilesAnswer answer) override { answer(batch_.filesForHandOver()); }
    std::optional<std::vector<ReadyFile>> takeFilesNow() override { return batch_.filesForHandOver(); }
    void noteHandedOver() override { batch_.noteHandedOver(); }
    void noteSaved(std::int64_t count) override;
    std::vector<Path> originals() const override;
    // The batch reads them again and runs anew.
    void checkAgain(const std::vector<Path>& originals) override { batch_.checkAgain(originals); }
    // Beside the first row's file, for one file and for several.
    std::optional<Path> saveFolder() const override;
    void holdChanges() override { batch_.holdChanges(); }
    void releaseChanges() override { batch_.releaseChanges(); }

private:
    ToolBatch& batch_;
};

// The model behind the five batch-tool screens: one ToolBatch per tool, each
// tool's settings kept in the settings store (written whenever its job
// changes, read once at creation), and the actions that take results out of a
// batch: choosing files, Save, Copy and the drag handle's files.
//
// Its failure and saving are its hand-over's, which the screens follow.
//
// Everything runs on the main executor. Panels answer later; an answer that
// arrives after the model is gone does nothing.
class ToolsModel {
public:
    using Path = std::filesystem::path;

    // The tools that have a batch, in sidebar order.
    static constexpr std::array<Tool, 5> batchTools = {Tool::convert, Tool::compress, Tool::resize, Tool::pdfTools,
                                                       Tool::zip};

    ToolsModel(Executor& executor, ToolBatch::Renderer renderer, SettingsStore& store, FilePanelsPort panels,
               Clipboard& clipboard, Duration debounce = std::chrono::milliseconds(300));
    ~ToolsModel();
    ToolsModel(const ToolsModel&) = delete;
    ToolsModel& operator=(const ToolsModel&) = delete;

    // None for Fix files.
    ToolBatch* batch(Tool tool) const;

    void chooseFiles(Tool tool);
    void save(Tool tool);
    void copy(Tool tool);
    std::vector<Path> dragURLs(Tool tool);
    // A drop of the drag handle's files took them.
    void noteDropped(Tool tool);
    // Part of the quit guard: some batch holds results not handed over.
    bool hasResults() const;

    const std::optional<Failure>& failure() const { return handOver_.failure(); }
    // Clearing the failure (its alert was closed) goes on with what waited for it.
    void setFailure(std::optional<Failure> failure) { handOver_.setFailure(std::move(failure)); }
    // One flag for every tool: true from taking a batch's files until its save panel is answered.
    bool isSaving() const { return handOver_.isSaving(); }

    // What a tool screen's Save, Copy and drag handle work with; the source is
    // null for Fix files.
    HandOver& handOver() { return handOver_; }
    HandOverSource* handOverSource(Tool tool) const;

    // "tools.settings." and the tool's raw value.
    static std::string settingsKey(Tool tool);
    // The stored job of a batch tool; its defaults when nothing usable is stored.
    static ToolJob storedJob(const SettingsStore& store, Tool tool);
    static void storeJob(SettingsStore& store, Tool tool, const ToolJob& job);

    // The panel's types, the kinds whose folder it opens in, and its message, for adding files to
    // a tool.
    struct ChooseRequest {
        std::optional<std::vector<std::string>> types;
        std::vector<std::string> folderKinds;
        std::string message;
    };
    static ChooseRequest chooseRequest(Tool tool);

private:
    Executor& executor_;
    SettingsStore& store_;
    FilePanelsPort panels_;
    std::map<Tool, std::unique_ptr<ToolBatch>> batches_;
    std::map<Tool, std::unique_ptr<ToolBatchHandOverSource>> sources_;
    std::map<Tool, Subscription> savers_;
    HandOver handOver_;
    // Ends with the model, so that a panel answering later touches nothing.
    Lifetime lifetime_;
};

}  // namespace vandrel
