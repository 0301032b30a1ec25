#pragma once

// Whether the display our windows would go to can be reached, asked before the toolkit opens it:
// Qt ends the whole program (an abort, with a core where cores are kept) when its platform
// plugin can't connect, with a message that blames the installation.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel {

// What keeps the display from being reached.
struct DisplayFault {
    enum class Protocol { x11, wayland };
    enum class Kind {
        notNamed,         // X11: DISPLAY is empty or not set
        badName,          // X11: the name isn't a display's name
        noScreen,         // X11: the server has no screen of that number
        noServer,         // nothing answers there, or it refused the connection
        noRuntimeFolder,  // Wayland: a display named by a relative name, and no XDG_RUNTIME_DIR
    };

    Protocol protocol = Protocol::x11;
    Kind kind = Kind::noServer;
    std::string display;  // as named, for a person to recognise

    friend bool operator==(const DisplayFault&, const DisplayFault&) = default;
};

// Where the toolkit finds which display to open.
struct DisplaySettings {
    using Read = std::function<std::optional<std::string>(std::string_view name)>;

    Read environment;                    // a variable's value; none when it is not set
    std::vector<std::string> arguments;  // the program's arguments, which may name a platform or display

    // This process's environment and `arguments`.
    static DisplaySettings ofThisProcess(std::vector<std::string> arguments);
};

// The platforms the toolkit tries, in order, as it picks them: "-platform" among the arguments,
// else QT_QPA_PLATFORM, else Wayland then X11 in a Wayland session that is not GNOME's, else X11.
std::vector<std::string> displayPlatforms(const DisplaySettings& settings);

// What keeps every platform the toolkit would try from reaching its display; none as soon as one
// of them can, or when one needs no display (offscreen, a frame buffer). Connects to an X server
// as the toolkit will (its address, its screen, its authorisation), or to a Wayland compositor's
// socket, and closes the connection again.
std::optional<DisplayFault> displayFault(const DisplaySettings& settings);

}  // namespace vandrel
