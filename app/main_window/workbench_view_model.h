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
#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"
#include "platform/clipboard/clipboard.h"
#include "results/delivery_ledger.h"
#include "results/ready_file.h"

namespace vandrel {

class PresetLibrary;

// The properties WorkbenchViewModel announces to its observers.
enum class WorkbenchViewModelProperty { notice, failure, isSaving, ledger };

// The Fix files page: its own bar with no destination rules, fed the files the
// user adds. Save, Copy and the drag handle take the ready files the bar
// announces once its work has ended, so they act at once; the ledger follows
// those files so that the quit guard can tell whether the result was handed
// over.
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

    // The bar's ready files once its work has ended, else none.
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
    const DeliveryLedger& ledger() const { return ledger_; }

private:
    void setIsSaving(bool value) { assign(isSaving_, value, Property::isSaving); }
    void setLedger(DeliveryLedger ledger) { assign(ledger_, std::move(ledger), Property::ledger); }
    void trackInLedger(const std::vector<ReadyFile>& files);
    void markDelivered();
    void expired();
    bool savesSeveral() const;

    void readyResultChanged();
    void saveOne(const ReadyFile& file);
    // `failure`: the alert's message, none for a save that succeeded.
    void finishSave(std::optional<std::string> failure);

    std::unique_ptr<BarViewModel> bar_;
    PresetLibrary* presets_;
    FilePanelsPort panels_;
    Clipboard& clipboard_;

    std::optional<std::string> notice_;
    std::optional<Failure> failure_;
    bool isSaving_ = false;
    DeliveryLedger ledger_;

    bool isPanelUp_ = false;              // a save panel, or the alert before it comes back, waits for the user
    std::function<void()> afterFailure_;  // runs once the failure is cleared
    Subscription barObserver_;

    // Ends with the model, so that a panel or the bar answering later touches nothing.
    Lifetime lifetime_;
};

}  // namespace vandrel
