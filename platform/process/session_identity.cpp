#include "platform/process/session_identity.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/process/process_facts.h"

namespace vandrel {
namespace {

// The X server a display names, as libxcb reaches it: "[protocol/][host]:number[.screen]".
// The screen is no part of the server. With no host, the host "unix" or the protocol
// "unix", the server is this machine's local socket for that number, so ":1",
// "unix:1", "unix/:1" and ":1.0" are one server. Any other host ("localhost:10",
// an ssh tunnel's) is reached over TCP: another server, kept as written.
std::string serverOf(std::string display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return display;
    const std::size_t dot = display.find('.', colon);
    if (dot != std::string::npos) display.resize(dot);
    const std::string_view number = std::string_view(display).substr(colon + 1);
    if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return display;
    }
    const std::string_view before = std::string_view(display).substr(0, colon);
    if (before.starts_with('/')) return display;  // a socket's own path
    const std::size_t slash = before.rfind('/');
    const std::string_view protocol = slash == std::string_view::npos ? "" : before.substr(0, slash);
    const std::string_view host = slash == std::string_view::npos ? before : before.substr(slash + 1);
    if (host.empty() || host == "unix" || protocol == "unix") return ":" + std::string(number);
    return display;
}

// The folder as written, without "." or ".." steps or a closing slash.
std::filesystem::path plainFolder(const std::string& folder) {
    std::filesystem::path plain = std::filesystem::path(folder).lexically_normal();
    if (!plain.has_filename() && plain.has_relative_path()) plain = plain.parent_path();
    return plain;
}

// The folder itself: through its links where it exists here, else as written.
std::string resolvedFolder(const std::string& folder) {
    if (folder.empty()) return folder;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(folder, error);
    return error ? plainFolder(folder).string() : resolved.string();
}

bool holds(const std::filesystem::path& outer, const std::filesystem::path& inner) {
    const auto [outerEnd, innerEnd] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
    return outerEnd == outer.end();
}

// A sandboxed browser gives the programs it starts a runtime folder inside the
// session's own: that is still the session.
bool oneHoldsTheOther(const std::string& a, const std::string& b) {
    const std::filesystem::path first = plainFolder(a);
    const std::filesystem::path second = plainFolder(b);
    return holds(first, second) || holds(second, first);
}

// Lines never hold a line break, so one part cannot pass for another.
std::string oneLine(std::string text) {
    std::erase(text, '\n');
    return text;
}

template <class Same>
bool agrees(const std::string& a, const std::string& b, Same same) {
    return a.empty() || b.empty() || same(a, b);
}

template <class Read>
SessionIdentity identityFrom(Read read) {
    return SessionIdentity{oneLine(serverOf(read("DISPLAY"))), oneLine(read("WAYLAND_DISPLAY")),
                           oneLine(resolvedFolder(read("XDG_RUNTIME_DIR")))};
}

}  // namespace

SessionIdentity SessionIdentity::ofThisProcess() {
    return identityFrom([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    });
}

SessionIdentity SessionIdentity::ofProcess(pid_t pid) {
    return identityFrom([pid](const char* name) { return ProcessFacts::environmentValue(pid, name).value_or(""); });
}

// A running copy from before displays and folders were resolved wrote them as
// its environment spelled them: both sides are read again here.
bool SessionIdentity::isSameAs(const SessionIdentity& other) const {
    const auto sameServer = [](const std::string& a, const std::string& b) { return serverOf(a) == serverOf(b); };
    const auto sameName = [](const std::string& a, const std::string& b) { return a == b; };
    return agrees(display, other.display, sameServer) && agrees(waylandDisplay, other.waylandDisplay, sameName) &&
           agrees(runtimeFolder, other.runtimeFolder, oneHoldsTheOther);
}

std::string SessionIdentity::shownName() const { return display.empty() ? waylandDisplay : display; }

std::string SessionIdentity::encode() const { return display + "\n" + waylandDisplay + "\n" + runtimeFolder + "\n"; }

SessionIdentity SessionIdentity::decode(std::string_view lines) {
    SessionIdentity identity;
    for (std::string* part : {&identity.display, &identity.waylandDisplay, &identity.runtimeFolder}) {
        const std::size_t end = lines.find('\n');
        if (end == std::string_view::npos) break;
        *part = std::string(lines.substr(0, end));
        lines.remove_prefix(end + 1);
    }
    return identity;
}

}  // namespace vandrel
