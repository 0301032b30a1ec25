#include "app/state/ready_folder_sweeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "results/result_folders.h"

namespace vandrel {
namespace {

WallTime wallTimeOf(const statx_timestamp& stamp) {
    return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(stamp.tv_sec) +
                                                                   std::chrono::nanoseconds(stamp.tv_nsec)));
}

std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) return entries;
    while (const dirent* entry = ::readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.push_back(folder / name);
    }
    return entries;
}

void removeEntry(const std::filesystem::path& root, const std::filesystem::path& entry) {
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
        removeResultFolder(root, entry);
    } else {
        ::unlink(entry.c_str());
    }
}

}  // namespace

ReadyFolderSweeper::ReadyFolderSweeper(std::filesystem::path root, ReadTimes readTimes)
    : root_(std::move(root)), readTimes_(std::move(readTimes)) {}

std::optional<ReadyFolderSweeper::EntryTimes> ReadyFolderSweeper::readEntryTimes(const std::filesystem::path& entry) {
    struct statx status {};
    if (::statx(AT_FDCWD, entry.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status) != 0) {
        return std::nullopt;
    }
    EntryTimes times{.birth = std::nullopt, .modified = wallTimeOf(status.stx_mtime)};
    if ((status.stx_mask & STATX_BTIME) != 0) times.birth = wallTimeOf(status.stx_btime);
    return times;
}

void ReadyFolderSweeper::sweep(WallTime now) const {
    for (const std::filesystem::path& entry : entriesOf(root_)) {
        const std::optional<EntryTimes> times = readTimes_(entry);
        // Without a birth time the last change stands in: counting such entries as
        // long made would delete results on screen or in delivery at every sweep.
        const WallTime made = !times ? WallTime::min() : times->birth.value_or(times->modified);
        if (made == WallTime::min() || now - made > ageLimit) removeEntry(root_, entry);
    }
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
