#include "browser/peer_check.h"

#include <fnmatch.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vandrel {
namespace {

std::optional<ucred> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    if (length != sizeof credentials || credentials.pid <= 0) return std::nullopt;
    return credentials;
}

std::optional<std::string> realPath(const std::filesystem::path& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

// The expected program's real path; when the file is gone (replaced during an
// update) its folder's real path with the name.
std::optional<std::string> resolvedExpected(const std::filesystem::path& expected) {
    if (!expected.is_absolute() || !expected.has_filename()) return std::nullopt;
    if (std::optional<std::string> direct = realPath(expected)) return direct;
    std::optional<std::string> folder = realPath(expected.parent_path());
    if (!folder) return std::nullopt;
    return (std::filesystem::path(*folder) / expected.filename()).string();
}

bool isExpectedExecutable(const std::string& running, const std::string& expected) {
    constexpr std::string_view deleted = " (deleted)";
    if (running == expected) return true;
    return running.size() == expected.size() + deleted.size() && running.starts_with(expected) &&
           running.ends_with(deleted);
}

}  // namespace

namespace SigningIdentity {

std::filesystem::path besideThisExecutable(std::string_view name) {
    std::optional<std::string> self = ProcessFacts::executable(::getpid());
    if (!self) return {};
    return std::filesystem::path(*self).parent_path() / name;
}

std::filesystem::path app() { return besideThisExecutable(appName); }
std::filesystem::path helper() { return besideThisExecutable(helperName); }

}  // namespace SigningIdentity

namespace PeerCheck {

bool verify(int fd, const std::filesystem::path& expectedExecutable) {
    std::optional<ucred> peer = peerCredentials(fd);
    if (!peer || peer->uid != ::geteuid()) return false;
    std::optional<std::string> expected = resolvedExpected(expectedExecutable);
    if (!expected) return false;

    std::optional<std::uint64_t> startedBefore = ProcessFacts::startTime(peer->pid);
    std::optional<std::string> running = ProcessFacts::executable(peer->pid);
    std::optional<std::uint64_t> startedAfter = ProcessFacts::startTime(peer->pid);
    if (!startedBefore || !running || !startedAfter || *startedBefore != *startedAfter) return false;
    return isExpectedExecutable(*running, *expected);
}

std::function<bool(int fd)> expecting(std::filesystem::path expectedExecutable) {
    return [expected = std::move(expectedExecutable)](int fd) { return verify(fd, expected); };
}

const std::vector<BrowserExecutable>& linuxBrowserExecutables() {
    static const std::vector<BrowserExecutable> browsers = {
        {BrowserKind::chrome, "/opt/google/chrome*/chrome"},
        {BrowserKind::edge, "/opt/microsoft/msedge*/msedge"},
        {BrowserKind::brave, "/opt/brave.com/brave*/brave"},
        {BrowserKind::vivaldi, "/opt/vivaldi*/vivaldi-bin"},
        {BrowserKind::chromium, "/usr/lib/chromium/chromium"},
        {BrowserKind::chromium, "/usr/lib/chromium-browser/chromium-browser"},
    };
    return browsers;
}

std::optional<BrowserKind> browser(int fd, const std::vector<BrowserExecutable>& browsers) {
    std::optional<ucred> peer = peerCredentials(fd);
    if (!peer) return std::nullopt;
    std::optional<pid_t> parent = ProcessFacts::parent(peer->pid);
    if (!parent || *parent <= 0) return std::nullopt;
    std::optional<std::string> path = ProcessFacts::executable(*parent);
    if (!path) return std::nullopt;
    return browserForPath(*path, browsers);
}

std::optional<BrowserKind> browserForPath(std::string_view path, const std::vector<BrowserExecutable>& browsers) {
    std::string text(path);
    for (const BrowserExecutable& candidate : browsers) {
        if (::fnmatch(candidate.pattern.c_str(), text.c_str(), FNM_PATHNAME) == 0) return candidate.kind;
    }
    return std::nullopt;
}

}  // namespace PeerCheck
}  // namespace vandrel
