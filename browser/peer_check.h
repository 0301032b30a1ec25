#pragma once

// Who is at the other end of a bridge socket. There is no code signing here: a peer
// is trusted when it runs as our user and its executable is the expected program of
// this installation (the application and the helper sit in one folder).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "browser/browser_kind.h"
#include "platform/async/clock.h"
#include "platform/process/process_facts.h"

namespace vandrel {

namespace SigningIdentity {
inline constexpr std::string_view appName = "vandrel";
inline constexpr std::string_view helperName = "vandrel-browser-helper";

// The program with that name in the folder of the running executable.
std::filesystem::path besideThisExecutable(std::string_view name);

// The application, which the helper expects at the other end of its socket.
std::filesystem::path app();
// The helper, which the application's server expects of every connection.
std::filesystem::path helper();
}  // namespace SigningIdentity

// A browser's Linux executable, as an fnmatch pattern over the full path ('*' does
// not cross a '/').
struct BrowserExecutable {
    BrowserKind kind;
    std::string pattern;
};

// Why peers were refused, said once for each peer and reason: a helper that is refused tries
// again every tenth of a second for as long as its page's pick waits for the program, and every
// try would say the same again. A peer refused for that reason again only after a quiet spell
// longer than that wait (a later pick) is told of again. Safe from any thread.
class RefusalLog {
public:
    // The helper's whole wait for the program to answer.
    static constexpr std::chrono::milliseconds quietSpell{2500};

    explicit RefusalLog(const Clock& clock = continuousClock()) : clock_(clock) {}

    // Whether this refusal of the peer process `pid`, started at `started`, for `reason` is to
    // be said: it is not when that peer was refused for that reason within the quiet spell.
    bool isNews(pid_t pid, std::uint64_t started, const std::string& reason);

private:
    using Key = std::tuple<pid_t, std::uint64_t, std::string>;

    const Clock& clock_;
    std::mutex mutex_;
    std::map<Key, TimePoint> lastRefused_;  // guarded by mutex_
};

namespace PeerCheck {

// True when the peer of a connected Unix socket has our uid, runs exactly
// `expectedExecutable` and is the only process holding its end of the socket.
// The peer's start time is read before and after so a pid reused meanwhile
// fails; every failure refuses.
bool verify(int fd, const std::filesystem::path& expectedExecutable);

// True when the peer shows its windows in this process's desktop session: a
// page's pick from another session of the user would otherwise open our panel
// on a screen nobody there sees. A refusal is logged as `refusals` lets it.
bool inThisSession(int fd, RefusalLog& refusals);

// verify() bound to one expected executable, and inThisSession(), as the server takes them.
std::function<bool(int fd)> expecting(std::filesystem::path expectedExecutable);

const std::vector<BrowserExecutable>& linuxBrowserExecutables();

// The browser whose process started the peer (the peer's parent), or none.
std::optional<BrowserKind> browser(int fd, const std::vector<BrowserExecutable>& browsers = linuxBrowserExecutables());

// The first browser whose pattern matches the executable path, or none.
std::optional<BrowserKind> browserForPath(std::string_view path,
                                          const std::vector<BrowserExecutable>& browsers = linuxBrowserExecutables());

}  // namespace PeerCheck

}  // namespace vandrel
