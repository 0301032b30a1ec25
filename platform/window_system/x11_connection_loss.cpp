#include "platform/window_system/x11_connection_loss.h"

#include <X11/Xlib.h>

namespace vandrel {

namespace {

// In place of the handler in place (Xlib's own, or the toolkit's, which calls Xlib's), which ends
// the process: the loss is left to the display's exit handler below.
int leaveToTheExitHandler(Display*) { return 0; }

void noteLoss(Display* display, void* lost) {
    // Xlib locks the display for the thread that met the loss, expecting the process to end here:
    // another thread closing the connection would wait for that lock for good.
    XUnlockDisplay(display);
    if (lost) static_cast<std::atomic<bool>*>(lost)->store(true);
}

}  // namespace

void outliveConnectionLoss(Display* display, std::atomic<bool>* lost) {
    XSetIOErrorHandler(leaveToTheExitHandler);
    XSetIOErrorExitHandler(display, noteLoss, lost);
}

}  // namespace vandrel
