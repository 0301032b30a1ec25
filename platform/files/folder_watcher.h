#pragma once

// Telling when files on show may have changed on disk, the way the desktop's file views do: the
// folders that hold them are watched, never each file, and nothing is polled.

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
// was itself deleted, moved or unmounted, and every file of every request when the kernel's queue
// overflowed. A file named through a link is watched in the link's folder and in its target's.
//
// Changes are told in bursts: once none came for `quiet`, and at the latest `longest` after the
// first of them, so that a file written in one go is told once it is written, and one written on
// and on once a second. What is told may not have changed at all (its metadata did, or a file of
// the same name came and went): the one told compares what it knows of the file with what is there.
//
// One thread reads the kernel's events, started with the first request. Where the system's limit
// on watches is reached, a folder goes unwatched and the log says so once.
class FolderWatcher {
public:
    using Files = std::vector<std::filesystem::path>;
    using OnChange = std::function<void(Files changed)>;

    static constexpr Duration quiet = std::chrono::milliseconds(200);
    static constexpr Duration longest = std::chrono::seconds(1);

    // The process's watcher, which every surface shares.
    static FolderWatcher& shared();

    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches `files`: `onChange` runs on `executor` with those of them that may have changed. It is
    // never called once the returned watch is gone, which must be destroyed on the executor's
    // thread, and before the executor.
    std::unique_ptr<FileWatch> watch(const Files& files, Executor& executor, OnChange onChange);

    // The folders watched now, for every request together.
    std::size_t folderCount() const;

private:
    struct Request;
    class Handle;
    struct Folder {
        int descriptor = -1;  // -1 once the kernel dropped it (the folder went)
        int users = 0;
    };

    void start();
    void run();
    bool readEvents();
    void noteEvent(int descriptor, std::uint32_t mask, const std::string& name);
    void noteEverything();
    void tellDue(TimePoint now);
    int nextTimeout(TimePoint now) const;
    void addFolder(const std::filesystem::path& folder);
    void removeRequest(const Request* request);

    mutable std::mutex mutex_;
    int inotify_ = -1;
    int wake_ = -1;
    bool stopping_ = false;
    bool toldLimit_ = false;
    std::map<std::filesystem::path, Folder> folders_;
    // A folder named two ways (through a link) is one kernel watch.
    std::map<int, std::set<std::filesystem::path>> folderOf_;
    std::vector<std::shared_ptr<Request>> requests_;
    std::thread thread_;
};

// Changes told while something holds the files they concern (a hand-over under way, which must
// not have its files thrown away under it): kept until the last hold ends, then given back to be
// looked at.
class HeldChanges {
public:
    void hold() { holds_ += 1; }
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
