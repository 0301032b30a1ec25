/*
 * Works out which platforms the toolkit will try, then probes each display by connecting to it and
 * hanging up. displayFault walks the list from displayPlatforms and hands X11 and Wayland entries
 * to their own probe; the first platform without a fault ends the walk. Variables are read through
 * the reader in DisplaySettings, so the caller decides which environment is examined.
 */
#include "platform/window_system/display_reach.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/files/regular_file.h"

namespace vandrel {
namespace {

using Fault = DisplayFault;

std::string lowercased(std::string text) {
    // The parameter is unsigned because tolower is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An unset variable, an empty one and a missing reader all come back as empty text, so callers
// test only for that.
std::string valueOf(const DisplaySettings& settings, std::string_view name) {
    return settings.environment ? settings.environment(name).value_or("") : std::string();
}

// The value after `option` among the arguments ("-platform xcb"); Qt takes "--platform" alike.
std::optional<std::string> argumentAfter(const std::vector<std::string>& arguments, std::string_view option) {
    // Stops one short of the end: an option in last place has no value to return.
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument.starts_with("--")) argument.remove_prefix(1);
        if (argument == option) return arguments[i + 1];
    }
    return std::nullopt;
}

// GNOME's Wayland session runs Qt programs on X11 (XWayland) unless they are told otherwise.
bool isGnome(const DisplaySettings& settings) {
    // A substring search, since the variable may hold a list such as "ubuntu:GNOME".
    return lowercased(valueOf(settings, "XDG_CURRENT_DESKTOP")).find("gnome") != std::string::npos ||
           lowercased(valueOf(settings, "XDG_SESSION_DESKTOP")).find("gnome") != std::string::npos;
}

std::optional<Fault> x11Fault(const DisplaySettings& settings) {
    // The argument wins even when its value is empty; DISPLAY is read only for a missing option.
    const std::string display = argumentAfter(settings.arguments, "-display").value_or(valueOf(settings, "DISPLAY"));
    if (display.empty()) return Fault{Fault::Protocol::x11, Fault::Kind::notNamed, display};
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screen);
    // xcb_connect reports failure through this call, not by a null pointer, and even a failed
    // connection must be disconnected. The error is read first because disconnecting frees the
    // connection.
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    switch (error) {
        case 0: return std::nullopt;
        case XCB_CONN_CLOSED_PARSE_ERR: return Fault{Fault::Protocol::x11, Fault::Kind::badName, display};
        case XCB_CONN_CLOSED_INVALID_SCREEN: return Fault{Fault::Protocol::x11, Fault::Kind::noScreen, display};
        default: return Fault{Fault::Protocol::x11, Fault::Kind::noServer, display};
    }
}

// A compositor's socket, found as libwayland finds it: an absolute name as it is, else the name
// (by default "wayland-0") in the runtime folder. A socket handed down (WAYLAND_SOCKET) is taken
// as it is.
std::optional<Fault> waylandFault(const DisplaySettings& settings) {
    if (!valueOf(settings, "WAYLAND_SOCKET").empty()) return std::nullopt;
    std::string display = valueOf(settings, "WAYLAND_DISPLAY");
    if (display.empty()) display = "wayland-0";
    std::string path = display;
    if (!display.starts_with('/')) {
        const std::string runtime = valueOf(settings, "XDG_RUNTIME_DIR");
        if (runtime.empty()) return Fault{Fault::Protocol::wayland, Fault::Kind::noRuntimeFolder, display};
        path = runtime + "/" + display;
    }
    const Fault noServer{Fault::Protocol::wayland, Fault::Kind::noServer, display};
    sockaddr_un address{};
    // The path must leave room for a closing zero, which the zeroed address supplies: with a
    // 108-byte sun_path, 107 bytes is the longest that passes.
    if (path.size() >= sizeof address.sun_path) return noServer;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen() || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return noServer;
    }
    return std::nullopt;
}

}  // namespace

DisplaySettings DisplaySettings::ofThisProcess(std::vector<std::string> arguments) {
    return DisplaySettings{[](std::string_view name) -> std::optional<std::string> {
                               const char* value = std::getenv(std::string(name).c_str());
                               // Building a string from a null pointer is undefined, so an unset
                               // variable leaves here.
                               if (value == nullptr) return std::nullopt;
                               return std::string(value);
                           },
                           std::move(arguments)};
}

std::vector<std::string> displayPlatforms(const DisplaySettings& settings) {
    std::string chosen = "xcb";
    const std::string session = valueOf(settings, "XDG_SESSION_TYPE");
    // With X11 after it, should the session's Wayland not do.
    if (session == "wayland" && !isGnome(settings)) chosen = "wayland;xcb";
    // Later sources overwrite earlier ones. An empty variable is ignored, but an empty "-platform"
    // value counts and yields an empty list, for which displayFault reports nothing.
    if (const std::string named = valueOf(settings, "QT_QPA_PLATFORM"); !named.empty()) chosen = named;
    if (const std::optional<std::string> named = argumentAfter(settings.arguments, "-platform")) chosen = *named;

    // "wayland;xcb" tries each in turn; "xcb:option=value" gives the plugin options.
    std::vector<std::string> platforms;
    std::size_t start = 0;
    // For "wayland;xcb" start goes 0, 8, 12 and the loop ends past size 11. Start may equal the
    // size after a trailing ';'; that empty entry is dropped below.
    while (start <= chosen.size()) {
        const std::size_t end = std::min(chosen.find(';', start), chosen.size());
        const std::string entry = chosen.substr(start, end - start);
        const std::string name = lowercased(entry.substr(0, entry.find(':')));
        if (!name.empty()) platforms.push_back(name);
        start = end + 1;
    }
    return platforms;
}

std::optional<DisplayFault> displayFault(const DisplaySettings& settings) {
    std::optional<Fault> first;
    for (const std::string& platform : displayPlatforms(settings)) {
        std::optional<Fault> fault;
        // X11 needs the exact name, while Wayland goes by prefix, so "wayland-egl" is probed too.
        if (platform == "xcb") {
            fault = x11Fault(settings);
        } else if (platform.starts_with("wayland")) {
            fault = waylandFault(settings);
        }
        if (!fault) return std::nullopt;
        // Keeps the fault of the platform tried first: if both fail in "wayland;xcb", Wayland's is
        // reported.
        if (!first) first = std::move(fault);
    }
    return first;
}

}  // namespace vandrel
