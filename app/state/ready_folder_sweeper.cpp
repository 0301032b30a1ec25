#include "app/state/ready_folder_sweeper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engines/output_folder.h"
#include "platform/log/log.h"
#include "results/result_folders.h"

namespace vandrel {
namespace {

WallTime wallTimeOf(const statx_timestamp& stamp) {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                   std::chrono::nanoseconds(stamp.tv_nsec)));
}

const log::Logger logger("renderer");

bool isResultFolder(int folder, const std::string& name) {
    struct stat status {};
    return isOutputFolderName(name) && ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

void logLeftAlone(const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string shown;
    for (std::size_t index = 0; index < names.size() && index < 3; ++index) {
        shown += (index == 0 ? "" : ", ") + log::untrusted(names[index], 40);
    }
    logger.notice("left " + std::to_string(names.size()) +
                  " entries in the ready folder that are not results: " + shown);
}

}  // namespace

ReadyFolderSweeper::ReadyFolderSweeper(std::filesystem::path root, ReadTimes readTimes)
    : root_(std::move(root)), readTimes_(std::move(readTimes)) {}

std::optional<ReadyFolderSweeper::EntryTimes> ReadyFolderSweeper::readEntryTimes(const std::filesystem::path& entry) {
    return readEntryTimesAt(AT_FDCWD, entry.string());
}

std::optional<ReadyFolderSweeper::EntryTimes> ReadyFolderSweeper::readEntryTimesAt(int folder,
                                                                                   const std::string& name) {
    struct statx status {};
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status) != 0) {
        return std::nullopt;
    }
    EntryTimes times{.birth = std::nullopt, .modified = wallTimeOf(status.stx_mtime)};
    if ((status.stx_mask & STATX_BTIME) != 0) times.birth = wallTimeOf(status.stx_btime);
    return times;
}

void ReadyFolderSweeper::sweep(WallTime now) const {
    const OpenedOutputRoot opened = openOutputRootForRemoval(root_);
    if (opened.missing) return;
    if (!opened.usable()) {
        logger.error("ready folder not swept, " + opened.refusal);
        return;
    }
    const int folder = opened.descriptor.get();
    std::vector<std::string> leftAlone;
    for (const std::string& name : entryNamesAt(folder)) {
        if (!isResultFolder(folder, name)) {
            leftAlone.push_back(name);
            continue;
        }
        const std::optional<EntryTimes> times = readTimes_(folder, name);
        // Without a birth time the last change stands in: counting such entries as
        // long made would delete results on screen or in delivery at every sweep.
        const WallTime made = !times ? WallTime::min() : times->birth.value_or(times->modified);
        if (made != WallTime::min() && now - made <= ageLimit) continue;
        if (removeOutputFolderAt(opened.descriptor, name) != FolderRemoval::removed) {
            logger.error("result folder can't be removed: " + log::untrusted(name, 40));
        }
    }
    logLeftAlone(leftAlone);
}

Task<void> ReadyFolderSweeper::run(WallClock& clock) const {
    for (;;) {
        auto sweeping = onPool([this, now = clock.now()] { sweep(now); });
        co_await sweeping;
        co_await sleepFor(period);
    }
}

void discardUndelivered(const std::vector<ReadyFile>& files, const std::filesystem::path& root) {
    std::vector<std::filesystem::path> rendered;
    for (const ReadyFile& file : files) {
        if (!file.isOriginal) rendered.push_back(file.location);
    }
    removeResultFoldersOf(root, rendered);
}

}  // namespace vandrel
