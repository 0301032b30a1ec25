#pragma once

// The model of the Fix files page: a bar of its own without a destination's rules, and the ready
// results it hands out through Save, Copy and the drag handle; testable without a display.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window/failure.h"
#include "app/main_window/file_panels_port.h"
#include "bar/model/bar_view_model.h"
#include "platform/async/executor.h"
#include "platform/async/observer_list.h"
#include "platform/clipboard/clipboard.h"
#include "results/delivery_ledger.h"
#include "results/ready_file.h"

namespace vandrel {

class PresetLibrary;

// The properties WorkbenchViewModel announces to its observers.
enum class WorkbenchViewModelProperty { notice, failure, isSaving, cached, stamp, ledger };

// The Fix files page: its own bar with no destination rules, fed the files the
// user adds, and a copy of the bar's ready files with the bar revision they
// belong to, so that Save, Copy and the drag handle act at once and the quit
// guard can tell whether the result was handed over.
//
// After every change of the bar's revision one refresh pass takes the ready
// files; a revision that arrives while a pass waits for the render gets one
// more pass afterwards, and a pass whose revision moved on meanwhile keeps
// nothing, so a slow render never replaces a newer result.
//
// Everything runs on the main executor; callbacks that arrive after the model
// is gone do nothing.
class WorkbenchViewModel : public Observable<WorkbenchViewModelProperty> {
public:
    using Path = std::filesystem::path;
    using Property = WorkbenchViewModelProperty;
    using HandOverReceiver = std::function<void(std::optional<std::vector<ReadyFile>>)>;

    WorkbenchViewModel(Executor& executor, std::shared_ptr<const PreviewRendering> renderer, PresetLibrary* presets,
                       FilePanelsPort panels, Clipboard& clipboard);
    ~WorkbenchViewModel();
    WorkbenchViewModel(const WorkbenchViewModel&) = delete;
    WorkbenchViewModel& operator=(const WorkbenchViewModel&) = delete;

    BarViewModel& bar() { return *bar_; }
    const BarViewModel& bar() const { return *bar_; }
    PresetLibrary* presets() const { return presets_; }

    // Adds the files among `urls` that are not selected yet (compared with
    // links resolved); folders are left out.
    void add(const std::vector<Path>& urls);
    void remove(const Path& url);
    // Asks for images or PDFs and adds the chosen ones; a cancelled panel adds nothing.
    void chooseFiles();

    // The cached files while they belong to the result shown, else none.
    std::vector<ReadyFile> currentReadyFiles() const;
    // Save, Copy and the drag handle can act: files are selected, the bar is
    // not working on them and no save waits.
    bool canHandOver() const;
    // "Save All…" for a current result of several files, else "Save…".
    std::string saveTitle() const;
    // What assistive technology calls the Save button: "Save all files" while
    // it reads "Save All…", else "Save file".
    std::string saveSpokenName() const;
    // The files the drag handle offers; an expired result is made again instead.
    std::vector<Path> dragURLs();
    // A drop of the drag handle's files took them.
    void noteDropped();

    // The ready files for a save or copy, or none (nothing ready, still
    // working, a save already waiting, or an expired result made again).
    void filesForHandOver(HandOverReceiver receive);
    void save();
    void copy();

    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> notice) { assign(notice_, std::move(notice), Property::notice); }
    const std::optional<Failure>& failure() const { return failure_; }
    // Clearing the failure (its alert was closed) goes on with what waited for it.
    void setFailure(std::optional<Failure> failure);
    bool isSaving() const { return isSaving_; }
    const std::vector<ReadyFile>& cached() const { return cached_; }
    std::int64_t stamp() const { return stamp_; }
    const DeliveryLedger& ledger() const { return ledger_; }
    bool isRefreshing() const { return refreshing_; }

private:
    void setIsSaving(bool value) { assign(isSaving_, value, Property::isSaving); }
    void setCached(std::vector<ReadyFile> files) { assign(cached_, std::move(files), Property::cached); }
    void setStamp(std::int64_t stamp) { assign(stamp_, stamp, Property::stamp); }
    void setLedger(DeliveryLedger ledger) { assign(ledger_, std::move(ledger), Property::ledger); }
    void trackInLedger(const std::vector<ReadyFile>& files);
    void markDelivered();
    void expired();
    bool savesSeveral() const;

    void revisionChanged();
    void refresh();
    void endPass();
    void saveOne(const ReadyFile& file);
    // `failure`: the alert's message, none for a save that succeeded.
    void finishSave(std::optional<std::string> failure);

    Executor& executor_;
    std::unique_ptr<BarViewModel> bar_;
    PresetLibrary* presets_;
    FilePanelsPort panels_;
    Clipboard& clipboard_;

    std::optional<std::string> notice_;
    std::optional<Failure> failure_;
    bool isSaving_ = false;
    std::vector<ReadyFile> cached_;
    std::int64_t stamp_ = -1;
    DeliveryLedger ledger_;

    bool isPanelUp_ = false;              // a save panel, or the alert before it comes back, waits for the user
    std::function<void()> afterFailure_;  // runs once the failure is cleared
    bool refreshing_ = false;             // a pass waits for the bar's ready files
    bool passScheduled_ = false;          // a pass is posted or must follow the running one
    Subscription barObserver_;

    std::shared_ptr<WorkbenchViewModel*> self_;
};

}  // namespace vandrel
