#include "platform/recent_files/recent_files.h"

#include "platform/content_types/content_types.h"
#include "platform/paths/paths.h"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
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

enum class Replacement {
    replaced,
    writtenMeanwhile,
    exchangeRefused,
    failed,
};

// What one replacement came to, and another program's writing that landed on top of ours and was
// taken out again with it, to be carried into the next writing.
struct Replacing {
    Replacement outcome = Replacement::failed;
    std::optional<Reading> writtenOnOurs;
};

bool exchange(const std::filesystem::path& a, const std::filesystem::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

void call(const std::function<void()>& step) {
    if (step) step();
}

// Puts our writing in place of the list while the list is still the writing `seen`. Another
// program may write the list at any moment, and GTK reads and writes it whole without a lock: our
// writing goes in by an exchange, so that what it displaced is at hand, and a writing that landed
// just before ours goes back in place at once. Between the two exchanges the list is ours; a
// program that read it then and wrote before the second exchange has its writing taken out with
// ours, and that writing is given back for the next attempt to carry over. Where the file system
// cannot exchange (network and FUSE homes), nothing can tell a writing that lands between a check
// and a rename: the list is left as it is.
Replacing replaceIfUnchanged(const std::filesystem::path& list, const Written& ours, const Version& seen,
                             const Interleaving& interleaving) {
    const std::filesystem::path& beside = ours.file;
    if (RecentFiles::versionOf(list) != seen) {
        ::unlink(beside.c_str());
        return {Replacement::writtenMeanwhile, std::nullopt};
    }
    call(interleaving.beforeExchange);
    if (!exchange(beside, list)) {
        const bool refused = errno == EINVAL || errno == ENOSYS;
        ::unlink(beside.c_str());
        return {refused ? Replacement::exchangeRefused : Replacement::failed, std::nullopt};
    }
    struct stat displaced {};
    if (::lstat(beside.c_str(), &displaced) == 0 && versionOfStatus(displaced) == seen) {
        ::unlink(beside.c_str());
        return {Replacement::replaced, std::nullopt};
    }
    call(interleaving.betweenExchanges);
    if (!exchange(beside, list)) {
        // The displaced writing can't go back by an exchange: it is the latest but ours, and stands.
        ::rename(beside.c_str(), list.c_str());
        return {Replacement::writtenMeanwhile, std::nullopt};
    }
    Replacing replacing{Replacement::writtenMeanwhile, std::nullopt};
    if (::lstat(beside.c_str(), &displaced) == 0 && std::uint64_t(displaced.st_ino) != ours.inode) {
        replacing.writtenOnOurs = read(beside);
    }
    ::unlink(beside.c_str());
    return replacing;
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
        if (expanded.empty()) continue;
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

// The local path of a file: URI, empty for any other.
std::string pathOf(const char* uri) {
    OwnedText path(g_filename_from_uri(uri, nullptr, nullptr));
    return path ? std::string(path.get()) : std::string();
}

// Puts the entry `uri` of `from` in `to`, in place of what `to` holds under that URI: everything
// GLib keeps of an entry, its times set last since every other change touches them.
void copyEntry(GBookmarkFile* from, GBookmarkFile* to, const char* uri) {
    g_bookmark_file_remove_item(to, uri, nullptr);
    // Setting its first time makes the entry; one the list gave no time is not told from the epoch.
    GDateTime* added = g_bookmark_file_get_added_date_time(from, uri, nullptr);
    const DateTime epoch(g_date_time_new_from_unix_utc(0));
    g_bookmark_file_set_added_date_time(to, uri, added ? added : epoch.get());
    if (OwnedText mime{g_bookmark_file_get_mime_type(from, uri, nullptr)}) {
        g_bookmark_file_set_mime_type(to, uri, mime.get());
    }
    if (OwnedText title{g_bookmark_file_get_title(from, uri, nullptr)}) {
        g_bookmark_file_set_title(to, uri, title.get());
    }
    if (OwnedText description{g_bookmark_file_get_description(from, uri, nullptr)}) {
        g_bookmark_file_set_description(to, uri, description.get());
    }
    char* iconHref = nullptr;
    char* iconMime = nullptr;
    if (g_bookmark_file_get_icon(from, uri, &iconHref, &iconMime, nullptr)) {
        g_bookmark_file_set_icon(to, uri, iconHref, iconMime);
    }
    g_free(iconHref);
    g_free(iconMime);
    if (g_bookmark_file_get_is_private(from, uri, nullptr)) g_bookmark_file_set_is_private(to, uri, TRUE);
    gsize count = 0;
    if (std::unique_ptr<char*, StrvFree> groups{g_bookmark_file_get_groups(from, uri, &count, nullptr)}) {
        g_bookmark_file_set_groups(to, uri, const_cast<const char**>(groups.get()), count);
    }
    const std::string path = pathOf(uri);
    std::unique_ptr<char*, StrvFree> names(g_bookmark_file_get_applications(from, uri, &count, nullptr));
    for (gsize i = 0; names && i < count; ++i) {
        char* exec = nullptr;
        unsigned launches = 0;
        GDateTime* stamp = nullptr;
        if (!g_bookmark_file_get_application_info(from, uri, names.get()[i], &exec, &launches, &stamp, nullptr)) {
            continue;
        }
        const std::string command = storedCommand(OwnedText(exec).get(), uri, path);
        g_bookmark_file_set_application_info(to, uri, names.get()[i], command.c_str(), int(launches), stamp, nullptr);
    }
    if (GDateTime* modified = g_bookmark_file_get_modified_date_time(from, uri, nullptr)) {
        g_bookmark_file_set_modified_date_time(to, uri, modified);
    }
    if (GDateTime* visited = g_bookmark_file_get_visited_date_time(from, uri, nullptr)) {
        g_bookmark_file_set_visited_date_time(to, uri, visited);
    }
}

// The entry as one text, to tell whether two writings hold it alike.
std::string entryText(GBookmarkFile* file, const char* uri) {
    if (!g_bookmark_file_has_item(file, uri)) return {};
    BookmarkFile alone(g_bookmark_file_new());
    copyEntry(file, alone.get(), uri);
    gsize length = 0;
    OwnedText text(g_bookmark_file_to_data(alone.get(), &length, nullptr));
    return text ? std::string(text.get(), length) : std::string();
}

// Into `carried`, the entries another program's writing `theirs` added or changed on top of `ours`.
// What it removed from ours is not told apart from what it never read, and is not carried.
void carryOver(GBookmarkFile* theirs, GBookmarkFile* ours, GBookmarkFile* carried) {
    gsize count = 0;
    std::unique_ptr<char*, StrvFree> uris(g_bookmark_file_get_uris(theirs, &count));
    for (gsize i = 0; uris && i < count; ++i) {
        const char* uri = uris.get()[i];
        if (entryText(theirs, uri) != entryText(ours, uri)) copyEntry(theirs, carried, uri);
    }
}

// The carried entries in `file`.
void putCarried(GBookmarkFile* carried, GBookmarkFile* file) {
    gsize count = 0;
    std::unique_ptr<char*, StrvFree> uris(g_bookmark_file_get_uris(carried, &count));
    for (gsize i = 0; uris && i < count; ++i) copyEntry(carried, file, uris.get()[i]);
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
                                 const std::filesystem::path& original, const Interleaving& interleaving) {
    const std::optional<std::string> copyURI = uriOf(copy);
    const std::optional<std::string> originalURI = uriOf(original);
    std::filesystem::path target;
    if (!copyURI || !originalURI || copyURI == originalURI || paths::fileToWrite(list, target)) {
        return PutBack::notListed;
    }
    // Entries of others' writings that were taken out with ours, for the next writing to hold.
    BookmarkFile carried(g_bookmark_file_new());
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const std::optional<Reading> reading = read(target);
        const bool carrying = g_bookmark_file_get_size(carried.get()) > 0;
        if (!reading || (!carrying && !g_bookmark_file_has_item(reading->bookmarks.get(), copyURI->c_str()))) {
            return PutBack::notListed;
        }
        putCarried(carried.get(), reading->bookmarks.get());
        if (!putInPlaceOfCopy(reading->bookmarks.get(), *copyURI, copy, *originalURI, original)) {
            return PutBack::notWritten;
        }
        const std::optional<Written> written = writeBeside(target, reading->bookmarks.get());
        if (!written) return PutBack::notWritten;
        Replacing replacing = replaceIfUnchanged(target, *written, reading->version, interleaving);
        switch (replacing.outcome) {
            case Replacement::replaced: return PutBack::putInPlace;
            case Replacement::exchangeRefused: return PutBack::exchangeRefused;
            case Replacement::failed: return PutBack::notWritten;
            case Replacement::writtenMeanwhile: break;
        }
        if (replacing.writtenOnOurs) {
            carryOver(replacing.writtenOnOurs->bookmarks.get(), reading->bookmarks.get(), carried.get());
        }
    }
    return PutBack::keptBeingWritten;
}

}  // namespace vandrel::RecentFiles
