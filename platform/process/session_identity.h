#pragma once

// Which desktop session a process belongs to.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace vandrel {

// The desktop session a process shows its windows in, as its environment names
// it: the X display, the Wayland display and the runtime folder. Two sessions
// of one user differ in their display at least; one session's programs agree,
// however each of them spells its part.
struct SessionIdentity {
    std::string display;         // the X server $DISPLAY names: ":1" for ":1.0", "unix:1" and "unix/:1"
    std::string waylandDisplay;  // $WAYLAND_DISPLAY
    std::string runtimeFolder;   // $XDG_RUNTIME_DIR, resolved where it can be

    static SessionIdentity ofThisProcess();
    // From /proc/<pid>/environ: the environment the process started with.
    static SessionIdentity ofProcess(pid_t pid);

    // False only where both name a part and the parts differ: a program started
    // without a display (from a plain terminal) belongs to any session. Displays
    // agree when they name one server; runtime folders when one holds the other.
    bool isSameAs(const SessionIdentity& other) const;
    // The display to name to a person: the X display, else the Wayland one.
    std::string shownName() const;

    // One line per part, in the order above; decode takes what it finds.
    std::string encode() const;
    static SessionIdentity decode(std::string_view lines);

    friend bool operator==(const SessionIdentity&, const SessionIdentity&) = default;
};

}  // namespace vandrel
