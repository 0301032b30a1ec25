#include "app/main_window/hand_over.h"

#include <algorithm>
#include <utility>

#include "app/main_window/hand_over_texts.h"
#include "results/result_exporter.h"

namespace vandrel {

HandOver::HandOver(Executor& executor, FilePanelsPort panels, Clipboard& clipboard, SavingSpan span,
                   std::string logCategory)
    : executor_(executor),
      panels_(std::move(panels)),
      clipboard_(clipboard),
      span_(span),
      logger_(std::move(logCategory)) {}

HandOver::~HandOver() {
    lifetime_.end();
    // The files being written: the save ends between two of them.
    if (writing_) writing_->cancel();
}

bool HandOver::isSaving() const { return takingFiles_ || (span_ == SavingSpan::wholeSave && panelUp_); }

void HandOver::setSteps(bool takingFiles, bool panelUp) {
    const bool wasSaving = isSaving();
    takingFiles_ = takingFiles;
    panelUp_ = panelUp;
    if (isSaving() != wasSaving) notify(Property::isSaving);
}

bool HandOver::canHandOver(const HandOverSource& source) const { return source.canHandOver() && !isSaving(); }

std::string HandOver::saveTitle(const HandOverSource& source) {
    return std::string(source.readyCount() > 1 ? handOverTexts::saveAll : handOverTexts::saveOne);
}

std::string HandOver::saveSpokenName(const HandOverSource& source) {
    return std::string(source.readyCount() > 1 ? handOverTexts::saveAllSpoken : handOverTexts::saveOneSpoken);
}

std::string HandOver::suggestedSaveName(const std::string& name, const Path& folder) {
    return UniqueFileName::make(name, [&](const std::string& candidate) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(folder / candidate, error));
    });
}

std::vector<HandOver::Path> HandOver::dragURLs(HandOverSource& source) {
    std::vector<Path> urls;
    const auto files = source.takeFilesNow();
    if (!files || refuseChangedOrUnreadable(source, *files, handOverTexts::dragFailedTitle)) return urls;
    for (const ReadyFile& file : *files) urls.push_back(file.location);
    return urls;
}

std::optional<std::string> HandOver::checkChangedAgain(HandOverSource& source, const std::vector<ReadyFile>& files) {
    const std::vector<Path> changed = ResultExporter::changedOriginals(files);
    if (changed.empty()) return std::nullopt;
    std::vector<std::string> names;
    for (const ReadyFile& file : files) {
        if (std::find(changed.begin(), changed.end(), file.location) == changed.end()) continue;
        names.push_back(file.name);
        logger_.notice(log::untrusted(file.name, 80) + " changed after it was checked: not handed over, checked again");
    }
    source.checkAgain(changed);
    return handOverTexts::changedMessageFor(names);
}

bool HandOver::refuseChangedOrUnreadable(HandOverSource& source, const std::vector<ReadyFile>& files,
                                         std::string_view title) {
    std::optional<std::string> message = checkChangedAgain(source, files);
    if (!message) {
        // An original that can't be read (gone, or never a regular file) would hand over nothing.
        const std::vector<ResultExporter::ExportFailure> unreadable = ResultExporter::unreadableOriginals(files);
        if (unreadable.empty()) return false;
        for (const ResultExporter::ExportFailure& file : unreadable) {
            logger_.notice(log::untrusted(file.name, 80) + " not handed over: it can't be read (" +
                           std::generic_category().message(file.error.value()) + ")");
        }
        message = handOverTexts::cantReadMessageFor(unreadable);
    }
    setFailure(Failure::make(std::string(title), std::move(*message)));
    return true;
}

void HandOver::filesForHandOver(HandOverSource& source, HandOverSource::FilesAnswer answer) {
    if (takingFiles_ || !source.canHandOver()) return answer(std::nullopt);
    setSteps(true, panelUp_);
    source.takeFiles(lifetime_.guard([this, answer = std::move(answer)](std::optional<std::vector<ReadyFile>> files) {
        setSteps(false, panelUp_);
        answer(std::move(files));
    }));
}

void HandOver::copy(HandOverSource& source) {
    filesForHandOver(source, lifetime_.guard([this, &source](std::optional<std::vector<ReadyFile>> files) {
        if (!files || refuseChangedOrUnreadable(source, *files, handOverTexts::copyFailedTitle)) return;
        std::vector<Path> locations;
        for (const ReadyFile& file : *files) locations.push_back(file.location);
        if (!clipboard_.writeFiles(locations)) {
            setFailure(Failure::make(std::string(handOverTexts::copyFailedTitle),
                                     std::string(handOverTexts::copyFailedMessage)));
            return;
        }
        source.noteHandedOver();
    }));
}

void HandOver::save(HandOverSource& source) {
    // One save at a time, from taking the files until its panel answers.
    if (takingFiles_ || panelUp_) return;
    filesForHandOver(source, lifetime_.guard([this, &source](std::optional<std::vector<ReadyFile>> files) {
        if (!files || refuseChangedOrUnreadable(source, *files, handOverTexts::saveFailedTitle)) return;
        if (files->size() == 1) return saveOne(source, files->front());
        saveSeveral(source, std::move(*files));
    }));
}

void HandOver::saveSeveral(HandOverSource& source, std::vector<ReadyFile> files) {
    if (!panels_.chooseSaveFolder) return;
    setSteps(takingFiles_, true);
    source.holdChanges();
    auto exportInto = lifetime_.guard([this, &source, files = std::move(files)](std::optional<Path> folder) {
        if (folder) return saveSeveralInto(source, files, std::move(*folder));
        setSteps(takingFiles_, false);
        source.releaseChanges();
    });
    panels_.chooseSaveFolder(source.saveFolder(), std::move(exportInto));
}

// The results being saved stay held until they are written.
void HandOver::saveSeveralInto(HandOverSource& source, std::vector<ReadyFile> files, Path folder) {
    logger_.info("saving " + std::to_string(files.size()) + " files");
    writing_ = spawn(executor_, writeSeveralInto(source, std::move(files), std::move(folder)));
}

Task<void> HandOver::writeSeveralInto(HandOverSource& source, std::vector<ReadyFile> files, Path folder) {
    auto writing = onPool([files, folder = std::move(folder)](std::stop_token stop) {
        return ResultExporter::exportFiles(files, folder, std::move(stop));
    });
    const ResultExporter::ExportOutcome outcome = co_await writing;
    finishSaveSeveral(source, files, outcome);
    source.releaseChanges();
}

void HandOver::finishSaveSeveral(HandOverSource& source, const std::vector<ReadyFile>& files,
                                 const ResultExporter::ExportOutcome& outcome) {
    for (const auto& failure : outcome.failures) {
        logger_.error("saving " + log::untrusted(failure.name, 80) + " failed: " + failure.error.message());
    }
    if (!outcome.failures.empty()) {
        // The originals that changed are checked again whatever else failed, and are what the alert tells.
        if (const std::optional<std::string> changed = checkChangedAgain(source, files)) {
            return failSave(handOverTexts::saveFailedMessageFor(*changed, outcome.saved.size(), files.size()));
        }
        const ResultExporter::ExportFailure& first = outcome.failures.front();
        return failSave(
            handOverTexts::saveFailedMessageFor(first.error, first.name, outcome.saved.size(), files.size()));
    }
    logger_.info("saved " + std::to_string(outcome.saved.size()) + " files");
    source.noteSaved(static_cast<std::int64_t>(outcome.saved.size()));
    setSteps(takingFiles_, false);
}

// The save panel for one file; shown again after the alert when the place chosen is an original.
void HandOver::saveOne(HandOverSource& source, const ReadyFile& file) {
    if (!panels_.chooseSaveLocation) return setSteps(takingFiles_, false);
    setSteps(takingFiles_, true);
    source.holdChanges();
    auto replace = lifetime_.guard([this, &source, file](std::optional<Path> location) {
        if (location) {
            saveOneTo(source, file, *location);
        } else {
            setSteps(takingFiles_, false);
        }
        source.releaseChanges();
    });
    panels_.chooseSaveLocation(
        source.saveFolder(), [name = file.name](const Path& folder) { return suggestedSaveName(name, folder); },
        std::move(replace));
}

void HandOver::saveOneTo(HandOverSource& source, const ReadyFile& file, const Path& location) {
    const std::error_code error = ResultExporter::replace(file, location, source.originals());
    if (!error) {
        source.noteSaved(1);
        return setSteps(takingFiles_, false);
    }
    logger_.error("save of " + log::untrusted(file.name, 80) + " failed: " + error.message());
    // A checked original that changed or went is checked again, so the page shows what it is now.
    if (error == ResultExporter::sourceChanged() || error.category() == ResultExporter::sourceErrors()) {
        if (const std::optional<std::string> changed = checkChangedAgain(source, {file})) return failSave(*changed);
    }
    if (error != ResultExporter::originalRefused()) {
        return failSave(handOverTexts::saveFailedMessageFor(error, file.name));
    }
    // Still one save: the panel comes back once the alert is read.
    setFailure(Failure::make(std::string(handOverTexts::saveFailedTitle),
                             handOverTexts::saveFailedMessageFor(error, file.name)));
    afterFailure_ = [this, &source, file] { saveOne(source, file); };
}

void HandOver::failSave(std::string message) {
    setFailure(Failure::make(std::string(handOverTexts::saveFailedTitle), std::move(message)));
    setSteps(takingFiles_, false);
}

void HandOver::setFailure(std::optional<Failure> failure) {
    assign(failure_, std::move(failure), Property::failure);
    if (!failure_ && afterFailure_) std::exchange(afterFailure_, nullptr)();
}

}  // namespace vandrel
