#pragma once

// Telling when files on show may have changed on disk, the way the desktop's file monitors do: the
// folders that hold them are watched, never each file, and where the system gives no word of a
// change (a network or FUSE file system, or its limits reached) the files are looked at every few
// seconds instead.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/executor.h"
#include "platform/files/change_settling.h"

namespace vandrel {

// What a watch is to the one who asked for it: the changes are told for as long as it lives.
class FileWatch {
public:
    virtual ~FileWatch() = default;
};

// Watches the folders of files with inotify: one watch per folder however many of its files are
// asked for, shared by every request, so a selection of thousands of files in a few folders costs
// a few watches. A file written in place, cut, replaced by another (a rename over it), deleted or
// created where it was missing is told by its path, as given; so is every file of a folder that
// was itself deleted, moved, unmounted, made again or replaced by a link, and every file of every
// request when the kernel's queue overflowed. A file named through a link is watched in the link's
// folder and in its target's, and again where the link leads once it leads elsewhere.
//
// A folder's way back is watched too: the nearest folder above it that is there is watched for the
// name that leads down to it, so that a folder moved away or deleted is watched again once it is
// back (a sync or unpacking program making it anew), and one that now leads elsewhere (replaced by
// a link, or its link changed) is watched where it leads.
//
// A file's changes are told once they have settled, and a file still changing as being written
// meanwhile, by the rules of `ChangeSettling`: a file written slowly (a download, a slow copy) or
// rewritten over and over is looked at once it is whole, never half-written, and never between two
// rounds; every file told as being written is told as changed afterwards. What is told may not
// have changed at all (its metadata did, or a file of the same name came and went): the one told
// compares what it knows of the file with what is there.
//
// Where a folder gives no word of its changes, its files' stamps are compared every `pollInterval`
// for as long as they are asked for: on a file system that sends no events (FUSE, NFS, SMB, 9p and
// the like, whose files change beneath without the kernel hearing of it), at the system's limit on
// watches (a folder refused is tried again whenever watches free), and where no watch can be had at
// all (the user's inotify instances used up). A file found changed is looked at again every
// `quiet` until it settles, so that a finished copy is told within a look and `stillWriting` of
// its change, and one still written is told as such. The log says each of these once.
//
// One thread reads the kernel's events and looks at the files, started with the first request.
class FolderWatcher {
public:
    using Files = std::vector<std::filesystem::path>;
    using OnChange = std::function<void(Files changed)>;
    using OnWriting = std::function<void(Files writing)>;

    static constexpr Duration quiet = ChangeSettling::quiet;
    static constexpr Duration longest = ChangeSettling::longest;
    static constexpr Duration stillWriting = ChangeSettling::stillWriting;
    static constexpr Duration pollInterval = std::chrono::seconds(2);

    // The process's watcher, which every surface shares.
    static FolderWatcher& shared();

    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches `files`: `onChange` runs on `executor` with those of them that may have changed, and
    // `onWriting`, when given, with those that are being written. Neither is called once the
    // returned watch has been destroyed on the executor's thread; it may be made, and dropped
    // unused, on any thread, and must go before the executor. Blocking: each file is placed and
    // each folder watched before it returns.
    std::unique_ptr<FileWatch> watch(const Files& files, Executor& executor, OnChange onChange,
                                     OnWriting onWriting = {});

    // The folders whose changes the kernel tells now, for every request together.
    std::size_t folderCount() const;

private:
    struct Request;
    class Handle;
    // A folder files are asked for in, by the path they were asked by.
    struct Folder {
        int users = 0;
        int contents = -1;      // the kernel's watch of the folder itself; -1 while there is none
        int guard = -1;         // the watch of the nearest folder above that is there
        std::string guardName;  // the name there that leads down towards the folder
        bool refused = false;   // the system's limit refused a watch: tried again as watches free
        bool polled = false;    // its files' stamps are compared every pollInterval
    };
    // What one kernel watch stands for: the folders whose files it tells, and those whose way back
    // it watches.
    struct KernelWatch {
        std::set<std::filesystem::path> contentsOf;
        std::set<std::filesystem::path> guarding;
    };
    using Roles = std::set<std::filesystem::path> KernelWatch::*;

    void start();
    bool openInotify();
    void run();
    bool readEvents();
    void noteEvent(int descriptor, std::uint32_t mask, const std::string& name, TimePoint now,
                   std::set<std::filesystem::path>& lost);
    void noteFolder(const std::filesystem::path& folder, TimePoint now);
    void noteEverything();
    void relink(Request& request, const std::filesystem::path& file);
    void tellDue(TimePoint now);
    int nextTimeout(TimePoint now) const;
    bool needsLooking() const;
    void lookAtFiles(std::unique_lock<std::mutex>& lock);
    std::set<std::filesystem::path> polledFilesOf(const Request& request) const;
    void stampFiles(const std::shared_ptr<Request>& request, std::unique_lock<std::mutex>& lock);
    void addFolder(const std::filesystem::path& folder);
    void releaseFolder(const std::filesystem::path& folder);
    void resolve(const std::filesystem::path& folder);
    void resolveAgain(const std::set<std::filesystem::path>& folders);
    void retryRefused();
    void exchangeWatch(int& slot, int now, Roles roles, const std::filesystem::path& folder);
    void dropRole(int descriptor, Roles roles, const std::filesystem::path& folder);
    void dropInotify();
    bool sendsNoEvents(const std::filesystem::path& folder);
    void removeRequest(const Request* request);

    mutable std::mutex mutex_;
    int inotify_ = -1;
    int wake_ = -1;
    bool stopping_ = false;
    bool toldLimit_ = false;
    bool toldUnwatchable_ = false;
    bool watchesFreed_ = false;
    std::set<std::string> toldFileSystems_;
    std::map<std::filesystem::path, Folder> folders_;
    std::map<int, KernelWatch> kernel_;
    std::vector<std::shared_ptr<Request>> requests_;
    TimePoint nextLook_{};
    std::thread thread_;
};

// Changes told while something holds the files they concern (a hand-over under way, which must
// not have its files thrown away under it): kept until the last hold ends, then given back to be
// looked at.
class HeldChanges {
public:
    void hold() { holds_ += 1; }
    bool isHeld() const { return holds_ > 0; }
    // Keeps `files` while anything holds them, and says so; false when they are to be looked at now.
    bool keepWhileHeld(const FolderWatcher::Files& files);
    // Ends one hold: the changes kept, once the last hold has ended; none before.
    FolderWatcher::Files release();
    // A file read again from now on: a change kept of it is in what is read.
    void forget(const std::filesystem::path& file) { kept_.erase(file); }

private:
    int holds_ = 0;
    std::set<std::filesystem::path> kept_;
};

}  // namespace vandrel
