#include "platform/files/folder_watcher.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/log/log.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;

const log::Logger& watchLog() {
    static const log::Logger logger("files");
    return logger;
}

// What changes a file's bytes or which file stands at its name, and what takes the folder away.
constexpr std::uint32_t folderEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                       IN_EXCL_UNLINK;
// Events of the folder itself: every file in it is told.
constexpr std::uint32_t folderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// Where a file is named: its folder and its name in it.
struct Place {
    fs::path folder;
    std::string name;
};

std::optional<Place> placeOf(const fs::path& file) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    if (error || !absolute.has_filename()) return std::nullopt;
    return Place{absolute.parent_path(), absolute.filename().string()};
}

// The places a file is watched at: where it is named, and where its link leads.
std::vector<Place> placesOf(const fs::path& file) {
    std::vector<Place> places;
    if (std::optional<Place> named = placeOf(file)) places.push_back(std::move(*named));
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(file, error))) {
        const fs::path target = fs::canonical(file, error);
        if (!error) {
            if (std::optional<Place> led = placeOf(target)) places.push_back(std::move(*led));
        }
    }
    return places;
}

}  // namespace

struct FolderWatcher::Request {
    Executor* executor = nullptr;
    OnChange onChange;
    // By folder and name, the files as they were asked for.
    std::map<fs::path, std::map<std::string, std::set<fs::path>>> files;
    std::set<fs::path> pending;
    TimePoint firstPending{};
    TimePoint lastPending{};
    // Read and written on the executor's thread only.
    bool alive = true;

    void note(const std::set<fs::path>& changed, TimePoint now) {
        if (changed.empty()) return;
        if (pending.empty()) firstPending = now;
        lastPending = now;
        pending.insert(changed.begin(), changed.end());
    }

    void noteFolder(const fs::path& folder, TimePoint now) {
        const auto found = files.find(folder);
        if (found == files.end()) return;
        for (const auto& [name, named] : found->second) note(named, now);
    }

    void noteAll(TimePoint now) {
        for (const auto& [folder, names] : files) noteFolder(folder, now);
    }

    TimePoint due() const { return std::min(lastPending + quiet, firstPending + longest); }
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
    return static_cast<std::size_t>(std::count_if(folders_.begin(), folders_.end(),
                                                  [](const auto& entry) { return entry.second.descriptor >= 0; }));
}

void FolderWatcher::start() {
    if (inotify_ >= 0) return;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) {
        watchLog().error(std::string("files on show can't be watched: ") + std::strerror(errno));
        return;
    }
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
        watchLog().error(std::string("files on show can't be watched: ") + std::strerror(errno));
        ::close(inotify_);
        inotify_ = -1;
        return;
    }
    thread_ = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), "vandrel.watch");
        run();
    });
}

std::unique_ptr<FileWatch> FolderWatcher::watch(const Files& files, Executor& executor, OnChange onChange) {
    auto request = std::make_shared<Request>();
    request->executor = &executor;
    request->onChange = std::move(onChange);
    for (const fs::path& file : files) {
        for (Place& place : placesOf(file)) request->files[place.folder][place.name].insert(file);
    }
    std::lock_guard lock(mutex_);
    start();
    if (inotify_ >= 0) {
        for (const auto& [folder, names] : request->files) addFolder(folder);
        requests_.push_back(request);
    }
    return std::make_unique<Handle>(*this, std::move(request));
}

void FolderWatcher::addFolder(const fs::path& folder) {
    if (const auto known = folders_.find(folder); known != folders_.end()) {
        known->second.users += 1;
        return;
    }
    const int descriptor = ::inotify_add_watch(inotify_, folder.c_str(), folderEvents);
    if (descriptor < 0) {
        // A folder that is gone or can't be read has nothing to tell; a full table is said once.
        if (errno == ENOSPC && !std::exchange(toldLimit_, true)) {
            watchLog().notice(
                "no more folders can be watched (fs.inotify.max_user_watches): changes to files "
                "on show are seen only when they are chosen again");
        }
        folders_.emplace(folder, Folder{-1, 1});
        return;
    }
    folders_.emplace(folder, Folder{descriptor, 1});
    folderOf_[descriptor].insert(folder);
}

void FolderWatcher::removeRequest(const Request* request) {
    std::lock_guard lock(mutex_);
    const auto held = std::find_if(requests_.begin(), requests_.end(),
                                   [&](const std::shared_ptr<Request>& one) { return one.get() == request; });
    if (held == requests_.end()) return;
    for (const auto& [folder, names] : request->files) {
        const auto found = folders_.find(folder);
        if (found == folders_.end() || --found->second.users > 0) continue;
        const int descriptor = found->second.descriptor;
        folders_.erase(found);
        if (descriptor < 0) continue;
        std::set<fs::path>& named = folderOf_[descriptor];
        named.erase(folder);
        if (!named.empty()) continue;
        folderOf_.erase(descriptor);
        ::inotify_rm_watch(inotify_, descriptor);
    }
    requests_.erase(held);
}

void FolderWatcher::run() {
    std::array<pollfd, 2> watched{{{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}}};
    for (;;) {
        int timeout = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            timeout = nextTimeout(continuousClock().now());
        }
        if (::poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) {
            watchLog().error(std::string("watching files on show stopped: ") + std::strerror(errno));
            return;
        }
        if (watched[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
        }
        if ((watched[0].revents & POLLIN) && !readEvents()) return;
        std::lock_guard lock(mutex_);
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
            watchLog().error(std::string("watching files on show stopped: ") + std::strerror(errno));
            return false;
        }
        std::lock_guard lock(mutex_);
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            const char* const nameStart = buffer.data() + offset + sizeof(inotify_event);
            const std::string name(nameStart, ::strnlen(nameStart, event.len));
            if (event.mask & IN_Q_OVERFLOW) {
                noteEverything();
            } else {
                noteEvent(event.wd, event.mask, name);
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
}

void FolderWatcher::noteEvent(int descriptor, std::uint32_t mask, const std::string& name) {
    const auto found = folderOf_.find(descriptor);
    if (found == folderOf_.end()) return;
    const TimePoint now = continuousClock().now();
    const std::set<fs::path> folders = found->second;
    for (const fs::path& folder : folders) {
        for (const auto& request : requests_) {
            if (name.empty() || (mask & folderGone)) {
                request->noteFolder(folder, now);
                continue;
            }
            const auto names = request->files.find(folder);
            if (names == request->files.end()) continue;
            if (const auto named = names->second.find(name); named != names->second.end()) {
                request->note(named->second, now);
            }
        }
    }
    if (mask & IN_IGNORED) {
        // The kernel dropped the watch with its folder; the folder is no longer watched.
        for (const fs::path& folder : folders) {
            if (const auto entry = folders_.find(folder); entry != folders_.end()) entry->second.descriptor = -1;
        }
        folderOf_.erase(descriptor);
    }
}

void FolderWatcher::noteEverything() {
    const TimePoint now = continuousClock().now();
    for (const auto& request : requests_) request->noteAll(now);
}

void FolderWatcher::tellDue(TimePoint now) {
    for (const auto& request : requests_) {
        if (request->pending.empty() || request->due() > now) continue;
        Files changed(request->pending.begin(), request->pending.end());
        request->pending.clear();
        // Posted under the lock: a watch destroyed meanwhile has either taken its request out before
        // this, or finds the call in its executor's queue, where its flag stops it.
        request->executor->post([weak = std::weak_ptr<Request>(request), changed = std::move(changed)] {
            const std::shared_ptr<Request> held = weak.lock();
            if (held && held->alive) held->onChange(changed);
        });
    }
}

int FolderWatcher::nextTimeout(TimePoint now) const {
    std::optional<TimePoint> next;
    for (const auto& request : requests_) {
        if (request->pending.empty()) continue;
        if (!next || request->due() < *next) next = request->due();
    }
    if (!next) return -1;
    if (*next <= now) return 0;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now);
    return static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait.count(), 60'000));
}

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
