#pragma once

// Opening regular files safely: never following a link where it matters, never
// blocking on a FIFO.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace vandrel {

// Owns one open file descriptor and closes it on every path out.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset();
    // Closes now and reports a failing close (some file systems report a full disk only there).
    std::error_code close();

private:
    int fd_ = -1;
};

// A regular file opened for reading, with what fstat said of it.
struct RegularFile {
    FileDescriptor descriptor;
    struct stat status {};
};

struct RegularFileOptions {
    bool followFinalSymlink = true;
    bool blocking = true;  // reads block once the file is known to be regular
};

// Opens `path` read-only without ever waiting on a FIFO or device: the open is
// non-blocking and fstat must say regular file; only then are reads made
// blocking again (unless options say otherwise). Gives the errno of a failed
// open, EINVAL for anything that is not a regular file.
std::error_code openRegularFile(const std::filesystem::path& path, RegularFile& file, RegularFileOptions options = {});

// Reads from the descriptor's position until `limit` bytes or the end of the
// file, whichever comes first, retrying interrupted reads. Gives the errno of
// a failed read.
std::error_code readUpTo(const FileDescriptor& descriptor, std::size_t limit, std::string& bytes);

}  // namespace vandrel
