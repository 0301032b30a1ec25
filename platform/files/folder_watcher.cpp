#include "platform/files/folder_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/files/change_settling.h"
#include "platform/files/file_stamp.h"
#include "platform/log/log.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

const log::Logger& watchLog() {
    static const log::Logger logger("files");
    return logger;
}

// What changes a file's bytes or which file stands at its name, and what takes the folder away. One
// mask for every watch: the kernel keeps one per folder, whatever it is watched for.
constexpr std::uint32_t folderEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                       IN_EXCL_UNLINK;
// Events of the watched folder itself: every file in it is told, and its path looked up again.
constexpr std::uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;
// Events of a name in a folder above that may change where a folder's path leads.
constexpr std::uint32_t wayChanged = IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;

std::string seconds(Duration duration) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

// The file systems whose files change without the kernel hearing of it, by statfs's f_type: those of
// a network (the server or another client changes them) and FUSE (its daemon serves what it likes).
struct QuietFileSystem {
    unsigned long type;
    const char* name;
};
constexpr QuietFileSystem quietFileSystems[] = {
    {0x65735546, "fuse"}, {0x6969, "nfs"},        {0x517B, "smb"},        {0xFF534D42, "cifs"}, {0xFE534D42, "smb2"},
    {0x01021997, "9p"},   {0x00C36400, "ceph"},   {0x5346414F, "afs"},    {0x6B414653, "afs"},  {0x73757245, "coda"},
    {0x564C, "ncp"},      {0x0BD00BD0, "lustre"}, {0x786F4256, "vboxsf"},
};

// The name of the quiet file system `folder` is on (the nearest folder above that is there, for one
// that is missing); none for one whose changes the kernel hears of.
std::optional<std::string> quietFileSystemOf(const fs::path& folder) {
    for (fs::path at = folder;; at = at.parent_path()) {
        struct statfs facts {};
        if (::statfs(at.c_str(), &facts) == 0) {
            const auto type = static_cast<unsigned long>(facts.f_type) & 0xFFFFFFFFUL;
            for (const QuietFileSystem& quiet : quietFileSystems) {
                if (quiet.type == type) return std::string(quiet.name);
            }
            return std::nullopt;
        }
        if (at == at.parent_path()) return std::nullopt;
    }
}

bool isFolder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Where a file is named: its folder and its name in it.
struct Place {
    fs::path folder;
    std::string name;
    friend bool operator==(const Place&, const Place&) = default;
};

std::optional<Place> placeOf(const fs::path& file) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    if (error || !absolute.has_filename()) return std::nullopt;
    return Place{absolute.parent_path(), absolute.filename().string()};
}

bool isLink(const fs::path& file) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(file, error));
}

// The places a file is watched at: where it is named, and where its link leads.
std::vector<Place> placesOf(const fs::path& file) {
    std::vector<Place> places;
    if (std::optional<Place> named = placeOf(file)) places.push_back(std::move(*named));
    if (isLink(file)) {
        std::error_code error;
        const fs::path target = fs::canonical(file, error);
        if (!error) {
            std::optional<Place> led = placeOf(target);
            if (led && std::find(places.begin(), places.end(), *led) == places.end()) places.push_back(std::move(*led));
        }
    }
    return places;
}

// A file's stamp as it is now, for each of `files`; looked at with no lock held, as a file system
// that answers slowly must not hold anyone else up.
std::map<fs::path, std::optional<FileStamp>> stampsOf(const std::set<fs::path>& files) {
    std::map<fs::path, std::optional<FileStamp>> stamps;
    for (const fs::path& file : files) stamps.emplace(file, currentStamp(file));
    return stamps;
}

// When a file was last written, on the continuous clock that gave `now`, as near as its
// modification time tells by the wall clock, which file times follow; `now` for a time ahead of
// the wall clock (another machine's, on a network share).
TimePoint modifiedAt(const std::optional<FileStamp>& stamp, TimePoint now) {
    // Gone: nothing writes it any more.
    if (!stamp) return now - ChangeSettling::stillWriting;
    struct timespec wall {};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    const auto modified = std::chrono::seconds(stamp->modifiedSeconds) +
                          std::chrono::nanoseconds(stamp->modifiedNanoseconds);
    const auto ago = std::chrono::seconds(wall.tv_sec) + std::chrono::nanoseconds(wall.tv_nsec) - modified;
    if (ago < Duration::zero()) return now;
    return now - std::min<Duration>(ago, ChangeSettling::stillWriting);
}

}  // namespace

struct FolderWatcher::Request {
    struct File {
        std::vector<Place> at;  // where it is watched now
        bool namedThroughLink = false;
        // As last looked at where its folder gives no word of changes.
        bool looked = false;
        std::optional<FileStamp> stamp{};
    };

    Executor* executor = nullptr;
    OnChange onChange;
    OnWriting onWriting;
    // By folder and name, the files as they were asked for.
    std::map<fs::path, std::map<std::string, std::set<fs::path>>> places;
    std::map<fs::path, File> files;
    ChangeSettling settling;
    // Cleared as the watch goes, on whichever thread it goes.
    std::atomic<bool> alive = true;

    // Places `file` at `at`; gives the folders this request did not use before.
    std::vector<fs::path> place(const fs::path& file, const std::vector<Place>& at) {
        std::vector<fs::path> added;
        for (const Place& one : at) {
            const auto [folder, isNew] = places.try_emplace(one.folder);
            if (isNew) added.push_back(one.folder);
            folder->second[one.name].insert(file);
        }
        File& entry = files[file];
        entry.at.insert(entry.at.end(), at.begin(), at.end());
        return added;
    }

    // Takes `file` from `at`; true when the request uses the folder no more.
    bool unplace(const fs::path& file, const Place& at) {
        File& entry = files[file];
        std::erase(entry.at, at);
        const auto folder = places.find(at.folder);
        if (folder == places.end()) return false;
        const auto named = folder->second.find(at.name);
        if (named != folder->second.end()) {
            named->second.erase(file);
            if (named->second.empty()) folder->second.erase(named);
        }
        if (!folder->second.empty()) return false;
        places.erase(folder);
        return true;
    }

    void noteFolder(const fs::path& folder, TimePoint now) {
        const auto found = places.find(folder);
        if (found == places.end()) return;
        for (const auto& [name, named] : found->second) {
            for (const fs::path& file : named) settling.noteSettled(file, now);
        }
    }

    void noteAll(TimePoint now) {
        for (const auto& [folder, names] : places) noteFolder(folder, now);
    }

    // A file's own event: written, closed after writing, replaced or gone, or its metadata changed.
    void noteFile(const fs::path& file, std::uint32_t mask, TimePoint now) {
        using Event = ChangeSettling::Event;
        Event event = Event::replaced;
        if (mask & IN_MODIFY) {
            event = Event::written;
        } else if (mask & IN_CLOSE_WRITE) {
            event = Event::closed;
        } else if (mask & IN_ATTRIB) {
            event = Event::touched;
        }
        settling.noteEvent(file, event, now);
        // Told by its event: a look takes what is there once it settles as its starting point.
        files[file].looked = false;
    }
};

// The watch its asker holds; the request goes with it.
class FolderWatcher::Handle final : public FileWatch {
public:
    Handle(FolderWatcher& owner, std::shared_ptr<Request> request) : owner_(owner), request_(std::move(request)) {}
    ~Handle() override {
        request_->alive = false;
        owner_.removeRequest(request_.get());
    }

private:
    FolderWatcher& owner_;
    std::shared_ptr<Request> request_;
};

FolderWatcher& FolderWatcher::shared() {
    static FolderWatcher watcher;
    return watcher;
}

FolderWatcher::FolderWatcher() = default;

FolderWatcher::~FolderWatcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    for (const int descriptor : {inotify_, wake_}) {
        if (descriptor >= 0) ::close(descriptor);
    }
}

std::size_t FolderWatcher::folderCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(folders_.begin(), folders_.end(), [](const auto& entry) { return entry.second.contents >= 0; }));
}

// ---- Starting

void FolderWatcher::start() {
    if (wake_ >= 0) return;
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        if (!std::exchange(toldUnwatchable_, true)) {
            watchLog().error(std::string("files on show can't be watched: ") + std::strerror(errno));
        }
        return;
    }
    openInotify();
    thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "vandrel.watch");
        run();
    });
}

bool FolderWatcher::openInotify() {
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0) return true;
    const int error = errno;
    if (std::exchange(toldUnwatchable_, true)) return false;
    const std::string instead = "; they are looked at every " + seconds(pollInterval) + " seconds instead";
    if (error == EMFILE) {
        // The descriptor made just before shows the process has room: it is the user's limit.
        watchLog().notice(
            "files on show can't be watched: this user's programs already watch files as many times as the "
            "system allows (fs.inotify.max_user_instances)" +
            instead);
    } else {
        watchLog().error(std::string("files on show can't be watched: ") + std::strerror(error) + instead);
    }
    return false;
}

std::unique_ptr<FileWatch> FolderWatcher::watch(const Files& files, Executor& executor, OnChange onChange,
                                                OnWriting onWriting) {
    auto request = std::make_shared<Request>();
    request->executor = &executor;
    request->onChange = std::move(onChange);
    request->onWriting = std::move(onWriting);
    for (const fs::path& file : files) {
        request->place(file, placesOf(file));
        request->files[file].namedThroughLink = isLink(file);
    }
    std::unique_lock lock(mutex_);
    start();
    if (wake_ >= 0) {
        for (const auto& [folder, names] : request->places) addFolder(folder);
        requests_.push_back(request);
        // The thread's next wake-up may now come sooner: files to look at.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
        stampFiles(request, lock);
    }
    return std::make_unique<Handle>(*this, std::move(request));
}

// Where nothing tells of a change, a file's stamp is taken as it is asked for: the one who asked
// reads it after this, and a change after that read is one a look finds.
void FolderWatcher::stampFiles(const std::shared_ptr<Request>& request, std::unique_lock<std::mutex>& lock) {
    const std::set<fs::path> polled = polledFilesOf(*request);
    if (polled.empty()) return;
    lock.unlock();
    const auto stamps = stampsOf(polled);
    lock.lock();
    for (const auto& [file, stamp] : stamps) {
        Request::File& entry = request->files[file];
        if (entry.looked) continue;
        entry.looked = true;
        entry.stamp = stamp;
    }
}

// ---- The folders and their watches

void FolderWatcher::addFolder(const fs::path& folder) {
    const auto [entry, isNew] = folders_.try_emplace(folder);
    entry->second.users += 1;
    // Asked for again, its path is looked up again: a change further up than its way back is watched
    // (a folder above the one above moved) has left no other trace.
    const int before = entry->second.contents;
    resolve(folder);
    if (!isNew && entry->second.contents != before) noteFolder(folder, continuousClock().now());
}

void FolderWatcher::releaseFolder(const fs::path& folder) {
    const auto found = folders_.find(folder);
    if (found == folders_.end() || --found->second.users > 0) return;
    exchangeWatch(found->second.contents, -1, &KernelWatch::contentsOf, folder);
    exchangeWatch(found->second.guard, -1, &KernelWatch::guarding, folder);
    folders_.erase(found);
}

// Watches the folder where its path leads now, and the nearest folder above it that is there for
// the name that leads back down; says why where it must be looked at instead.
void FolderWatcher::resolve(const fs::path& path) {
    Folder& folder = folders_.at(path);
    int contents = -1;
    int guard = -1;
    std::string guardName;
    bool refused = false;
    std::set<int> added;
    // A name below the watch above that is there by the time that watch is in place was made before
    // it could tell: the way down is looked up again, as far as it goes now.
    for (int attempt = 0; attempt < 16 && inotify_ >= 0; ++attempt) {
        contents = ::inotify_add_watch(inotify_, path.c_str(), folderEvents);
        const bool missing = contents < 0 && (errno == ENOENT || errno == ENOTDIR);
        refused = contents < 0 && errno == ENOSPC;
        if (contents >= 0) added.insert(contents);
        guard = -1;
        fs::path below = path;
        fs::path above = path.parent_path();
        for (; above != below; below = above, above = above.parent_path()) {
            guard = ::inotify_add_watch(inotify_, above.c_str(), folderEvents);
            if (guard >= 0) {
                added.insert(guard);
                guardName = below.filename().string();
                break;
            }
            if (errno == ENOSPC) refused = true;
            // Missing, or a file where a folder was: the way back starts further up.
            if (errno != ENOENT && errno != ENOTDIR) break;
        }
        if (!missing || guard < 0 || refused || !isFolder(above / guardName)) break;
    }
    exchangeWatch(folder.contents, contents, &KernelWatch::contentsOf, path);
    exchangeWatch(folder.guard, guard, &KernelWatch::guarding, path);
    folder.guardName = guard >= 0 ? guardName : std::string();
    // Watches of the way down that a later attempt went past.
    for (const int descriptor : added) {
        if (!kernel_.contains(descriptor)) ::inotify_rm_watch(inotify_, descriptor);
    }
    if (refused && !std::exchange(toldLimit_, true)) {
        watchLog().notice(
            "no more folders can be watched (fs.inotify.max_user_watches, the folders this user's programs may "
            "watch together): files on show there are looked at every " +
            seconds(pollInterval) + " seconds instead");
    }
    folder.refused = refused;
    const bool unwatched = inotify_ < 0 || refused || (contents < 0 && isFolder(path));
    folder.polled = sendsNoEvents(path) || unwatched;
}

bool FolderWatcher::sendsNoEvents(const fs::path& folder) {
    const std::optional<std::string> quiet = quietFileSystemOf(folder);
    if (!quiet) return false;
    if (toldFileSystems_.insert(*quiet).second) {
        watchLog().notice("files on show in a " + *quiet + " file system are looked at every " + seconds(pollInterval) +
                          " seconds: it gives no word of changes");
    }
    return true;
}

void FolderWatcher::resolveAgain(const std::set<fs::path>& folders) {
    const TimePoint now = continuousClock().now();
    for (const fs::path& folder : folders) {
        if (!folders_.contains(folder)) continue;
        resolve(folder);
        // Watched from now on: whatever came meanwhile is told by the files' paths.
        noteFolder(folder, now);
    }
}

void FolderWatcher::retryRefused() {
    if (!std::exchange(watchesFreed_, false)) return;
    const TimePoint now = continuousClock().now();
    for (auto& [path, folder] : folders_) {
        if (!folder.refused) continue;
        resolve(path);
        // Watched from now on: whatever came while it was looked at is told by the files' paths.
        if (!folder.refused) noteFolder(path, now);
    }
}

// Puts `now` in `slot` for `folder`, keeping the kernel watch the slot held while anything else
// needs it.
void FolderWatcher::exchangeWatch(int& slot, int now, Roles roles, const fs::path& folder) {
    if (now >= 0) (kernel_[now].*roles).insert(folder);
    if (slot >= 0 && slot != now) dropRole(slot, roles, folder);
    slot = now;
}

void FolderWatcher::dropRole(int descriptor, Roles roles, const fs::path& folder) {
    const auto found = kernel_.find(descriptor);
    if (found == kernel_.end()) return;
    (found->second.*roles).erase(folder);
    if (!found->second.contentsOf.empty() || !found->second.guarding.empty()) return;
    kernel_.erase(found);
    ::inotify_rm_watch(inotify_, descriptor);
    watchesFreed_ = true;
}

// Events no longer come: every folder is looked at until a new instance can be had.
void FolderWatcher::dropInotify() {
    ::close(inotify_);
    inotify_ = -1;
    kernel_.clear();
    for (auto& [path, folder] : folders_) {
        folder.contents = -1;
        folder.guard = -1;
        folder.polled = true;
    }
}

void FolderWatcher::removeRequest(const Request* request) {
    std::lock_guard lock(mutex_);
    const auto held = std::find_if(requests_.begin(), requests_.end(),
                                   [&](const std::shared_ptr<Request>& one) { return one.get() == request; });
    if (held == requests_.end()) return;
    for (const auto& [folder, names] : request->places) releaseFolder(folder);
    requests_.erase(held);
    retryRefused();
}

// ---- The thread

void FolderWatcher::run() {
    for (;;) {
        int timeout = -1;
        std::array<pollfd, 2> watched{};
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            timeout = nextTimeout(continuousClock().now());
            watched = {{{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}}};
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
            watchLog().error(std::string("watching files on show stopped: ") + std::strerror(errno));
            return;
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        }
        if (watched[0].fd >= 0 && (watched[0].revents & POLLIN) && !readEvents()) {
            std::lock_guard lock(mutex_);
            dropInotify();
        }
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        lookAtFiles(lock);
        tellDue(continuousClock().now());
    }
}

bool FolderWatcher::readEvents() {
    alignas(inotify_event) std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return true;
            watchLog().error(std::string("watching files on show stopped: ") + std::strerror(errno) +
                             "; they are looked at every " + seconds(pollInterval) + " seconds instead");
            return false;
        }
        std::lock_guard lock(mutex_);
        const TimePoint now = continuousClock().now();
        std::set<fs::path> lost;
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            const char* const nameStart = buffer.data() + offset + sizeof(inotify_event);
            const std::string name(nameStart, ::strnlen(nameStart, event.len));
            if (event.mask & IN_Q_OVERFLOW) {
                // What was lost may have moved a folder: every path is looked up again too.
                noteEverything();
                for (const auto& [path, folder] : folders_) lost.insert(path);
            } else {
                noteEvent(event.wd, event.mask, name, now, lost);
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
        // Looked up once the batch is read: its later events may concern the same folders.
        resolveAgain(lost);
        retryRefused();
    }
}

void FolderWatcher::noteEvent(int descriptor, std::uint32_t mask, const std::string& name, TimePoint now,
                              std::set<fs::path>& lost) {
    const auto found = kernel_.find(descriptor);
    if (found == kernel_.end()) return;
    const KernelWatch watch = found->second;
    const bool gone = mask & folderGone;
    for (const fs::path& folder : watch.contentsOf) {
        if (gone || name.empty()) {
            noteFolder(folder, now);
            if (gone) lost.insert(folder);
            continue;
        }
        for (const auto& request : requests_) {
            const auto names = request->places.find(folder);
            if (names == request->places.end()) continue;
            const auto named = names->second.find(name);
            if (named == names->second.end()) continue;
            const std::set<fs::path> files = named->second;
            for (const fs::path& file : files) {
                request->noteFile(file, mask, now);
                if (!(mask & IN_MODIFY)) relink(*request, file);
            }
        }
    }
    for (const fs::path& folder : watch.guarding) {
        const auto guarded = folders_.find(folder);
        if (guarded == folders_.end()) continue;
        if (gone || (name == guarded->second.guardName && (mask & wayChanged))) lost.insert(folder);
    }
    if (mask & IN_IGNORED) {
        // The kernel dropped the watch with its folder: there is nothing left to remove.
        for (const fs::path& folder : watch.contentsOf) {
            if (const auto entry = folders_.find(folder);
                entry != folders_.end() && entry->second.contents == descriptor) {
                entry->second.contents = -1;
            }
        }
        for (const fs::path& folder : watch.guarding) {
            if (const auto entry = folders_.find(folder);
                entry != folders_.end() && entry->second.guard == descriptor) {
                entry->second.guard = -1;
            }
        }
        kernel_.erase(descriptor);
    }
}

void FolderWatcher::noteFolder(const fs::path& folder, TimePoint now) {
    for (const auto& request : requests_) request->noteFolder(folder, now);
}

void FolderWatcher::noteEverything() {
    const TimePoint now = continuousClock().now();
    for (const auto& request : requests_) request->noteAll(now);
}

// A file named through a link that now leads elsewhere (or a file that became a link) is watched
// where it leads now, and no longer where it led.
void FolderWatcher::relink(Request& request, const fs::path& file) {
    Request::File& entry = request.files[file];
    const bool linkNow = isLink(file);
    if (!entry.namedThroughLink && !linkNow) return;
    entry.namedThroughLink = linkNow;
    const std::vector<Place> now = placesOf(file);
    if (now == entry.at) return;
    const std::vector<Place> before = entry.at;
    std::vector<Place> added;
    for (const Place& place : now) {
        if (std::find(before.begin(), before.end(), place) == before.end()) added.push_back(place);
    }
    for (const fs::path& folder : request.place(file, added)) addFolder(folder);
    for (const Place& place : before) {
        if (std::find(now.begin(), now.end(), place) != now.end()) continue;
        if (request.unplace(file, place)) releaseFolder(place.folder);
    }
}

// ---- Looking at files where nothing tells

bool FolderWatcher::needsLooking() const {
    if (requests_.empty()) return false;
    if (inotify_ < 0) return true;
    return std::any_of(folders_.begin(), folders_.end(),
                       [](const auto& entry) { return entry.second.polled || entry.second.refused; });
}

std::set<fs::path> FolderWatcher::polledFilesOf(const Request& request) const {
    std::set<fs::path> polled;
    for (const auto& [file, entry] : request.files) {
        const bool inPolled = std::any_of(entry.at.begin(), entry.at.end(), [&](const Place& place) {
            const auto folder = folders_.find(place.folder);
            return folder != folders_.end() && folder->second.polled;
        });
        if (inPolled) polled.insert(file);
    }
    return polled;
}

void FolderWatcher::lookAtFiles(std::unique_lock<std::mutex>& lock) {
    TimePoint now = continuousClock().now();
    const bool periodic = needsLooking() && now >= nextLook_;
    if (periodic) {
        nextLook_ = now + pollInterval;
        if (inotify_ < 0 && openInotify()) {
            std::set<fs::path> all;
            for (const auto& [path, folder] : folders_) all.insert(path);
            resolveAgain(all);
        }
        watchesFreed_ = true;  // freed by other programs, as far as anyone here can tell
        retryRefused();
    }
    // Every file where nothing tells, every pollInterval; a file found changed, until it settles.
    std::vector<std::pair<std::shared_ptr<Request>, std::set<fs::path>>> looks;
    std::set<fs::path> files;
    for (const auto& request : requests_) {
        std::set<fs::path> mine = periodic ? polledFilesOf(*request) : std::set<fs::path>{};
        for (const fs::path& file : request->settling.looksDue(now)) mine.insert(file);
        if (mine.empty()) continue;
        files.insert(mine.begin(), mine.end());
        looks.emplace_back(request, std::move(mine));
    }
    if (files.empty()) return;
    lock.unlock();
    const auto stamps = stampsOf(files);
    lock.lock();
    now = continuousClock().now();
    for (const auto& [request, mine] : looks) {
        for (const fs::path& file : mine) {
            if (request->settling.isFollowedByEvents(file)) continue;  // its events tell
            const std::optional<FileStamp>& stamp = stamps.at(file);
            Request::File& entry = request->files[file];
            if (!entry.looked) {
                entry.looked = true;
                entry.stamp = stamp;
                continue;
            }
            if (entry.stamp == stamp) {
                request->settling.noteLookedSame(file, now);
                continue;
            }
            entry.stamp = stamp;
            request->settling.noteLookedChanged(file, modifiedAt(stamp, now), now);
        }
    }
}

// ---- Telling

void FolderWatcher::tellDue(TimePoint now) {
    for (const auto& request : requests_) {
        ChangeSettling::Told told = request->settling.due(now);
        const std::weak_ptr<Request> weak = request;
        // Posted under the lock: a watch destroyed meanwhile has either taken its request out before
        // this, or finds the call in its executor's queue, where its flag stops it.
        if (!told.writing.empty() && request->onWriting) {
            request->executor->post([weak, writing = std::move(told.writing)] {
                const std::shared_ptr<Request> held = weak.lock();
                if (held && held->alive) held->onWriting(writing);
            });
        }
        if (told.changed.empty()) continue;
        request->executor->post([weak, changed = std::move(told.changed)] {
            const std::shared_ptr<Request> held = weak.lock();
            if (held && held->alive) held->onChange(changed);
        });
    }
}

int FolderWatcher::nextTimeout(TimePoint now) const {
    std::optional<TimePoint> next;
    const auto consider = [&](std::optional<TimePoint> at) {
        if (at && (!next || *at < *next)) next = at;
    };
    for (const auto& request : requests_) {
        consider(request->settling.nextDue(now));
        consider(request->settling.nextLook());
    }
    if (needsLooking()) consider(nextLook_);
    if (!next) return -1;
    if (*next <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60'000));
}

// ---- Held changes

bool HeldChanges::keepWhileHeld(const FolderWatcher::Files& files) {
    if (holds_ == 0) return false;
    kept_.insert(files.begin(), files.end());
    return true;
}

FolderWatcher::Files HeldChanges::release() {
    if (holds_ > 0) holds_ -= 1;
    if (holds_ > 0) return {};
    FolderWatcher::Files kept(kept_.begin(), kept_.end());
    kept_.clear();
    return kept;
}

}  // namespace vandrel
