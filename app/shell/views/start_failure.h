#pragma once

// What a start that cannot become the running copy tells the person: a folder of
// ours that another user owns or that something else stands in for is named,
// with the way to mend it, in the log and, where a display is there, in a
// message box. Every such start fails the same way until it is mended. So is a
// running copy that does not answer, or one that runs in another desktop session
// of the user, with what to do about it.

#include <QString>

#include "platform/single_instance/single_instance.h"

namespace vandrel {

// The sentence for the person, naming the path and the fix, or what to do about
// a running copy that did not answer or runs in another session.
QString startFailureMessage(const SingleInstance::Failed& failed);

// Logs the failure truthfully (on standard error) and shows its sentence in a
// message box when a display is there to show it on (never offscreen), which
// SIGTERM and SIGINT, read from the signalfd `stopSignals`, close. Returns the
// exit status, 1.
int reportStartFailure(const SingleInstance::Failed& failed, int argc, char** argv, int stopSignals);

}  // namespace vandrel
