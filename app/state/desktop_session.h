#pragma once

// What the desktop this session runs on offers Vandrel: a tray to show its icon in, and whether
// the route through other programs' Open dialogs can run here at all. The shell reads the facts
// at start and watches the tray; the pages read them here.

#include <functional>
#include <optional>
#include <string_view>

#include "platform/async/observer_list.h"

namespace vandrel {

// The session as the environment and the buses describe it.
struct SessionFacts {
    bool waylandSession = false;      // XDG_SESSION_TYPE is "wayland", or WAYLAND_DISPLAY is set
    bool hasX11 = true;               // the program runs on an X11 display
    bool hasAccessibilityBus = true;  // the desktop's accessibility bus answers

    bool operator==(const SessionFacts&) const = default;

    // From the environment's variables; `hasX11` and `hasAccessibilityBus` as the caller found them.
    static SessionFacts read(const char* (*variable)(const char*), bool hasX11, bool hasAccessibilityBus);
    // The session this process runs in: its environment's variables, whether it runs on an X11
    // display, and the accessibility bus, asked only where the rest allows the route at all.
    static SessionFacts ofThisProcess(bool hasX11, const std::function<bool()>& askAccessibilityBus);
};

// Why the dialog route cannot run in a session, the first that holds; none when it can.
enum class DialogRouteBlock { none, waylandSession, noX11, noAccessibilityBus };
DialogRouteBlock dialogRouteBlock(const SessionFacts& facts);
// The one line the welcome window and the Apps settings show for a block; none for none.
std::optional<std::string_view> dialogRouteBlockReason(DialogRouteBlock block);
// Whether Vandrel can tell if the desktop's accessibility is on: not in a Wayland session or without
// X11, where the dialog watcher reports it off whatever the desktop's setting.
bool seesDesktopAccessibility(DialogRouteBlock block);

// The session's facts and the tray host's presence, observable. Main executor only.
enum class DesktopSessionProperty { hasTrayHost };

class DesktopSession : public Observable<DesktopSessionProperty> {
public:
    using Property = DesktopSessionProperty;

    explicit DesktopSession(SessionFacts facts, bool hasTrayHost = true) : facts_(facts), hasTrayHost_(hasTrayHost) {}

    const SessionFacts& facts() const { return facts_; }
    DialogRouteBlock routeBlock() const { return dialogRouteBlock(facts_); }
    bool dialogRouteRuns() const { return routeBlock() == DialogRouteBlock::none; }

    // Whether a tray host shows icons now; told by the shell when a host comes or goes.
    bool hasTrayHost() const { return hasTrayHost_; }
    void setHasTrayHost(bool present) { assign(hasTrayHost_, present, Property::hasTrayHost); }

private:
    SessionFacts facts_;
    bool hasTrayHost_;
};

}  // namespace vandrel
