/*
 * Fills a temporary file completely, then swaps it into place under the target's name. Content,
 * mode, flush and close must all succeed before the rename, so a failure up to then leaves the
 * target untouched and only the temporary to remove. After the rename no error is reported, as the
 * new content is already in place.
 */
#include "platform/files/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files/regular_file.h"

namespace vandrel::files {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code writeFully(int fd, std::string_view bytes) {
    std::size_t done = 0;
    // A write may take only part: of 10 bytes with 4 taken, the next call offers the other 6. An
    // interrupted call is tried again, and empty input succeeds without a call.
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno != EINTR) {
            return lastError();
        }
    }
    return {};
}

std::error_code fillTemporary(FileDescriptor& descriptor, std::string_view bytes, mode_t mode) {
    if (std::error_code error = writeFully(descriptor.get(), bytes)) return error;
    if (::fchmod(descriptor.get(), mode) != 0) return lastError();
    if (::fsync(descriptor.get()) != 0) return lastError();
    // Closing is checked too, since some file systems report a failed write only then.
    return descriptor.close();
}

// Makes the rename itself survive a power cut; a folder that cannot be synced
// (some file systems refuse) still holds a complete file.
void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.isOpen()) ::fsync(descriptor.get());
}

}  // namespace

std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    if (!path.has_filename()) return std::make_error_code(std::errc::invalid_argument);
    // Appended rather than concatenated: GCC 12 warns falsely on `"." + name + ...` at -O3.
    std::string hiddenName = ".";
    hiddenName += path.filename().string();
    hiddenName += ".XXXXXX";
    std::string temporary = (path.parent_path() / hiddenName).string();
    // The X's are replaced in place, so `temporary` holds the real name for the rename and the
    // unlink below.
    FileDescriptor descriptor(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!descriptor.isOpen()) return lastError();

    std::error_code error = fillTemporary(descriptor, bytes, mode);
    if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = lastError();
    if (error) {
        descriptor.reset();
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(path.parent_path());
    return {};
}

}  // namespace vandrel::files
