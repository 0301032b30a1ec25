/*
 * Opens a path, checks through the descriptor what was really opened, and reads from it into a
 * string. FileDescriptor owns the number throughout, so an early return closes it, and the
 * caller's RegularFile is changed only once the checks have passed.
 */
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vandrel {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    // Without this check, moving an object onto itself would close its file and leave it empty.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

void FileDescriptor::reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::error_code FileDescriptor::close() {
    // Given up before closing, so the destructor never closes the same number again, even after a
    // failure.
    const int fd = release();
    if (fd >= 0 && ::close(fd) != 0) return lastError();
    return {};
}

std::error_code openRegularFile(const std::filesystem::path& path, RegularFile& file, RegularFileOptions options) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!options.followFinalSymlink) flags |= O_NOFOLLOW;
    FileDescriptor descriptor(::open(path.c_str(), flags));
    if (!descriptor.isOpen()) return lastError();

    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0) return lastError();
    if (!S_ISREG(status.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    if (options.blocking) {
        const int current = ::fcntl(descriptor.get(), F_GETFL);
        if (current < 0 || ::fcntl(descriptor.get(), F_SETFL, current & ~O_NONBLOCK) != 0) return lastError();
    }
    file.descriptor = std::move(descriptor);
    file.status = status;
    return {};
}

std::error_code readUpTo(const FileDescriptor& descriptor, std::size_t limit, std::string& bytes) {
    bytes.assign(limit, '\0');
    std::size_t filled = 0;
    while (filled < limit) {
        const ssize_t got = ::read(descriptor.get(), bytes.data() + filled, limit - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            bytes.clear();
            return lastError();
        }
    }
    // With a limit of 100 and a file of 30 bytes, the reads give 30 and then 0, and the 70 unused
    // zeros are cut off here.
    bytes.resize(filled);
    return {};
}

}  // namespace vandrel
