#include "results/result_exporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <utility>

#include "core/file_name.h"
#include "platform/files/regular_file.h"
#include "platform/uuid/uuid.h"

namespace vandrel {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code copyBytes(int from, int to) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return lastError();
        }
        if (got == 0) return {};
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(got)) {
            const ssize_t put = ::write(to, buffer.data() + written, static_cast<std::size_t>(got) - written);
            if (put < 0) {
                if (errno == EINTR) continue;
                return lastError();
            }
            written += static_cast<std::size_t>(put);
        }
    }
}

struct CopyOptions {
    mode_t mode = 0666;  // narrowed by the umask, as for any new file of the user
    // Mode, owner and group to give the new file before it is closed.
    const struct stat* like = nullptr;
    bool syncToDisk = false;
};

// Copies into a new file; never overwrites (EEXIST when `destination` is
// taken, a dangling symbolic link included). A failed copy leaves nothing.
std::error_code copyToNewFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                              const CopyOptions& options) {
    RegularFile in;
    if (const std::error_code openError = openRegularFile(source, in)) return openError;

    FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode));
    if (!out.isOpen()) return lastError();

    std::error_code error = copyBytes(in.descriptor.get(), out.get());
    if (!error && options.like) {
        // Owner before mode: a change of owner may clear set-id bits. The owner
        // and group are carried only as far as this user may give them.
        if (::fchown(out.get(), options.like->st_uid, options.like->st_gid) != 0) {
            (void)::fchown(out.get(), static_cast<uid_t>(-1), options.like->st_gid);
        }
        if (::fchmod(out.get(), options.like->st_mode & 07777) != 0) error = lastError();
    }
    if (!error && options.syncToDisk && ::fsync(out.get()) != 0) error = lastError();
    if (auto closeError = out.close(); !error) error = closeError;
    if (error) ::unlink(destination.c_str());
    return error;
}

bool isSingleComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool itemExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

namespace UniqueFileName {

std::string numbered(std::string_view name, std::uint64_t n) {
    const std::string_view stem = deletingPathExtension(name);
    const std::string_view extension = pathExtension(name);
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    std::string result(stem);
    result += ' ';
    result.append(digits.data(), end);
    if (!extension.empty()) {
        result += '.';
        result += extension;
    }
    return result;
}

std::string make(std::string_view name, const std::function<bool(const std::string&)>& isTaken) {
    std::string candidate(name);
    for (std::uint64_t n = 2; isTaken(candidate); ++n) candidate = numbered(name, n);
    return candidate;
}

}  // namespace UniqueFileName

namespace ResultExporter {

bool hasExpired(const std::vector<ReadyFile>& files) {
    for (const ReadyFile& file : files) {
        if (file.isOriginal) continue;
        std::error_code ignored;
        if (!std::filesystem::exists(file.location, ignored)) return true;
    }
    return false;
}

std::variant<std::vector<std::filesystem::path>, std::error_code> exportFiles(const std::vector<ReadyFile>& files,
                                                                              const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> destinations;
    for (const ReadyFile& file : files) {
        if (!isSingleComponent(file.name)) return std::make_error_code(std::errc::invalid_argument);
        for (std::uint64_t n = 1;; ++n) {
            const std::string name = n == 1 ? file.name : UniqueFileName::numbered(file.name, n);
            const std::filesystem::path destination = folder / name;
            if (itemExists(destination)) continue;
            // The name may be taken between the look and the copy; the copy
            // never overwrites, so it then moves on to the next number.
            const std::error_code error = copyToNewFile(file.location, destination, {});
            if (error == std::errc::file_exists) continue;
            if (error) return error;
            destinations.push_back(destination);
            break;
        }
    }
    return destinations;
}

std::error_code replace(const ReadyFile& file, const std::filesystem::path& original) {
    std::error_code ignored;
    const auto resolvedFile = std::filesystem::weakly_canonical(file.location, ignored);
    const auto resolvedOriginal = std::filesystem::weakly_canonical(original, ignored);
    if (!resolvedFile.empty() && resolvedFile == resolvedOriginal) return {};

    struct stat originalInfo {};
    if (::stat(original.c_str(), &originalInfo) != 0) {
        return copyToNewFile(file.location, original, {});
    }

    const std::filesystem::path temporary = original.parent_path() / (".vandrel-" + makeUUID());
    if (auto error = copyToNewFile(file.location, temporary,
                                   {.mode = 0600, .like = &originalInfo, .syncToDisk = true})) {
        ::unlink(temporary.c_str());
        return error;
    }
    if (::rename(temporary.c_str(), original.c_str()) != 0) {
        const std::error_code error = lastError();
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

}  // namespace ResultExporter

}  // namespace vandrel
