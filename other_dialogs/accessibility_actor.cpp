#include "other_dialogs/accessibility_actor.h"

namespace vandrel::AccessibilityActor {

SerialQueue& shared() {
    // Never destroyed: work may still be queued on it while the process exits.
    static SerialQueue* queue = new SerialQueue(std::string(label));
    return *queue;
}

}  // namespace vandrel::AccessibilityActor
