/*
 * Sweeps one folder of results: a pass opens the root once, walks the entry names and removes the
 * result folders that are old enough and not held for a running program. Two sides meet in a small
 * note file: keepWhileRunning writes it into a result folder, and isKept reads it back during a
 * later pass. Times reach the pass through readTimes_, while `now` is handed in, so one pass
 * measures each age against the same moment. What outlives a pass is the set of mount-holding
 * folders already reported, guarded by a mutex.
 */
#include "app/state/ready_folder_sweeper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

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

// In a result folder, the program its file was handed to: "<pid> <start time>".
constexpr const char* receiverNote = ".handed-to";

// Strict about the form: "4211 98765" gives pid 4211 and start time 98765, with or without a
// newline after it. "4211" alone, two spaces between the numbers or "4211 98765x" give nothing,
// and the folder then counts as handed to nobody.
std::optional<ProcessFacts::Run> parseRun(std::string_view text) {
    ProcessFacts::Run run;
    const char* end = text.data() + text.size();
    auto [afterPid, pidError] = std::from_chars(text.data(), end, run.pid);
    if (pidError != std::errc{} || afterPid == end || *afterPid != ' ') return std::nullopt;
    auto [afterStart, startError] = std::from_chars(afterPid + 1, end, run.startTime);
    if (startError != std::errc{} || (afterStart != end && *afterStart != '\n')) return std::nullopt;
    return run;
}

// The program the result folder `name` was handed to, read without following a link.
std::optional<ProcessFacts::Run> receiverOf(int root, const std::string& name) {
    const FileDescriptor folder(::openat(root, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) return std::nullopt;
    // O_NONBLOCK matters if the name turns out to be a FIFO: a plain read-only open would wait for
    // a writer and hold up the whole sweep.
    const FileDescriptor note(::openat(folder.get(), receiverNote, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!note.isOpen()) return std::nullopt;
    // Ample for a note: two 64-bit numbers, the space and the newline take at most 42 characters.
    char text[64];
    const ssize_t got = ::read(note.get(), text, sizeof text);
    if (got <= 0) return std::nullopt;
    return parseRun(std::string_view(text, std::size_t(got)));
}

bool isKept(int root, const std::string& name, WallTime made, WallTime now) {
    // The test for min() has to come first, since subtracting it from `now` would overflow. A
    // folder exactly seven days old may still be kept; past that the note isn't even opened.
    if (made == WallTime::min() || now - made > ReadyFolderSweeper::keepLimit) return false;
    const std::optional<ProcessFacts::Run> receiver = receiverOf(root, name);
    return receiver && ProcessFacts::isRunning(*receiver);
}

bool isResultFolder(int folder, const std::string& name) {
    // The name is tested before the disk is asked. A symbolic link with a fitting name fails
    // S_ISDIR because the link itself is examined, and an entry that vanished or can't be examined
    // counts as no result either.
    struct stat status {};
    return isOutputFolderName(name) && ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

void logLeftAlone(const std::vector<std::string>& names) {
    if (names.empty()) return;
    std::string shown;
    // Three names at most go into the line, while the count covers them all: five strangers give
    // "left 5 entries" and three names.
    for (std::size_t index = 0; index < names.size() && index < 3; ++index) {
        shown += (index == 0 ? "" : ", ") + log::untrusted(names[index], 40);
    }
    logger.notice("left " + std::to_string(names.size()) +
                  " entries in the ready folder that are not results: " + shown);
}

}  // namespace

ReadyFolderSweeper::ReadyFolderSweeper(std::filesystem::path root, ReadTimes readTimes)
    : root_(std::move(root)), readTimes_(std::move(readTimes)) {}

// AT_FDCWD makes a relative path resolve against the working directory; an absolute one ignores
// it.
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
    // Asking for the birth time doesn't ensure an answer: statx can succeed without it, and the
    // returned mask tells whether stx_btime holds anything.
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
    // Borrowed from `opened`, which has to stay alive until the loop ends. Working from this
    // descriptor keeps the pass in the same folder even if the path is renamed or replaced
    // meanwhile.
    const int folder = opened.descriptor.get();
    std::vector<std::string> leftAlone;
    std::set<std::string> holdingMounts;
    for (const std::string& name : entryNamesAt(folder)) {
        if (!isResultFolder(folder, name)) {
            leftAlone.push_back(name);
            continue;
        }
        const std::optional<EntryTimes> times = readTimes_(folder, name);
        // Without a birth time the last change stands in: counting such entries as
        // long made would delete results on screen or in delivery at every sweep.
        const WallTime made = !times ? WallTime::min() : times->birth.value_or(times->modified);
        // An age of exactly 3600 s stays, 3601 s goes on to the next test. A time ahead of `now`
        // gives a negative age and stays too. Unreadable times skip this test, and isKept refuses
        // them as well, so such a folder goes to removal.
        if (made != WallTime::min() && now - made <= ageLimit) continue;
        if (isKept(folder, name, made, now)) continue;
        switch (removeOutputFolderAt(opened.descriptor, name)) {
            case FolderRemoval::removed: break;
            case FolderRemoval::holdsOtherMount: holdingMounts.insert(name); break;
            // A failure is logged and the loop goes on, so one stubborn folder doesn't keep the
            // others from being removed; the next sweep meets it again.
            default: logger.error("result folder can't be removed: " + log::untrusted(name, 40)); break;
        }
    }
    logLeftAlone(leftAlone);
    tellHeldMounts(holdingMounts);
}

// Compares this pass with the one before. If passes find {a}, {a, b}, {} and {a}, they report a,
// then b, then nothing, then a again, because the memory is replaced rather than added to. That is
// why sweep calls this with an empty set too. The lock covers sweeps running on different threads.
void ReadyFolderSweeper::tellHeldMounts(const std::set<std::string>& holding) const {
    std::lock_guard lock(toldMutex_);
    for (const std::string& name : holding) {
        if (toldHoldingMounts_.contains(name)) continue;
        logger.error("result folder left in place, another file system is mounted in it: " + log::untrusted(name, 40));
    }
    toldHoldingMounts_ = holding;
}

Task<void> ReadyFolderSweeper::run(WallClock& clock) const {
    for (;;) {
        // The time is taken here, before the work moves to the pool. The job holds `this`, so the
        // sweeper must outlive it.
        auto sweeping = onPool([this, now = clock.now()] { sweep(now); });
        co_await sweeping;
        // Starts counting once the sweep is done, so passes of this loop don't overlap, and a
        // sweep of 20 s puts the next start 920 s after the last.
        co_await sleepFor(period);
    }
}

// Takes the file's parent as its result folder, so `file` must lie directly in it. O_TRUNC lets a
// later receiver replace the earlier one: a folder remembers a single program.
bool keepWhileRunning(const std::filesystem::path& file, const ProcessFacts::Run& receiver) {
    const FileDescriptor folder(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.isOpen()) return false;
    const FileDescriptor note(
        ::openat(folder.get(), receiverNote, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!note.isOpen()) return false;
    // Must stay in the form parseRun accepts, or the sweeper would treat the folder as unclaimed.
    const std::string text = std::to_string(receiver.pid) + " " + std::to_string(receiver.startTime) + "\n";
    return ::write(note.get(), text.data(), text.size()) == ssize_t(text.size());
}

// Neither the age nor a receiver's note is looked at here; being no original is enough for a
// file's folder to be passed on for removal.
void discardUndelivered(const std::vector<ReadyFile>& files, const std::filesystem::path& root) {
    std::vector<std::filesystem::path> rendered;
    for (const ReadyFile& file : files) {
        if (!file.isOriginal) rendered.push_back(file.location);
    }
    removeResultFoldersOf(root, rendered);
}

}  // namespace vandrel
