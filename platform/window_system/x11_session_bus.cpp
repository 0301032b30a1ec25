/*
 * Chooses the session bus address that this process and its children see. joinOrNoAutolaunchedBus
 * acts only when no bus is named or at the standard place and a display is set. It then has
 * autolaunchedBusOf look on that display: the user and machine form a selection name, the
 * selection's owner is a window, and a property of that window holds the address. A step that
 * fails leaves no address, and the bus is then disabled.
 */
#include "platform/window_system/x11_session_bus.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace vandrel {

namespace {

// XCB hands out replies allocated with malloc, so they go back through free, not delete.
template <class Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
Owned<Reply> owned(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// The machine's id, as the D-Bus library reads it for its autolaunch.
std::string machineId() {
    // A missing or blank file falls through to the next; the first word found wins.
    for (const char* file : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::ifstream in(file);
        std::string id;
        if (in >> id && !id.empty()) return id;
    }
    return "";
}

std::string userName() {
    const passwd* user = ::getpwuid(::getuid());
    return user && user->pw_name ? user->pw_name : "";
}

// An atom the server knows already, or none: one nobody made names nothing there.
xcb_atom_t existingAtom(xcb_connection_t* connection, const std::string& name) {
    // The 1 asks only for an atom that exists, so the lookup adds none to the server. A failed
    // request gives a null reply, which also ends as none.
    auto reply = owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool userBusIsThere() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    // Only a socket counts; a plain file of that name does not.
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

std::optional<std::string> autolaunchedBusOf(const std::string& display) {
    const std::string user = userName();
    const std::string machine = machineId();
    if (user.empty() || machine.empty()) return std::nullopt;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    std::optional<std::string> address;
    if (xcb_connection_has_error(connection) == 0) {
        const xcb_atom_t selection = existingAtom(connection, "_DBUS_SESSION_BUS_SELECTION_" + user + "_" + machine);
        const xcb_atom_t addressAtom = existingAtom(connection, "_DBUS_SESSION_BUS_ADDRESS");
        auto owner = owned(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
        if (selection != XCB_ATOM_NONE && addressAtom != XCB_ATOM_NONE && owner && owner->owner != XCB_NONE) {
            auto property = owned(xcb_get_property_reply(connection,
                                                         xcb_get_property(connection, 0, owner->owner, addressAtom,
                                                                          XCB_ATOM_STRING, 0, 1024),
                                                         nullptr));
            const int length = property ? xcb_get_property_value_length(property.get()) : 0;
            if (length > 0) {
                // The value need not end in a NUL, so its length bounds the copy.
                address = std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                                      static_cast<std::size_t>(length));
            }
        }
    }
    // xcb_connect returns an object even when it fails, so both paths release it here.
    xcb_disconnect(connection);
    return address;
}

void joinOrNoAutolaunchedBus() {
    if (isSet("DBUS_SESSION_BUS_ADDRESS") || userBusIsThere() || !isSet("DISPLAY")) return;
    // isSet has ruled out a null DISPLAY, which could not become a std::string.
    const std::optional<std::string> started = autolaunchedBusOf(std::getenv("DISPLAY"));
    ::setenv("DBUS_SESSION_BUS_ADDRESS", started ? started->c_str() : "disabled:", 1);
}

}  // namespace vandrel
