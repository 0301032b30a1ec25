#pragma once

// Removing old and discarded results from the ready-results folder, so that it never grows without
// bound.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/async/task.h"
#include "platform/async/wall_clock.h"
#include "platform/process/process_facts.h"
#include "results/ready_file.h"

namespace vandrel {

// Keeps the ready-results folder from growing: every result folder directly in
// it that was made more than an hour ago goes, at start and every 900 s. Results
// still shown or being delivered are younger than that. A copy handed to another
// program's Open dialog is the exception: such a program may read the file again
// whenever it likes (a mail program at every draft it saves), so its folder stays
// while that program runs, up to a week. Only a result folder
// (named as the engines name them) is ever removed, and only while the ready
// folder is a private folder of this user (see openOutputRootForRemoval);
// anything else there is left and logged. Removal never leaves the ready
// folder's own file system: another one mounted inside a result folder is left
// with the folders leading to it, and said once in the log.
class ReadyFolderSweeper {
public:
    static constexpr std::chrono::seconds period{900};
    static constexpr std::chrono::seconds ageLimit{3600};
    static constexpr std::chrono::days keepLimit{7};

    // The times of one entry, its links not followed.
    struct EntryTimes {
        std::optional<WallTime> birth;  // absent where the file system keeps none
        WallTime modified;
    };
    // The times of the entry `name` of the open folder `folder`.
    using ReadTimes = std::function<std::optional<EntryTimes>(int folder, const std::string& name)>;

    explicit ReadyFolderSweeper(std::filesystem::path root, ReadTimes readTimes = readEntryTimesAt);

    // statx without following links: birth time when the file system has it.
    static std::optional<EntryTimes> readEntryTimesAt(int folder, const std::string& name);
    static std::optional<EntryTimes> readEntryTimes(const std::filesystem::path& entry);

    // One pass: a result folder is removed when `now` is more than an hour past
    // its birth (its last change where no birth time is kept; one whose times
    // cannot be read counts as made long ago), unless it is kept for a program
    // that still runs and it is younger than the keep limit. The ready folder is opened once,
    // without following a link, and everything below goes through it. A missing
    // folder is left missing. Blocking file work.
    void sweep(WallTime now) const;

    // Sweeps on the pool at once and then every period on the executor's clock,
    // until cancelled.
    Task<void> run(WallClock& clock) const;

    const std::filesystem::path& root() const { return root_; }

private:
    // Said once for each result folder, not at every sweep while the mount stays.
    void tellHeldMounts(const std::set<std::string>& holding) const;

    std::filesystem::path root_;
    ReadTimes readTimes_;
    mutable std::mutex toldMutex_;
    mutable std::set<std::string> toldHoldingMounts_;
};

// Notes in the result folder of `file` that it was handed to `receiver`, so that
// the sweeper keeps it while that program runs. False when it cannot be noted.
bool keepWhileRunning(const std::filesystem::path& file, const ProcessFacts::Run& receiver);

// Removes the result folders of handed-over files at once; originals are skipped,
// each folder goes once, and nothing outside `root` is touched.
void discardUndelivered(const std::vector<ReadyFile>& files, const std::filesystem::path& root);

}  // namespace vandrel
