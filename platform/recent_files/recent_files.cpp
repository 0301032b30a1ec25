#include "platform/recent_files/recent_files.h"

#include "platform/content_types/content_types.h"
#include "platform/paths/paths.h"

#include <glib.h>
#include <sys/stat.h>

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

}  // namespace

std::filesystem::path listFile() { return paths::dataFolder() / "recently-used.xbel"; }

std::optional<Version> versionOf(const std::filesystem::path& list) {
    struct stat status {};
    if (::stat(list.c_str(), &status) != 0) return std::nullopt;
    return Version{.modifiedNanoseconds = std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec,
                   .inode = std::uint64_t(status.st_ino),
                   .size = std::int64_t(status.st_size)};
}

bool holds(const std::filesystem::path& list, const std::filesystem::path& file) {
    BookmarkFile bookmarks = load(list);
    std::optional<std::string> uri = uriOf(file);
    return bookmarks && uri && g_bookmark_file_has_item(bookmarks.get(), uri->c_str());
}

PutBack putOriginalInPlaceOfCopy(const std::filesystem::path& list, const std::filesystem::path& copy,
                                 const std::filesystem::path& original) {
    BookmarkFile bookmarks = load(list);
    const std::optional<std::string> copyURI = uriOf(copy);
    const std::optional<std::string> originalURI = uriOf(original);
    if (!bookmarks || !copyURI || !originalURI || copyURI == originalURI) return PutBack::notListed;
    GBookmarkFile* file = bookmarks.get();
    if (!g_bookmark_file_has_item(file, copyURI->c_str())) return PutBack::notListed;
    if (g_bookmark_file_has_item(file, originalURI->c_str())) {
        mergeInto(file, *copyURI, copy.string(), originalURI->c_str());
    } else {
        if (!g_bookmark_file_move_item(file, copyURI->c_str(), originalURI->c_str(), nullptr)) {
            return PutBack::notWritten;
        }
        // A fix may have changed the format.
        if (std::optional<std::string> mime = systemContentTypes().mimeType(extensionOf(original))) {
            g_bookmark_file_set_mime_type(file, originalURI->c_str(), mime->c_str());
        }
    }
    if (!g_bookmark_file_to_file(file, list.c_str(), nullptr)) return PutBack::notWritten;
    ::chmod(list.c_str(), 0600);
    return PutBack::putInPlace;
}

}  // namespace vandrel::RecentFiles
