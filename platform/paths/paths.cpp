#include "platform/paths/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vandrel::paths {
namespace {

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

std::error_code checkOwnedDirectory(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return {errno, std::generic_category()};
    if (S_ISLNK(info.st_mode)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
    if (info.st_uid != ::geteuid()) return std::make_error_code(std::errc::permission_denied);
    return {};
}

}  // namespace

std::filesystem::path homeFolder() {
    auto fromEnv = absoluteEnv("HOME");
    if (!fromEnv.empty()) return fromEnv;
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
    if (::mkdir(folder.c_str(), 0700) == 0) return checkOwnedDirectory(folder);
    if (errno == ENOENT) {
        auto parent = folder.parent_path();
        if (parent == folder) return {ENOENT, std::generic_category()};
        std::error_code parentError;
        std::filesystem::create_directories(parent, parentError);
        if (parentError) return parentError;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    } else if (errno != EEXIST) {
        return {errno, std::generic_category()};
    }
    return checkOwnedDirectory(folder);
}

}  // namespace vandrel::paths
