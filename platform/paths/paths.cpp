/*
 * Works out the user's base folders from the environment and prepares places to write. The folder
 * getters build paths and create nothing; ensurePrivateFolder makes a folder and passes it, new or
 * old, through checkOwnedDirectory, while fileToWrite settles which file a write should replace.
 * Both follow a symbolic link in the last path component only when the effective user owns it, and
 * both report failures through error codes.
 */
#include "platform/paths/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/log/log.h"

namespace vandrel::paths {
namespace {

// An empty path tells the caller to use its fallback. Looking at the first character also covers
// an empty value, where it is the terminator.
std::filesystem::path absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return std::filesystem::path(value);
}

std::filesystem::path xdgFolder(const char* variable, const char* fallbackUnderHome) {
    auto fromEnv = absoluteEnv(variable);
    if (!fromEnv.empty()) return fromEnv;
    return homeFolder() / fallbackUnderHome;
}

const log::Logger logger("paths");

// Call it straight after the failed system call, before anything else can change errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

// A link the person made (one of their own) is followed, as dotfile managers and
// a folder moved to another disk make them; a link of someone else's is not.
// What it reaches must be a folder of this user's, and it is made private again
// when its mode lets others in.
std::error_code checkOwnedDirectory(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat describes the link itself, so its owner is known before stat follows it. That stat
    // overwrites info, and the checks further down then judge the folder reached.
    if (::lstat(folder.c_str(), &info) != 0) return lastError();
    if (S_ISLNK(info.st_mode)) {
        if (info.st_uid != ::geteuid()) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        if (::stat(folder.c_str(), &info) != 0) return lastError();
    }
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    if (info.st_uid != ::geteuid()) return std::make_error_code(std::errc::permission_denied);
    // The mode must be exactly 0700, so a stricter one such as 0500 is reset as well as 0755.
    if ((info.st_mode & 0777) != 0700) {
        if (::chmod(folder.c_str(), 0700) != 0) return lastError();
        logger.notice("folder made private again (its mode was " + modeText(info.st_mode & 0777) +
                      "): " + log::untrusted(folder.string(), 200));
    }
    return {};
}

}  // namespace

std::string modeText(mode_t mode) {
    // Each digit is three bits, so 0755 gives 7, 5 and 5; the file type and set-id bits are masked
    // away.
    return std::to_string((mode >> 6) & 7) + std::to_string((mode >> 3) & 7) + std::to_string(mode & 7);
}

std::filesystem::path homeFolder() {
    auto fromEnv = absoluteEnv("HOME");
    if (!fromEnv.empty()) return fromEnv;
    // getpwuid returns storage that a later call may overwrite, so the path is copied out at once.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return std::filesystem::path(entry->pw_dir);
    }
    return std::filesystem::path("/");
}

std::filesystem::path dataFolder() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path cacheFolder() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path configFolder() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path appDataFolder() { return dataFolder() / "Vandrel"; }
std::filesystem::path readyResultsFolder() { return cacheFolder() / "Vandrel" / "Ready"; }

std::error_code ensurePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return std::make_error_code(std::errc::invalid_argument);
    // A folder just made is checked too: the umask can take bits from 0700, and the check puts
    // them back.
    if (::mkdir(folder.c_str(), 0700) == 0) return checkOwnedDirectory(folder);
    if (errno == ENOENT) {
        auto parent = folder.parent_path();
        if (parent == folder) return {ENOENT, std::generic_category()};
        std::error_code parentError;
        // Missing parents get the default mode less the umask; just the last folder is made
        // private.
        std::filesystem::create_directories(parent, parentError);
        if (parentError) return parentError;
        // EEXIST here means the folder appeared since the first mkdir, so it is checked like an
        // existing one.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    } else if (errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    return checkOwnedDirectory(folder);
}

std::error_code fileToWrite(const std::filesystem::path& file, std::filesystem::path& target) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        if (errno != ENOENT) return lastError();
        // A missing file is no failure, as the caller is about to create it.
        target = file;
        return {};
    }
    if (!S_ISLNK(info.st_mode)) {
        target = file;
        return {};
    }
    if (info.st_uid != ::geteuid()) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (::stat(file.c_str(), &info) != 0) return lastError();
    if (!S_ISREG(info.st_mode)) return std::make_error_code(std::errc::invalid_argument);
    if (info.st_uid != ::geteuid()) return std::make_error_code(std::errc::permission_denied);
    std::error_code error;
    // canonical resolves the whole chain of links, so replacing the target leaves each link in
    // place.
    target = std::filesystem::canonical(file, error);
    return error;
}

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::canonical("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace vandrel::paths
