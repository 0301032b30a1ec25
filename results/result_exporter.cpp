#include "results/result_exporter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <variant>
#include <utility>

#include "core/file_name.h"
#include "engines/name_length.h"
#include "engines/output_folder.h"
#include "platform/files/file_stamp.h"
#include "platform/log/log.h"
#include "platform/files/regular_file.h"
#include "platform/uuid/uuid.h"

namespace vandrel {
namespace {

const log::Logger logger("export");

std::error_code lastError() { return {errno, std::generic_category()}; }

class SourceErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "vandrel.export.source"; }
    std::string message(int value) const override {
        return "the file to save can't be read: " + std::generic_category().message(value);
    }
    // Still the errno it is: it compares equal to std::errc's conditions.
    std::error_condition default_error_condition(int value) const noexcept override {
        return {value, std::generic_category()};
    }
};

std::error_code sourceError(int value) { return {value, ResultExporter::sourceErrors()}; }

// Reading fails with a source error, writing with the destination's own; a stop ends it with
// operation_canceled.
std::error_code copyBytes(int from, int to, off_t& copied, const std::stop_token& stop) {
    std::array<char, 1 << 16> buffer{};
    for (;;) {
        if (stop.stop_requested()) return std::make_error_code(std::errc::operation_canceled);
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return sourceError(errno);
        }
        if (got == 0) return {};
        copied += got;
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

enum class ExportError { originalRefused = 1, sourceChanged };

class ExportErrors final : public std::error_category {
public:
    const char* name() const noexcept override { return "vandrel.export"; }
    std::string message(int value) const override {
        if (value == static_cast<int>(ExportError::sourceChanged)) return "the file changed while it was copied";
        return "the destination is one of the originals";
    }
};

std::error_code exportError(ExportError error) {
    static const ExportErrors category;
    return {static_cast<int>(error), category};
}

// Whether the bytes copied are the version of the file the copy must give: the
// size and modification time are still that version's after the last read, the
// file is still the same one, and as many bytes were read as it holds. Another
// program writing the file in place (truncating, appending, rewriting) moves its
// size or its modification time; a change of its metadata alone (access time,
// mode, owner) moves only its change time, and the bytes are still that version.
bool copiedWhole(const FileStamp& version, off_t copied, int source) {
    struct stat after {};
    if (::fstat(source, &after) != 0) return false;
    return copied == version.size && stampOf(after) == version;
}

struct CopyOptions {
    mode_t mode = 0666;  // narrowed by the umask, as for any new file of the user
    // Mode, owner and group to give the new file before it is closed.
    const struct stat* like = nullptr;
    std::stop_token stop{};
};

// Copies into a new file that is flushed to disk; never overwrites (EEXIST when
// `destination` is taken, a dangling symbolic link included). The copy must be
// the version of the source that was checked, for an original that was, else
// the source as it was when the copy began: one that is not fails with
// sourceChanged, before anything is made where the file opened is not that
// version already. A failed copy leaves nothing. The new file stays open and
// locked in `held` until the caller has named it: a start clearing interrupted
// saves leaves a locked temporary alone.
std::error_code copyToNewFile(const ReadyFile& source, const std::filesystem::path& destination,
                              const CopyOptions& options, FileDescriptor& held) {
    RegularFile in;
    if (const std::error_code openError = openRegularFile(source.location, in)) return sourceError(openError.value());
    const FileStamp version = source.checked.value_or(stampOf(in.status));
    if (stampOf(in.status) != version) return exportError(ExportError::sourceChanged);

    FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, options.mode));
    if (!out.isOpen()) return lastError();
    // A descriptor of its own holds the lock, so that the copy's close is still checked.
    FileDescriptor lock(::open(destination.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.isOpen()) (void)::flock(lock.get(), LOCK_EX | LOCK_NB);

    off_t copied = 0;
    std::error_code error = copyBytes(in.descriptor.get(), out.get(), copied, options.stop);
    if (!error && !copiedWhole(version, copied, in.descriptor.get())) {
        error = exportError(ExportError::sourceChanged);
    }
    if (!error && options.like) {
        // Owner before mode: a change of owner may clear set-id bits. The owner
        // and group are carried only as far as this user may give them.
        if (::fchown(out.get(), options.like->st_uid, options.like->st_gid) != 0) {
            (void)::fchown(out.get(), static_cast<uid_t>(-1), options.like->st_gid);
        }
        if (::fchmod(out.get(), options.like->st_mode & 07777) != 0) error = lastError();
    }
    if (!error && ::fsync(out.get()) != 0) error = lastError();
    if (auto closeError = out.close(); !error) error = closeError;
    if (error) {
        ::unlink(destination.c_str());
        return error;
    }
    held = std::move(lock);
    return {};
}

constexpr std::string_view temporaryPrefix = ".vandrel-";
constexpr std::string_view temporarySuffix = ".tmp";

// A hidden name beside `destination` that no result takes.
std::filesystem::path temporaryBeside(const std::filesystem::path& destination) {
    return destination.parent_path() / (std::string(temporaryPrefix) + makeUUID() + std::string(temporarySuffix));
}

bool isTemporaryName(std::string_view name) {
    if (!name.starts_with(temporaryPrefix) || !name.ends_with(temporarySuffix)) return false;
    name.remove_prefix(temporaryPrefix.size());
    name.remove_suffix(temporarySuffix.size());
    return isUUIDText(name);
}

// Makes a renamed file's new name last through a power cut.
void syncFolder(const std::filesystem::path& folder) {
    FileDescriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.isOpen()) (void)::fsync(descriptor.get());
}

// Gives the temporary file the name without replacing what is there (EEXIST).
// Where the file system cannot rename so, a hard link does the same.
std::error_code nameWithoutReplacing(const std::filesystem::path& temporary, const std::filesystem::path& name) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS) return lastError();
    if (::link(temporary.c_str(), name.c_str()) != 0) return lastError();
    ::unlink(temporary.c_str());
    return {};
}

bool isSingleComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool itemExists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file a path leads to, links followed.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

}  // namespace

namespace UniqueFileName {

std::string numbered(std::string_view name, std::uint64_t n) {
    std::string_view stem = deletingPathExtension(name);
    std::string_view extension = pathExtension(name);
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    std::string number = " ";
    number.append(digits.data(), end);
    std::size_t tail = number.size() + (extension.empty() ? 0 : extension.size() + 1);
    if (tail >= maxFileNameBytes) {
        // An extension too long to keep beside any stem: the number takes its place.
        stem = name;
        extension = {};
        tail = number.size();
    }
    std::string result = cutToWholeCharacters(stem, maxFileNameBytes - tail);
    result += number;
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

std::vector<std::filesystem::path> changedOriginals(const std::vector<ReadyFile>& files) {
    std::vector<std::filesystem::path> changed;
    for (const ReadyFile& file : files) {
        if (!file.isOriginal || !file.checked) continue;
        if (currentStamp(file.location) != file.checked) changed.push_back(file.location);
    }
    return changed;
}

std::error_code originalRefused() { return exportError(ExportError::originalRefused); }

std::error_code sourceChanged() { return exportError(ExportError::sourceChanged); }

const std::error_category& sourceErrors() {
    static const SourceErrors category;
    return category;
}

std::vector<ExportFailure> unreadableOriginals(const std::vector<ReadyFile>& files) {
    std::vector<ExportFailure> unreadable;
    for (const ReadyFile& file : files) {
        if (!file.isOriginal) continue;
        RegularFile opened;
        if (const std::error_code error = openRegularFile(file.location, opened)) {
            unreadable.push_back({file.name, sourceError(error.value())});
        }
    }
    return unreadable;
}

namespace {

// Saves one file into the folder under its name or the first free numbered one. The new name lasts
// through a power cut once the folder is flushed.
std::variant<std::filesystem::path, std::error_code> exportFile(const ReadyFile& file,
                                                                const std::filesystem::path& folder,
                                                                const std::stop_token& stop) {
    if (!isSingleComponent(file.name)) return std::make_error_code(std::errc::invalid_argument);
    const std::filesystem::path temporary = temporaryBeside(folder / file.name);
    FileDescriptor held;
    if (const std::error_code error = copyToNewFile(file, temporary, {.stop = stop}, held)) return error;
    for (std::uint64_t n = 1;; ++n) {
        const std::string name = n == 1 ? file.name : UniqueFileName::numbered(file.name, n);
        const std::filesystem::path destination = folder / name;
        if (itemExists(destination)) continue;
        // The name may be taken between the look and the naming, which then
        // moves on to the next number.
        const std::error_code error = nameWithoutReplacing(temporary, destination);
        if (error == std::errc::file_exists) continue;
        if (error) {
            ::unlink(temporary.c_str());
            return error;
        }
        return destination;
    }
}

std::chrono::system_clock::time_point changedAt(const struct stat& status) {
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
}

enum class Holder { none, aSave, unknown };

// Whether a save still holds the temporary: its lock is taken. Where the file
// system cannot lock (or the file cannot be opened), nobody can tell.
Holder holderOf(int folder, const std::string& name) {
    const FileDescriptor opened(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!opened.isOpen()) return Holder::unknown;
    if (::flock(opened.get(), LOCK_EX | LOCK_NB) == 0) return Holder::none;
    return errno == EWOULDBLOCK ? Holder::aSave : Holder::unknown;
}

bool isLeftOver(int folder, const std::string& name, const struct stat& status,
                std::chrono::system_clock::time_point now) {
    const auto unchangedFor = now - changedAt(status);
    if (unchangedFor < settlingTime) return false;
    switch (holderOf(folder, name)) {
        case Holder::none: return true;
        case Holder::aSave: return false;
        case Holder::unknown: return unchangedFor >= staleTemporaryAge;
    }
    return false;
}

}  // namespace

int removeStaleTemporaries(const std::filesystem::path& folder, std::chrono::system_clock::time_point now) {
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen()) return 0;
    int removed = 0;
    for (const std::string& name : entryNamesAt(opened.get())) {
        struct stat status {};
        if (!isTemporaryName(name) || ::fstatat(opened.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
        if (!isLeftOver(opened.get(), name, status, now)) continue;
        if (::unlinkat(opened.get(), name.c_str(), 0) == 0) ++removed;
    }
    if (removed > 0) logger.notice("removed " + std::to_string(removed) + " temporaries left by interrupted saves");
    return removed;
}

ExportOutcome exportFiles(const std::vector<ReadyFile>& files, const std::filesystem::path& folder,
                          std::stop_token stop) {
    removeStaleTemporaries(folder);
    ExportOutcome outcome;
    for (const ReadyFile& file : files) {
        if (stop.stop_requested()) {
            outcome.stopped = true;
            break;
        }
        auto saved = exportFile(file, folder, stop);
        if (auto* destination = std::get_if<std::filesystem::path>(&saved)) {
            outcome.saved.push_back(std::move(*destination));
        } else if (std::get<std::error_code>(saved) == std::errc::operation_canceled) {
            outcome.stopped = true;
            break;
        } else {
            outcome.failures.push_back({file.name, std::get<std::error_code>(saved)});
        }
    }
    // Every name given at once: one flush of the folder rather than one a file, which for
    // thousands of files was most of the save's time.
    if (!outcome.saved.empty()) syncFolder(folder);
    if (outcome.stopped) {
        const std::size_t left = files.size() - outcome.saved.size() - outcome.failures.size();
        logger.notice("save stopped: " + std::to_string(outcome.saved.size()) + " of " + std::to_string(files.size()) +
                      " files saved, " + std::to_string(left) + " left unsaved");
    }
    return outcome;
}

std::error_code replace(const ReadyFile& file, const std::filesystem::path& destination,
                        const std::vector<std::filesystem::path>& originals) {
    const std::optional<FileIdentity> target = identityOf(destination);
    if (target && target == identityOf(file.location)) return {};
    if (target) {
        for (const std::filesystem::path& original : originals) {
            if (identityOf(original) == target) return originalRefused();
        }
    }

    removeStaleTemporaries(destination.parent_path());
    struct stat existing {};
    const bool replacing = ::stat(destination.c_str(), &existing) == 0;
    const std::filesystem::path temporary = temporaryBeside(destination);
    const CopyOptions options = replacing ? CopyOptions{.mode = 0600, .like = &existing} : CopyOptions{};
    FileDescriptor held;
    if (auto error = copyToNewFile(file, temporary, options, held)) return error;
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const std::error_code error = lastError();
        ::unlink(temporary.c_str());
        return error;
    }
    syncFolder(destination.parent_path());
    return {};
}

}  // namespace ResultExporter

}  // namespace vandrel
