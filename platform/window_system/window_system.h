#pragma once

// The window manager's side of Vandrel's own windows: keeping a window above the
// others, leaving it out of the taskbar and pager, which window is active and
// asking for another one to be, whether a compositor draws translucency, and
// when a system tray comes or goes.
// Views name their windows by the native id their toolkit gives them.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/async/subscription.h"

namespace vandrel {

// A native window id (an X11 window on this desktop).
using NativeWindow = std::uint64_t;

// Who asks for an activation and when, as the window manager weighs the request.
struct ActivationRequest {
    enum class Source { application, pager };
    // A pager's request is honoured at once; an application's may be refused to
    // prevent focus stealing.
    Source source = Source::application;
    // The time of the user action that asked for it; 0 for the X server's time now.
    std::uint32_t timestamp = 0;

    bool operator==(const ActivationRequest&) const = default;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Whether the window system is there at all (no X11 display: none of the calls below do anything).
    virtual bool isAvailable() const = 0;
    // Whether a compositing manager runs, so that translucent windows show as such.
    virtual bool hasCompositor() const = 0;

    // A window that floats over other programs: above the others, on every desktop,
    // out of the taskbar and pager. Set before the window maps; the window manager reads it then.
    virtual void setFloating(NativeWindow window) = 0;
    // Leaves a window out of the taskbar and pager, or puts it back. A mapped window
    // asks the window manager; an unmapped one carries the state for when it maps.
    virtual void setSkipsTaskbar(NativeWindow window, bool skips, bool isMapped) = 0;

    // The window the desktop shows as active, if any.
    virtual std::optional<NativeWindow> activeWindow() const = 0;
    // Asks the window manager to activate `window`.
    virtual void activate(NativeWindow window, ActivationRequest request) = 0;

    // Calls `onChange` on the GUI thread whenever the system tray (the owner of the screen's
    // _NET_SYSTEM_TRAY_S selection) comes or goes, with whether one is there now, for as long as the
    // subscription lives. Empty where there is no window system.
    virtual Subscription watchSystemTray(std::function<void(bool present)> onChange) = 0;

    // Takes one key (its X keysym name, "F12"; pressed without Shift, Ctrl or Alt, whatever the
    // lock keys) from whichever window has the keyboard, for as long as the subscription lives:
    // the key no longer reaches that window, and `onPress` is called on the GUI thread with the
    // press's time. Empty when there is no window system or another program holds the key.
    virtual Subscription grabKey(const std::string& key, std::function<void(std::uint32_t timestamp)> onPress) = 0;
};

}  // namespace vandrel
