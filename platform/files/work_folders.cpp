/*
 * Gives a process a scratch folder marked in two ways, by the pid in its name and by a lock held
 * on it, and removes marked folders whose process is gone. claimForLibraries runs the whole
 * sequence: sweep, make, and fall back to the temporary folder, where names don't match what the
 * sweep looks for. Removal works through open descriptors of the root and the folder, so a path
 * swapped meanwhile for a link isn't followed.
 */
#include "platform/files/work_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/files/own_folder.h"
#include "platform/files/regular_file.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"

namespace vandrel::work_folders {
namespace {

const log::Logger logger("files");

constexpr std::string_view prefix = "work-";
constexpr std::size_t randomLength = 6;  // mkdtemp's XXXXXX

// The pid in "work-<pid>-XXXXXX"; absent for any other name.
std::optional<pid_t> pidInName(std::string_view name) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    // For "work-4213-aB3xY9" the rest is "4213-aB3xY9": the dash is at 4, the size is 11, and 11 -
    // 4 - 1 leaves the 6 random characters.
    if (dash == std::string_view::npos || dash == 0 || name.size() - dash - 1 != randomLength) return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    // The number must reach right up to the dash, so "42x" is refused, as is one too large for
    // pid_t. Zero is refused because kill would take it for a whole process group.
    if (error != std::errc{} || end != name.data() + dash || pid <= 0) return std::nullopt;
    for (char c : name.substr(dash + 1)) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return pid;
}

bool ownedFolder(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

FileDescriptor openFolderAt(int parent, const char* name) {
    return FileDescriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Signal 0 delivers nothing and only asks whether the process exists. A refusal for lack of
// permission means that it does, so only ESRCH counts as ended.
bool processEnded(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Unlinks what lies directly in the folder (files and links, never what a link
// points to); false when something stays, such as a folder.
bool emptyFolder(int folder) {
    // closedir closes the descriptor it was given, so the listing gets a duplicate and the
    // caller's stays open.
    const int listing = ::dup(folder);
    if (listing < 0) return false;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Without AT_REMOVEDIR a subfolder can't be removed, which makes the result false and
        // keeps the folder, though its plain files are gone.
        if (::unlinkat(folder, entry->d_name, 0) != 0) emptied = false;
    }
    ::closedir(entries);
    return emptied;
}

// Removes one stale folder; false when it is in use or not what we made.
bool removeIfStale(int root, const char* name, pid_t pid) {
    const FileDescriptor folder = openFolderAt(root, name);
    if (!folder.isOpen() || !ownedFolder(folder.get())) return false;
    // Taken without waiting, and held until `folder` closes on return, so two sweeps never empty
    // the same folder at once.
    if (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return false;
    // A free lock isn't enough: makeOwn creates its folder a moment before locking it, and the
    // live pid protects it in between. A pid since reused by another process merely keeps the
    // folder for a later sweep.
    if (!processEnded(pid)) return false;
    if (!emptyFolder(folder.get())) return false;
    return ::unlinkat(root, name, AT_REMOVEDIR) == 0;
}

std::optional<std::filesystem::path> makeInTemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the name it chose over the X's, so `pattern`
    // is the finished path afterwards.
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vandrel-work-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
    pattern = "/tmp/vandrel-work-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) return pattern;
    return std::nullopt;
}

}  // namespace

std::filesystem::path defaultRoot() { return paths::cacheFolder() / "Vandrel" / "Work"; }

std::optional<std::filesystem::path> makeOwn(const std::filesystem::path& root) {
    // An error code tests true when it holds a failure.
    if (files::ensureOwnFolder(root)) return std::nullopt;
    std::string pattern = (root / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
    // Held until the process ends: the lock tells a later sweep this folder is in use.
    FileDescriptor held(::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A folder that can't be locked is removed again rather than handed out without its mark.
    if (!held.isOpen() || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        ::rmdir(pattern.c_str());
        return std::nullopt;
    }
    // Gives up the number without closing it: the lock lasts as long as the open file, and the
    // kernel closes that when the process ends, even by a crash.
    held.release();
    return pattern;
}

int sweepStale(const std::filesystem::path& root) {
    const FileDescriptor rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!rootFd.isOpen()) return 0;
    if (!ownedFolder(rootFd.get())) {
        logger.error("work folders left alone: their folder is not this user's");
        return 0;
    }
    const int listing = ::dup(rootFd.get());
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (entries == nullptr) {
        if (listing >= 0) ::close(listing);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const std::optional<pid_t> pid = pidInName(entry->d_name);
        // Passes over folders bearing this process's own number, whether made earlier in this run
        // or left by an older process that had the same pid.
        if (!pid || *pid == ::getpid()) continue;
        if (removeIfStale(rootFd.get(), entry->d_name, *pid)) ++removed;
    }
    ::closedir(entries);
    if (removed > 0) logger.info("removed " + std::to_string(removed) + " work folders of ended processes");
    return removed;
}

std::optional<std::filesystem::path> claimForLibraries() {
    const std::filesystem::path root = defaultRoot();
    // <cache>/Vandrel is ours to keep private too when this is the first to make it.
    files::ensureOwnFolder(root.parent_path());
    // On a first run the root doesn't exist yet, so the sweep finds nothing to open and gives 0;
    // makeOwn creates it next.
    sweepStale(root);
    if (std::optional<std::filesystem::path> folder = makeOwn(root)) return folder;
    logger.error("work folder can't be made in the cache folder; using the temporary folder");
    return makeInTemporaryFolder();
}

}  // namespace vandrel::work_folders
