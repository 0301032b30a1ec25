#include "platform/process/session_identity.h"

#include <cstdlib>
#include <optional>

#include "platform/process/process_facts.h"

namespace vandrel {
namespace {

// ":1.0" and ":1" are one display; "host:10.0" is "host:10".
std::string withoutScreen(std::string display) {
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return display;
    const std::size_t dot = display.find('.', colon);
    if (dot != std::string::npos) display.resize(dot);
    return display;
}

// Lines never hold a line break, so one part cannot pass for another.
std::string oneLine(std::string text) {
    std::erase(text, '\n');
    return text;
}

bool agrees(const std::string& a, const std::string& b) { return a.empty() || b.empty() || a == b; }

template <class Read>
SessionIdentity sessionFrom(Read read) {
    return SessionIdentity{oneLine(withoutScreen(read("DISPLAY"))), oneLine(read("WAYLAND_DISPLAY")),
                           oneLine(read("XDG_RUNTIME_DIR"))};
}

}  // namespace

SessionIdentity SessionIdentity::ofThisProcess() {
    return sessionFrom([](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    });
}

SessionIdentity SessionIdentity::ofProcess(pid_t pid) {
    return sessionFrom([pid](const char* name) { return ProcessFacts::environmentValue(pid, name).value_or(""); });
}

bool SessionIdentity::isSameAs(const SessionIdentity& other) const {
    return agrees(display, other.display) && agrees(waylandDisplay, other.waylandDisplay) &&
           agrees(runtimeFolder, other.runtimeFolder);
}

std::string SessionIdentity::shownName() const { return display.empty() ? waylandDisplay : display; }

std::string SessionIdentity::encode() const { return display + "\n" + waylandDisplay + "\n" + runtimeFolder + "\n"; }

SessionIdentity SessionIdentity::decode(std::string_view lines) {
    SessionIdentity session;
    for (std::string* part : {&session.display, &session.waylandDisplay, &session.runtimeFolder}) {
        const std::size_t end = lines.find('\n');
        if (end == std::string_view::npos) break;
        *part = std::string(lines.substr(0, end));
        lines.remove_prefix(end + 1);
    }
    return session;
}

}  // namespace vandrel
