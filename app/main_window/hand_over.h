#pragma once

// How the main window's pages hand their results over: Save, Copy and the drag handle, the alert
// when a save or copy fails, and the save panel shown again after an original was refused. The
// Fix files page and every batch tool use the one model over a source of their own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_window/failure.h"
#include "app/main_window/file_panels_port.h"
#include "platform/async/lifetime.h"
#include "platform/async/observer_list.h"
#include "platform/async/task.h"
#include "platform/clipboard/clipboard.h"
#include "platform/log/log.h"
#include "results/ready_file.h"
#include "results/result_exporter.h"

namespace vandrel {

// What a page hands over: its ready files, the work that makes an expired
// result again, and the originals a save must never write over. The Fix files
// page's bar and each batch tool's batch provide one.
class HandOverSource {
public:
    using Path = std::filesystem::path;
    using FilesAnswer = std::function<void(std::optional<std::vector<ReadyFile>>)>;

    virtual ~HandOverSource() = default;

    // The files ready now.
    virtual std::vector<ReadyFile> readyFiles() const = 0;
    // How many there are, for the drag handle's count and the Save button's title, which follow
    // every change of the page: a source of thousands of files counts them as they come.
    virtual std::size_t readyCount() const { return readyFiles().size(); }
    // Save, Copy and the drag handle have something to act on, a save aside.
    virtual bool canHandOver() const = 0;
    // The files to hand over now, recorded as handed out but not yet taken;
    // none when nothing is ready, or when a result expired and is being made
    // again (the source says so). May answer later, once work in progress ends.
    virtual void takeFiles(FilesAnswer answer) = 0;
    // The same for the drag handle, which must answer at once.
    virtual std::optional<std::vector<ReadyFile>> takeFilesNow() = 0;
    // A copy or a drop took the files.
    virtual void noteHandedOver() = 0;
    // A save of `count` files succeeded: noted as handed over, and whatever the
    // page says after a save.
    virtual void noteSaved(std::int64_t count) = 0;
    // The user's own files, which a save never writes over.
    virtual std::vector<Path> originals() const = 0;
    // These originals changed after they were checked: they are read again, so
    // that what the page shows for them (card, verdict, result) follows what
    // they are now.
    virtual void checkAgain(const std::vector<Path>& originals) = 0;
    // The folder the save panels open in.
    virtual std::optional<Path> saveFolder() const = 0;
    // While a save panel is up, what is being saved is held: a change of a file
    // found on disk meanwhile is looked at once the panel has answered, so that
    // the results being saved are not thrown away under it.
    virtual void holdChanges() = 0;
    virtual void releaseChanges() = 0;
};

// The properties HandOver announces to its observers.
enum class HandOverProperty { failure, isSaving };

// Save, Copy and the drag handle of a page, over the source given to each
// call. A page has one, whatever number of sources it has, so one save at a
// time runs on the page and one failure alert shows.
//
// An original handed over as it is must still be the version that was checked:
// one written, truncated or replaced since is never copied, saved or offered. Nor
// is one that can't be read, and the alert names it, never the place saved to.
// Save, Copy and the drag handle look before they act, and a save looks again
// as it copies; an original found changed is checked again by its source and
// the alert names it. Of a Save All the other files are still saved; Copy and
// the drag handle hand over nothing.
//
// Everything runs on the main executor, except the writing of a Save All's
// files, which runs on the pool so that the window goes on drawing and
// answering meanwhile; its outcome comes back to the main executor. Panels
// answer later; an answer that arrives after the model is gone does nothing,
// and a model that goes stops its save between two files.
class HandOver : public Observable<HandOverProperty> {
public:
    using Path = std::filesystem::path;
    using Property = HandOverProperty;

    // How long a save counts as saving: only while its files are taken (Save
    // and Copy stay usable while its panel is up), or until its panel is
    // answered and the files written.
    enum class SavingSpan { takingFiles, wholeSave };

    HandOver(Executor& executor, FilePanelsPort panels, Clipboard& clipboard, SavingSpan span, std::string logCategory);
    ~HandOver();
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

    // The source has something to hand over and no save holds the page.
    bool canHandOver(const HandOverSource& source) const;
    // "Save All…" while several files are ready, else "Save…".
    static std::string saveTitle(const HandOverSource& source);
    // What assistive technology calls the Save button: "Save all files" while
    // it reads "Save All…", else "Save file".
    static std::string saveSpokenName(const HandOverSource& source);

    // The files for a save or copy, or none (nothing ready, files being taken
    // already, or an expired result made again).
    void filesForHandOver(HandOverSource& source, HandOverSource::FilesAnswer answer);
    void save(HandOverSource& source);
    void copy(HandOverSource& source);
    // The name the save panel proposes for a result called `name` when it opens in `folder`: the
    // first free numbered name there, as Save All numbers a clash. A name taken there is often an
    // original's, which a save refuses to replace, or a result saved before, which Return and a
    // confirm would replace.
    static std::string suggestedSaveName(const std::string& name, const Path& folder);
    // The files the drag handle offers; none when one of them changed after it was checked.
    std::vector<Path> dragURLs(HandOverSource& source);
    // A drop of the drag handle's files took them.
    static void noteDropped(HandOverSource& source) { source.noteHandedOver(); }

    const std::optional<Failure>& failure() const { return failure_; }
    // Clearing the failure (its alert was closed) goes on with what waited for it.
    void setFailure(std::optional<Failure> failure);
    bool isSaving() const;

private:
    void setSteps(bool takingFiles, bool panelUp);
    void saveOne(HandOverSource& source, const ReadyFile& file);
    void saveOneTo(HandOverSource& source, const ReadyFile& file, const Path& location);
    void saveSeveralInto(HandOverSource& source, std::vector<ReadyFile> files, Path folder);
    Task<void> writeSeveralInto(HandOverSource& source, std::vector<ReadyFile> files, Path folder);
    void finishSaveSeveral(HandOverSource& source, const std::vector<ReadyFile>& files,
                           const ResultExporter::ExportOutcome& outcome);
    void saveSeveral(HandOverSource& source, std::vector<ReadyFile> files);
    void failSave(std::string message);
    // Whether any original among `files` changed after it was checked, or can't be
    // read at all: if so, the alert titled `title` says so, and one that changed is
    // checked again.
    bool refuseChangedOrUnreadable(HandOverSource& source, const std::vector<ReadyFile>& files, std::string_view title);
    // The alert's sentences for the originals among `files` that changed after they were checked,
    // which are checked again; none when none did.
    std::optional<std::string> checkChangedAgain(HandOverSource& source, const std::vector<ReadyFile>& files);

    Executor& executor_;
    FilePanelsPort panels_;
    Clipboard& clipboard_;
    const SavingSpan span_;
    const log::Logger logger_;

    std::optional<Failure> failure_;
    bool takingFiles_ = false;
    // A save panel, or the alert before it comes back, waits for the user, or the files chosen are written.
    bool panelUp_ = false;
    std::function<void()> afterFailure_;  // runs once the failure is cleared
    std::optional<TaskHandle<void>> writing_;

    // Ends with the model, so that a panel or a source answering later touches nothing.
    Lifetime lifetime_;
};

}  // namespace vandrel
