#include "design/widgets/key_holds.h"

#include <QKeyEvent>
#include <QPointer>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/window_system/key_presses.h"

namespace vandrel {
namespace {

// Each key's latest time down: the widget its first press came to, and whether it has acted there.
struct KeyHold {
    std::optional<std::uint64_t> downs;  // the window system's count of the key's times down
    // The toolkit's moments of the key's last press and release, where the window system's count is
    // unknown: held, a key repeats as a release and a press of one moment.
    std::uint64_t pressedAt = 0;
    std::uint64_t releasedAt = 0;
    QPointer<QObject> landedOn;
    bool acted = false;
};

KeyHold& holdOf(int key) {
    static std::unordered_map<int, KeyHold> holds;
    return holds[key];
}

// The hold a press belongs to, begun by it when it is the key's first press since it went down.
KeyHold& holdOfPress(const QKeyEvent& press, const QObject* receiver) {
    KeyHold& hold = holdOf(press.key());
    const std::optional<std::uint64_t> downs = keyPresses::downs(press.nativeScanCode());
    bool begins = false;
    if (downs) {
        begins = downs != hold.downs;
    } else {
        const std::uint64_t moment = press.timestamp();
        begins = !press.isAutoRepeat() && (moment == 0 || (moment != hold.releasedAt && moment != hold.pressedAt));
        hold.pressedAt = moment;
    }
    if (begins) {
        hold.downs = downs;
        hold.landedOn = const_cast<QObject*>(receiver);
        hold.acted = false;
    }
    return hold;
}

bool pressesWidgets(const QKeyEvent& key) {
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Select: return true;
        default: return false;
    }
}

}  // namespace

bool firstPressActs(const QKeyEvent& press, const QObject* receiver) {
    KeyHold& hold = holdOfPress(press, receiver);
    if (press.isAutoRepeat() || hold.acted || hold.landedOn != receiver) return false;
    hold.acted = true;
    return true;
}

bool heldKeyMovedOn(const QKeyEvent& press, const QObject* receiver) {
    const KeyHold& hold = holdOfPress(press, receiver);
    return pressesWidgets(press) && hold.landedOn != receiver;
}

void followKeyRelease(const QKeyEvent& release) { holdOf(release.key()).releasedAt = release.timestamp(); }

}  // namespace vandrel
