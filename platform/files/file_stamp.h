#pragma once

// Telling one version of a file from another: what a file was when it was checked, to compare
// with what it is when it is copied or sent.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace vandrel {

// One version of a file: which file it is (device and inode), its size and its modification time
// to the nanosecond. A program that writes the file, truncates it or puts another file in its
// place changes the stamp; a change of metadata alone (access time, mode, owner, which move only
// the change time) does not, since the bytes stay what they were.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of what stat or fstat said of a file.
FileStamp stampOf(const struct stat& status);

// The stamp of the file `path` leads to now, links followed; none when it cannot be looked at.
std::optional<FileStamp> currentStamp(const std::filesystem::path& path);

// The version a file's facts were read from, as it is now: the stamp of the regular file `path`
// leads to; none when nothing is there, or something that is not a regular file (a FIFO, a device,
// a folder), which has no version.
std::optional<FileStamp> regularFileStamp(const std::filesystem::path& path);

}  // namespace vandrel

template <>
struct std::hash<vandrel::FileStamp> {
    std::size_t operator()(const vandrel::FileStamp& stamp) const noexcept {
        std::size_t seed = 0;
        for (const std::uint64_t value : {stamp.device, stamp.inode, static_cast<std::uint64_t>(stamp.size),
                                          static_cast<std::uint64_t>(stamp.modifiedSeconds),
                                          static_cast<std::uint64_t>(stamp.modifiedNanoseconds)}) {
            seed ^= std::hash<std::uint64_t>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};
