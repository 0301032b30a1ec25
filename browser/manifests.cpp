/*
 * Renders one expected manifest in memory and makes each browser's copy equal to it byte for byte.
 * The same comparison serves two callers: installAll uses it to decide whether to write, and link
 * uses it to report whether a repair is needed. Nothing is remembered between calls, so each one
 * looks at the file system afresh. Removal works from the path alone and needs neither the helper
 * nor the extension ids.
 */
#include "browser/manifests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "platform/files/atomic_write.h"
#include "platform/files/regular_file.h"

namespace vandrel {
namespace {

using nlohmann::json;

// Reads at most `limit` bytes: enough to tell whether a file equals `limit - 1`
// expected bytes without reading a huge file whole.
std::optional<std::string> readPrefix(const std::filesystem::path& path, std::size_t limit) {
    RegularFile file;
    std::string bytes;
    // Both calls yield a value that tests true on failure, so a missing, unreadable or non-regular
    // file ends here as nothing.
    if (openRegularFile(path, file) || readUpTo(file.descriptor, limit, bytes)) return std::nullopt;
    return bytes;
}

bool matchesFile(const std::filesystem::path& path, const std::string& expected) {
    // The extra byte exposes a longer file: with 300 bytes expected, up to 301 are read, and 301
    // bytes cannot equal 300 even when the first 300 agree. An unreadable file counts as
    // different.
    std::optional<std::string> existing = readPrefix(path, expected.size() + 1);
    return existing && *existing == expected;
}

bool ensureHostsFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0755) == 0) return true;
    // EEXIST says only that the name is taken. The stat below follows symbolic links, so a link to
    // a folder is accepted and a plain file is not.
    if (errno != EEXIST) return false;
    struct stat status {};
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

namespace ExtensionIDs {
const std::vector<std::string>& allowed() {
    // The id of the project's own extension key (the public half is the "key" of
    // tests/helper/extension/manifest.json).
    static const std::vector<std::string> ids = {"iepielnekcbidagkjjaonmlgcmefikcc"};
    return ids;
}
}  // namespace ExtensionIDs

bool BrowserConnections::hasBrowser(BrowserKind kind) const {
    std::error_code error;
    // With the error_code overload a folder that cannot be examined counts as absent instead of
    // throwing.
    return std::filesystem::is_directory(configFolder / dataFolder(kind), error);
}

std::filesystem::path BrowserConnections::manifestPath(BrowserKind kind) const {
    return configFolder / hostsFolder(kind) / manifestFileName;
}

std::optional<std::string> BrowserConnections::manifestData() const {
    std::error_code error;
    if (!helperPath.is_absolute() || !std::filesystem::exists(helperPath, error)) return std::nullopt;
    json origins = json::array();
    for (const std::string& id : extensionIDs) origins.push_back("chrome-extension://" + id + "/");
    json manifest = {
        {"allowed_origins", std::move(origins)}, {"description", "Vandrel"}, {"name", hostName},
        {"path", helperPath.string()},           {"type", "stdio"},
    };
    // Keys come out sorted and slashes unescaped; identical inputs give identical bytes.
    return manifest.dump(2, ' ', false, json::error_handler_t::replace);
}

std::map<BrowserKind, BrowserConnections::Result> BrowserConnections::installAll() const {
    std::map<BrowserKind, Result> results;
    // Built once before the loop, so every browser is compared with the same bytes. When it is
    // absent, only browsers that are present report failed.
    std::optional<std::string> data = manifestData();
    for (BrowserKind kind : allCases<BrowserKind>()) {
        if (!hasBrowser(kind)) {
            results[kind] = Result::browserNotFound;
        } else if (!data) {
            results[kind] = Result::failed;
        } else if (matchesFile(manifestPath(kind), *data)) {
            // Tested before the folder step, so a manifest that is already right causes no write.
            results[kind] = Result::unchanged;
        } else if (!ensureHostsFolder(configFolder / hostsFolder(kind))) {
            results[kind] = Result::failed;
        } else {
            // Written whole or not at all, so a browser never reads half a manifest.
            results[kind] = files::writeAtomically(manifestPath(kind), *data, 0644) ? Result::failed : Result::written;
        }
    }
    return results;
}

BrowserConnections::Link BrowserConnections::link(BrowserKind kind) const {
    if (!hasBrowser(kind)) return Link::browserNotFound;
    std::optional<std::string> data = manifestData();
    // A missing helper also lands here; installAll then reports failed until the helper exists
    // again.
    if (!data || !matchesFile(manifestPath(kind), *data)) return Link::needsRepair;
    return Link::current;
}

void BrowserConnections::removeAll() const {
    for (BrowserKind kind : allCases<BrowserKind>()) {
        std::filesystem::path path = manifestPath(kind);
        struct stat status {};
        // lstat looks at the entry itself, so a symbolic link is removed and its target kept; a
        // folder of this name is left alone.
        if (::lstat(path.c_str(), &status) == 0 && (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))) {
            ::unlink(path.c_str());
        }
    }
}

}  // namespace vandrel
