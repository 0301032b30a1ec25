#include "platform/window_system/key_presses.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>
#include <array>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace vandrel::keyPresses {
namespace {

struct KeyHistory {
    bool seen = false;
    bool down = false;
    std::uint64_t downs = 0;
    std::optional<xcb_timestamp_t> releasedAt;  // while the key's last event is its release
    xcb_timestamp_t lastAt = 0;                 // the moment of the key's last event
};

// How long the X server lets a held key stay down before it repeats it, in its milliseconds, read
// once from the server; X's own default where it cannot be read.
xcb_timestamp_t repeatDelay() {
    unsigned int delay = 660;
    unsigned int interval = 40;
    if (Display* display = XOpenDisplay(nullptr)) {
        XkbGetAutoRepeatRate(display, XkbUseCoreKbd, &delay, &interval);
        XCloseDisplay(display);
    }
    return std::max(delay, interval);
}

// Reads every key event of the program's connection, before Qt makes a key event of it.
class KeyStream final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & ~0x80;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        KeyHistory& history = keys_[key->detail];
        history.seen = true;
        const xcb_timestamp_t since = key->time - history.lastAt;
        history.lastAt = key->time;
        if (kind == XCB_KEY_RELEASE) {
            history.down = false;
            history.releasedAt = key->time;
            return false;
        }
        // A held key repeats as a release and a press of the same moment, or, where a client asks
        // for it, as presses alone, each within the repeat delay of the last. A press long after the
        // key's last one went down again: its release went to another program's window, as it does
        // when the press closed the window that had the keyboard.
        const bool repeat = (history.down && since <= repeatGap_) || history.releasedAt == key->time;
        if (!repeat) ++history.downs;
        history.down = true;
        history.releasedAt.reset();
        return false;
    }

    std::optional<std::uint64_t> downs(std::uint32_t code) const {
        if (code >= keys_.size() || !keys_[code].seen) return std::nullopt;
        return keys_[code].downs;
    }

private:
    std::array<KeyHistory, 256> keys_{};
    // The server's clock may tick a little past the delay before the first repeat.
    const xcb_timestamp_t repeatGap_ = repeatDelay() + 100;
};

KeyStream& stream() {
    static KeyStream keys;
    return keys;
}

}  // namespace

void watch() {
    static QPointer<QCoreApplication> watched;
    if (!QCoreApplication::instance() || watched == QCoreApplication::instance()) return;
    watched = QCoreApplication::instance();
    watched->installNativeEventFilter(&stream());
}

std::optional<std::uint64_t> downs(std::uint32_t scanCode) { return stream().downs(scanCode); }

}  // namespace vandrel::keyPresses
