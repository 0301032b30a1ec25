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
#include "app/main_window/hand_over.h"
#include "bar/model/bar_view_model.h"
#include "platform/async/executor.h"
#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"
#include "platform/clipboard/clipboard.h"
#include "results/delivery_ledger.h"
#include "results/ready_file.h"

namespace vandrel {

class PresetLibrary;
class WorkbenchViewModel;

// The Fix files page's bar as what the page hands over: the ready files the
// bar announced, waited for while it renders; an expired result is made again
// with the page's notice; the ledger records what was taken.
class WorkbenchHandOverSource final : public HandOverSource {
public:
    explicit WorkbenchHandOverSource(WorkbenchViewModel& model) : model_(model) {}

    std::vector<ReadyFile> readyFiles() const override;
    bool canHandOver() const override;
    void takeFiles(FilesAnswer answer) override;
    std::optional<std::vector<ReadyFile>> takeFilesNow() override;
    void noteHandedOver() override;
    // The page's notice stays as it is after a save.
    void noteSaved(std::int64_t count) override;
    std::vector<Path> originals() const override;
    // The bar reads them again.
    void checkAgain(const std::vector<Path>& originals) override;
    // Beside the first chosen file, for one file and for several.
    std::optional<Path> saveFolder() const override;
    void holdChanges() override;
    void releaseChanges() override;

private:
    WorkbenchViewModel& model_;
};

// The properties WorkbenchViewModel announces to its observers.
enum class WorkbenchViewModelProperty { notice, ledger };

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

    WorkbenchViewModel(Executor& executor, std::shared_ptr<const PreviewRendering> renderer, PresetLibrary* presets,
                       FilePanelsPort panels, Clipboard& clipboard);
    ~WorkbenchViewModel();
    WorkbenchViewModel(const WorkbenchViewModel&) = delete;
    WorkbenchViewModel& operator=(const WorkbenchViewModel&) = delete;

    BarViewModel& bar() { return *bar_; }
    const BarViewModel& bar() const { return *bar_; }
    PresetLibrary* presets() const { return presets_; }

    // Adds the files among `urls` that are not selected yet (compared with
    // links resolved); folders are left out, and the page's notice says so.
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
    void save();
    void copy();

    const std::optional<std::string>& notice() const { return notice_; }
    void setNotice(std::optional<std::string> notice) { assign(notice_, std::move(notice), Property::notice); }
    const std::optional<Failure>& failure() const { return handOver_.failure(); }
    // Clearing the failure (its alert was closed) goes on with what waited for it.
    void setFailure(std::optional<Failure> failure) { handOver_.setFailure(std::move(failure)); }
    // True only while the files are taken: Save and Copy stay usable while a save panel is up.
    bool isSaving() const { return handOver_.isSaving(); }
    const DeliveryLedger& ledger() const { return ledger_; }

    // What the page's Save, Copy and drag handle work with.
    HandOver& handOver() { return handOver_; }
    HandOverSource& handOverSource() { return source_; }

private:
    friend class WorkbenchHandOverSource;

    void setLedger(DeliveryLedger ledger) { assign(ledger_, std::move(ledger), Property::ledger); }
    void trackInLedger(const std::vector<ReadyFile>& files);
    void markDelivered();
    // None for an expired result, which is made again with the page's notice.
    std::optional<std::vector<ReadyFile>> unlessExpired(std::vector<ReadyFile> files);

    void readyResultChanged();
    void changedNoticeChanged();

    std::unique_ptr<BarViewModel> bar_;
    PresetLibrary* presets_;
    FilePanelsPort panels_;

    std::optional<std::string> notice_;
    std::optional<std::string> changeSaid_;  // what the bar says of a changed file, as the page shows it
    DeliveryLedger ledger_;

    HandOver handOver_;
    WorkbenchHandOverSource source_{*this};
    Subscription barObserver_;

    // Ends with the model, so that a panel or the bar answering later touches nothing.
    Lifetime lifetime_;
};

}  // namespace vandrel
