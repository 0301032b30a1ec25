/*
 * Decides whether the process at the other end of a Unix socket is the expected program, from the
 * socket's kernel credentials, /proc and socket diagnostics. The predicate from expecting() runs
 * verify() first and inThisSession() only on a peer that passed, so session refusals are logged
 * just for the expected program. In verify(), a fact that cannot be learned refuses the peer.
 * browser() is a separate question: it goes from the peer to its parent process and matches that
 * executable against path patterns. Refusals are remembered between calls in a RefusalLog, one for
 * each call of expecting().
 */
#include "browser/peer_check.h"

#include <fnmatch.h>
#include <limits.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <memory>

#include "platform/log/log.h"
#include "platform/process/session_identity.h"

namespace vandrel {
namespace {

const log::Logger logger("bridge");

// The kernel records these credentials when the connection is made, so they name the process of
// that moment. It may since have exited or run another program, which is why verify() looks at the
// pid again.
std::optional<ucred> peerCredentials(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return std::nullopt;
    // The kernel reports pid 0 for a peer that has no pid in this process's namespace; there is
    // nothing to look up then.
    if (length != sizeof credentials || credentials.pid <= 0) return std::nullopt;
    return credentials;
}

// realpath() follows every link and needs the file to exist; its contract asks for a buffer of
// PATH_MAX bytes.
std::optional<std::string> realPath(const std::filesystem::path& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

// The expected program's real path; when the file is gone (replaced during an
// update) its folder's real path with the name.
std::optional<std::string> resolvedExpected(const std::filesystem::path& expected) {
    // A relative path would depend on the working directory, and a path ending in a slash leaves
    // no name to append below.
    if (!expected.is_absolute() || !expected.has_filename()) return std::nullopt;
    if (std::optional<std::string> direct = realPath(expected)) return direct;
    // With /opt/app linking to /srv/app2 and the file "tool" gone, this gives /srv/app2/tool,
    // which isExpectedExecutable() can still match with its deleted suffix.
    std::optional<std::string> folder = realPath(expected.parent_path());
    if (!folder) return std::nullopt;
    return (std::filesystem::path(*folder) / expected.filename()).string();
}

// The inode of the socket at the other end of a connected Unix socket, asked
// of the kernel's socket diagnostics.
std::optional<ino_t> peerSocketInode(int fd) {
    // The inode of our own end is the key of the query, so it has to be known first.
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISSOCK(own.st_mode)) return std::nullopt;
    const int diag = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diag < 0) return std::nullopt;
    struct Request {
        nlmsghdr header;
        unix_diag_req body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.body.sdiag_family = AF_UNIX;
    // All bits set accepts a socket in any state.
    request.body.udiag_states = ~0u;
    request.body.udiag_ino = static_cast<std::uint32_t>(own.st_ino);
    request.body.udiag_show = UDIAG_SHOW_PEER;
    // A cookie of all ones tells the kernel not to compare cookies; the inode alone selects the
    // socket.
    request.body.udiag_cookie[0] = request.body.udiag_cookie[1] = ~0u;
    std::optional<ino_t> peer;
    alignas(nlmsghdr) char reply[8192];
    // Bounds the wait for a reply to one second. On a timeout recv() returns -1, no peer is found
    // and heldOnlyBy() refuses.
    timeval timeout{1, 0};
    ::setsockopt(diag, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::send(diag, &request, sizeof request, 0) == static_cast<ssize_t>(sizeof request)) {
        const ssize_t length = ::recv(diag, reply, sizeof reply, 0);
        const auto* header = reinterpret_cast<const nlmsghdr*>(reply);
        // The length check comes before the type is read, so a short reply is not interpreted. A
        // kernel error arrives as another message type and leaves the peer empty.
        if (length > 0 && NLMSG_OK(header, static_cast<std::uint32_t>(length)) &&
            header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(header));
            if (message->udiag_ino == own.st_ino) {
                // Bytes left for attributes after both headers: a 40-byte message less 16 + 16
                // leaves 8, room for one attribute with its 4-byte header and a 4-byte inode.
                // RTA_NEXT lowers this count as it advances.
                int left = static_cast<int>(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
                for (auto* attribute = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(attribute, left);
                     attribute = RTA_NEXT(attribute, left)) {
                    if (attribute->rta_type == UNIX_DIAG_PEER && RTA_PAYLOAD(attribute) >= sizeof(std::uint32_t)) {
                        std::uint32_t inode = 0;
                        std::memcpy(&inode, RTA_DATA(attribute), sizeof inode);
                        if (inode != 0) peer = inode;
                    }
                }
            }
        }
    }
    ::close(diag);
    return peer;
}

// The processes whose descriptor table holds the socket with that inode,
// among those whose descriptors this process may read.
std::vector<pid_t> socketHolders(ino_t inode) {
    // Linux shows a socket descriptor as a link with this text, for example "socket:[4711]".
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::vector<pid_t> holders;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        pid_t pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be a number: "12" is a process, while "self" fails to parse and
        // "12a" stops before its end.
        if (parsed != std::errc() || end != name.data() + name.size()) continue;
        std::error_code unreadable;
        // With an error_code, a descriptor folder that cannot be opened counts as empty instead of
        // throwing, so that process is passed over.
        for (const auto& descriptor : std::filesystem::directory_iterator(process.path() / "fd", unreadable)) {
            std::error_code gone;
            if (std::filesystem::read_symlink(descriptor.path(), gone).string() == wanted) {
                holders.push_back(pid);
                // Lists a process once even if it holds the socket under several descriptors,
                // since heldOnlyBy() counts entries as processes.
                break;
            }
        }
    }
    return holders;
}

// The checked process holds the socket and no other process does: a program
// that connected, kept the socket in a child and then became the expected
// program (whose start time an execve keeps) is refused. Processes of other
// users cannot hold it unless handed it by ours.
bool heldOnlyBy(int fd, pid_t pid) {
    const std::optional<ino_t> peer = peerSocketInode(fd);
    if (!peer) return false;
    const std::vector<pid_t> holders = socketHolders(*peer);
    // An empty list refuses too: the checked process itself must be seen holding the socket.
    return holders.size() == 1 && holders.front() == pid;
}

// Linux adds the suffix to the executable link of a process whose file was removed, so a peer that
// outlives an update still matches. The exact length rules out longer names: for "/a/b" only 4 +
// 10 characters pass, and "/a/bc (deleted)" has 15.
bool isExpectedExecutable(const std::string& running, const std::string& expected) {
    constexpr std::string_view deleted = " (deleted)";
    if (running == expected) return true;
    return running.size() == expected.size() + deleted.size() && running.starts_with(expected) &&
           running.ends_with(deleted);
}

}  // namespace

namespace SigningIdentity {

// Taking the parent folder also drops any deleted suffix from our own path. If our path is unknown
// the result is empty, which verify() refuses because it is not absolute.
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

    // Equal start times on both sides of the path read show that the path belongs to one process
    // and not to a later one given the same pid.
    std::optional<std::uint64_t> startedBefore = ProcessFacts::startTime(peer->pid);
    std::optional<std::string> running = ProcessFacts::executable(peer->pid);
    std::optional<std::uint64_t> startedAfter = ProcessFacts::startTime(peer->pid);
    if (!startedBefore || !running || !startedAfter || *startedBefore != *startedAfter) return false;
    if (!isExpectedExecutable(*running, *expected)) return false;
    // The walk through /proc takes time, so start time and path are read again after it. Both are
    // needed: an execve changes the path but keeps the start time. A failed second read differs
    // from the stored value and refuses.
    if (!heldOnlyBy(fd, peer->pid)) return false;
    // Still the same process, and still the expected program.
    return ProcessFacts::startTime(peer->pid) == startedBefore && ProcessFacts::executable(peer->pid) == running;
}

bool inThisSession(int fd, RefusalLog& refusals) {
    const std::optional<ucred> peer = peerCredentials(fd);
    if (!peer) return false;
    const SessionIdentity theirs = SessionIdentity::ofProcess(peer->pid);
    if (theirs.isSameAs(SessionIdentity::ofThisProcess())) return true;
    const std::string reason = "bridge peer refused: it belongs to another desktop session (display " +
                               log::untrusted(theirs.shownName(), 40) + ")";
    // Only the logging depends on isNews(); the peer is refused either way. An unreadable start
    // time becomes 0, so the refusal can still be keyed and logged.
    if (refusals.isNews(peer->pid, ProcessFacts::startTime(peer->pid).value_or(0), reason)) logger.error(reason);
    return false;
}

std::function<bool(int fd)> expecting(std::filesystem::path expectedExecutable) {
    // std::function needs a callable that can be copied, and a RefusalLog with its mutex cannot
    // be. Through the shared pointer, copies of the predicate also share one memory of refusals.
    auto refusals = std::make_shared<RefusalLog>();
    return [expected = std::move(expectedExecutable), refusals](int fd) {
        return verify(fd, expected) && inThisSession(fd, *refusals);
    };
}

const std::vector<BrowserExecutable>& linuxBrowserExecutables() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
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

// The first match wins, so order matters if patterns overlap. "/opt/google/chrome-beta/chrome"
// matches the Chrome pattern, but "/opt/google/chrome/old/chrome" does not. The copy supplies the
// terminating null that fnmatch() needs and a string_view may lack.
std::optional<BrowserKind> browserForPath(std::string_view path, const std::vector<BrowserExecutable>& browsers) {
    std::string text(path);
    for (const BrowserExecutable& candidate : browsers) {
        if (::fnmatch(candidate.pattern.c_str(), text.c_str(), FNM_PATHNAME) == 0) return candidate.kind;
    }
    return std::nullopt;
}

}  // namespace PeerCheck

bool RefusalLog::isNews(pid_t pid, std::uint64_t started, const std::string& reason) {
    const TimePoint now = clock_.now();
    const std::lock_guard lock(mutex_);
    // Peers quiet for longer than the spell are forgotten, so the log stays as small as the
    // peers being refused now.
    std::erase_if(lastRefused_, [&](const auto& entry) { return now - entry.second > quietSpell; });
    // A repeat also renews the time, so the spell runs from the latest refusal. Refusals at 0,
    // 2000 and 4000 ms are news once; the next at 6600 ms is news again, as 2600 exceeds 2500. A
    // gap of exactly 2500 is still a repeat.
    const auto [entry, isNew] = lastRefused_.insert_or_assign(Key{pid, started, reason}, now);
    return isNew;
}
}  // namespace vandrel
