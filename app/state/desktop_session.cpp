/*
 * Works out from environment variables and the caller's findings whether the dialog route can run,
 * and which obstacle to name when it cannot. ofThisProcess gathers the facts, dialogRouteBlock
 * reduces them to one block, and the remaining functions translate that block for display or for
 * accessibility checks.
 */
#include "app/state/desktop_session.h"

#include <cstdlib>
#include <string>

#include "platform/texts/texts.h"

namespace vandrel {

SessionFacts SessionFacts::read(const char* (*variable)(const char*), bool hasX11, bool hasAccessibilityBus) {
    const char* type = variable("XDG_SESSION_TYPE");
    const char* wayland = variable("WAYLAND_DISPLAY");
    // Either sign is enough. A variable may be missing (null), and an empty WAYLAND_DISPLAY does
    // not count.
    return SessionFacts{.waylandSession = (type && std::string_view(type) == "wayland") || (wayland && *wayland),
                        .hasX11 = hasX11,
                        .hasAccessibilityBus = hasAccessibilityBus};
}

SessionFacts SessionFacts::ofThisProcess(bool hasX11, const std::function<bool()>& askAccessibilityBus) {
    // The bus is first taken as present, so that the check below yields none exactly when the
    // other facts allow the route. If they do not, the bus is never asked and the field stays
    // true.
    SessionFacts facts = read([](const char* name) -> const char* { return std::getenv(name); }, hasX11, true);
    if (dialogRouteBlock(facts) == DialogRouteBlock::none) facts.hasAccessibilityBus = askAccessibilityBus();
    return facts;
}

DialogRouteBlock dialogRouteBlock(const SessionFacts& facts) {
    // Under Wayland the other programs' windows are out of reach even where Qt itself runs through XWayland.
    if (facts.waylandSession) return DialogRouteBlock::waylandSession;
    // The order decides which reason is reported: without X11 and without a bus, the answer is
    // noX11.
    if (!facts.hasX11) return DialogRouteBlock::noX11;
    if (!facts.hasAccessibilityBus) return DialogRouteBlock::noAccessibilityBus;
    return DialogRouteBlock::none;
}

std::optional<std::string_view> dialogRouteBlockReason(DialogRouteBlock block) {
    switch (block) {
        case DialogRouteBlock::none: return std::nullopt;
        case DialogRouteBlock::waylandSession: return texts::platformText(texts::PlatformText::routeBlockedWayland);
        case DialogRouteBlock::noX11: return texts::platformText(texts::PlatformText::routeBlockedNoX11);
        case DialogRouteBlock::noAccessibilityBus:
            return texts::platformText(texts::PlatformText::routeBlockedNoAccessibilityBus);
    }
    return std::nullopt;
}

// A missing accessibility bus still counts as seeing the setting; only the two display blocks do
// not.
bool seesDesktopAccessibility(DialogRouteBlock block) {
    return block != DialogRouteBlock::waylandSession && block != DialogRouteBlock::noX11;
}

}  // namespace vandrel
