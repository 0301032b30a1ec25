#include "platform/recent_files/recent_files.h"

#include "platform/content_types/content_types.h"
#include "platform/paths/paths.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vandrel::RecentFiles {
namespace {

struct BookmarkFileFree {
    void operator()(GBookmarkFile* file) const { g_bookmark_file_free(file); }
};
using BookmarkFile = std::unique_ptr<GBookmarkFile, BookmarkFileFree>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
using OwnedText = std::unique_ptr<char, GFree>;

struct StrvFree {
    void operator()(char** list) const { g_strfreev(list); }
};

struct DateTimeUnref {
    void operator()(GDateTime* time) const { g_date_time_unref(time); }
};
using DateTime = std::unique_ptr<GDateTime, DateTimeUnref>;

BookmarkFile load(const std::filesystem::path& list) {
    BookmarkFile file(g_bookmark_file_new());
    if (!g_bookmark_file_load_from_file(file.get(), list.c_str(), nullptr)) return nullptr;
    return file;
}

Version versionOfStatus(const struct stat& status) {
    return Version{.modifiedNanoseconds = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                   .inode = std::uint64_t(status.st_ino),
                   .size = std::int64_t(status.st_size)};
}

// One writing of the list as it was read, with the version of exactly that file.
struct Reading {
    BookmarkFile bookmarks;
    Version version;
};

std::optional<Reading> read(const std::filesystem::path& list) {
    const int fd = ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat status {};
    std::string text;
    bool readWhole = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (readWhole) {
        text.resize(std::size_t(status.st_size));
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += std::size_t(got);
        }
        readWhole = done == text.size();
    }
    ::close(fd);
    if (!readWhole) return std::nullopt;
    BookmarkFile bookmarks(g_bookmark_file_new());
    if (!g_bookmark_file_load_from_data(bookmarks.get(), text.data(), text.size(), nullptr)) return std::nullopt;
    return Reading{std::move(bookmarks), versionOfStatus(status)};
}

// Our writing of the list, in a new private file beside it.
struct Written {
    std::filesystem::path file;
    std::uint64_t inode = 0;
};

std::optional<Written> writeBeside(const std::filesystem::path& list, GBookmarkFile* bookmarks) {
    gsize length = 0;
    OwnedText data(g_bookmark_file_to_data(bookmarks, &length, nullptr));
    if (!data) return std::nullopt;
    std::string name = (list.parent_path() / ("." + list.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);  // mode 0600, as GTK keeps the list
    if (fd < 0) return std::nullopt;
    bool written = true;
    for (gsize done = 0; written && done < length;) {
        const ssize_t put = ::write(fd, data.get() + done, length - done);
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) done += gsize(put);
    }
    struct stat status {};
    written = written && ::fdatasync(fd) == 0 && ::fstat(fd, &status) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return Written{.file = name, .inode = std::uint64_t(status.st_ino)};
}

enum class Replacement { replaced, writtenMeanwhile, failed };

// Puts our writing in place of the list while the list is still the writing `read`. Another
// program may write the list at any moment, and GTK reads and writes it whole without a lock: our
// writing goes in by an exchange, so that what it displaced is at hand, and a writing that landed
// just before ours goes back in place at once. The list lacks that writing only between the two
// exchanges.
Replacement replaceIfUnchanged(const std::filesystem::path& list, const Written& ours, const Version& read) {
    const char* beside = ours.file.c_str();
    if (RecentFiles::versionOf(list) != read) {
        ::unlink(beside);
        return Replacement::writtenMeanwhile;
    }
    if (::renameat2(AT_FDCWD, beside, AT_FDCWD, list.c_str(), RENAME_EXCHANGE) != 0) {
        // A file system without exchanges: the check just made must do.
        if ((errno == EINVAL || errno == ENOSYS) && ::rename(beside, list.c_str()) == 0) return Replacement::replaced;
        ::unlink(beside);
        return Replacement::failed;
    }
    struct stat displaced {};
    if (::lstat(beside, &displaced) == 0 && versionOfStatus(displaced) == read) {
        ::unlink(beside);
        return Replacement::replaced;
    }
    if (::renameat2(AT_FDCWD, beside, AT_FDCWD, list.c_str(), RENAME_EXCHANGE) == 0 &&
        ::lstat(beside, &displaced) == 0 && std::uint64_t(displaced.st_ino) == ours.inode) {
        ::unlink(beside);
        return Replacement::writtenMeanwhile;
    }
    // Written again in between: the latest writing stands.
    ::rename(beside, list.c_str());
    return Replacement::writtenMeanwhile;
}

std::optional<std::string> uriOf(const std::filesystem::path& path) {
    OwnedText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
    if (!uri) return std::nullopt;
    return std::string(uri.get());
}

// The file's extension without its dot; empty when it has none.
std::string extensionOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    return extension;
}

DateTime later(DateTime a, DateTime b) {
    if (!a) return b;
    if (!b) return a;
    return g_date_time_compare(a.get(), b.get()) >= 0 ? std::move(a) : std::move(b);
}

DateTime ref(GDateTime* time) { return DateTime(time ? g_date_time_ref(time) : nullptr); }

// A program's command as the list stores it: GLib gives it with the file put in for %u or %f.
std::string storedCommand(std::string command, const std::string& uri, const std::string& path) {
    for (const auto& [expanded, code] : {std::pair{uri, "%u"}, std::pair{path, "%f"}}) {
        for (std::size_t at = command.find(expanded); at != std::string::npos; at = command.find(expanded, at + 2)) {
            command.replace(at, expanded.size(), code);
        }
    }
    return command;
}

// The copy's programs, with their counts added to the original's, and its later times.
void mergeInto(GBookmarkFile* file, const std::string& copy, const std::string& copyPath, const char* original) {
    DateTime modified = later(ref(g_bookmark_file_get_modified_date_time(file, copy.c_str(), nullptr)),
                              ref(g_bookmark_file_get_modified_date_time(file, original, nullptr)));
    DateTime visited = later(ref(g_bookmark_file_get_visited_date_time(file, copy.c_str(), nullptr)),
                             ref(g_bookmark_file_get_visited_date_time(file, original, nullptr)));
    gsize count = 0;
    std::unique_ptr<char*, StrvFree> names(g_bookmark_file_get_applications(file, copy.c_str(), &count, nullptr));
    for (gsize i = 0; names && i < count; ++i) {
        const char* name = names.get()[i];
        char* exec = nullptr;
        unsigned copyCount = 0;
        GDateTime* stamp = nullptr;
        if (!g_bookmark_file_get_application_info(file, copy.c_str(), name, &exec, &copyCount, &stamp, nullptr))
            continue;
        const std::string command = storedCommand(OwnedText(exec).get(), copy, copyPath);
        DateTime copyStamp = ref(stamp);
        char* originalExec = nullptr;
        unsigned originalCount = 0;
        GDateTime* originalStamp = nullptr;
        if (g_bookmark_file_get_application_info(file, original, name, &originalExec, &originalCount, &originalStamp,
                                                 nullptr)) {
            g_free(originalExec);
            copyStamp = later(std::move(copyStamp), ref(originalStamp));
        }
        g_bookmark_file_set_application_info(file, original, name, command.c_str(), int(copyCount + originalCount),
                                             copyStamp.get(), nullptr);
    }
    if (modified) g_bookmark_file_set_modified_date_time(file, original, modified.get());
    if (visited) g_bookmark_file_set_visited_date_time(file, original, visited.get());
    g_bookmark_file_remove_item(file, copy.c_str(), nullptr);
}

// Readings of a list that others keep writing before our repair of it waits for their next writing.
constexpr int attempts = 4;

// The original in place of the copy in `file`; a list without the copy is left as it is.
bool putInPlaceOfCopy(GBookmarkFile* file, const std::string& copyURI, const std::filesystem::path& copy,
                      const std::string& originalURI, const std::filesystem::path& original) {
    if (!g_bookmark_file_has_item(file, copyURI.c_str())) return true;
    if (g_bookmark_file_has_item(file, originalURI.c_str())) {
        mergeInto(file, copyURI, copy.string(), originalURI.c_str());
        return true;
    }
    if (!g_bookmark_file_move_item(file, copyURI.c_str(), originalURI.c_str(), nullptr)) return false;
    // A fix may have changed the format.
    if (std::optional<std::string> mime = systemContentTypes().mimeType(extensionOf(original))) {
        g_bookmark_file_set_mime_type(file, originalURI.c_str(), mime->c_str());
    }
    return true;
}

}  // namespace

std::filesystem::path listFile() { return paths::dataFolder() / "recently-used.xbel"; }

std::optional<Version> versionOf(const std::filesystem::path& list) {
    struct stat status {};
    if (::stat(list.c_str(), &status) != 0) return std::nullopt;
    return versionOfStatus(status);
}

bool holds(const std::filesystem::path& list, const std::filesystem::path& file) {
    BookmarkFile bookmarks = load(list);
    std::optional<std::string> uri = uriOf(file);
    return bookmarks && uri && g_bookmark_file_has_item(bookmarks.get(), uri->c_str());
}

PutBack putOriginalInPlaceOfCopy(const std::filesystem::path& list, const std::filesystem::path& copy,
                                 const std::filesystem::path& original) {
    const std::optional<std::string> copyURI = uriOf(copy);
    const std::optional<std::string> originalURI = uriOf(original);
    std::filesystem::path target;
    if (!copyURI || !originalURI || copyURI == originalURI || paths::fileToWrite(list, target)) {
        return PutBack::notListed;
    }
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::optional<Reading> reading = read(target);
        if (!reading || !g_bookmark_file_has_item(reading->bookmarks.get(), copyURI->c_str())) {
            return PutBack::notListed;
        }
        if (!putInPlaceOfCopy(reading->bookmarks.get(), *copyURI, copy, *originalURI, original)) {
            return PutBack::notWritten;
        }
        const std::optional<Written> written = writeBeside(target, reading->bookmarks.get());
        if (!written) return PutBack::notWritten;
        switch (replaceIfUnchanged(target, *written, reading->version)) {
            case Replacement::replaced: return PutBack::putInPlace;
            case Replacement::failed: return PutBack::notWritten;
            case Replacement::writtenMeanwhile: break;
        }
    }
    return PutBack::keptBeingWritten;
}

}  // namespace vandrel::RecentFiles
