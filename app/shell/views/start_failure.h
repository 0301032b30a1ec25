#pragma once

// What a start that cannot become the running copy tells the person: a folder of
// ours that another user owns or that something else stands in for is named,
// with the way to mend it, in the log and, where a display is there, in a
// message box. Every such start fails the same way until it is mended. So is a
// running copy that does not answer, or one that runs in another desktop session
// of the user, with what to do about it. A start with no display to show its
// windows on says so in one line and ends, before the toolkit would end it. A
// start that hands over says so in one line, as the running copy comes forward.

#include <QString>

#include "platform/single_instance/single_instance.h"
#include "platform/window_system/display_reach.h"

namespace vandrel {

// The sentence for the person, naming the path and the fix, or what to do about
// a running copy that did not answer or runs in another session.
QString startFailureMessage(const SingleInstance::Failed& failed);

// Logs the failure truthfully (on standard error) and shows its sentence in a
// message box when a display is there to show it on (never offscreen, never one
// that can't be reached, which it then says too), which SIGTERM and SIGINT, read
// from the signalfd `stopSignals`, close. Returns the exit status, 1.
int reportStartFailure(const SingleInstance::Failed& failed, int argc, char** argv, int stopSignals);

// The one line that says which display can't be reached, and why.
QString displayFaultMessage(const DisplayFault& fault);

// Says that line on standard error. Returns the exit status, 1.
int reportDisplayFault(const DisplayFault& fault);

// Says in one line on standard output that the running copy has this start's request: brought
// forward, or given what the start opens. Returns the exit status, 0.
int reportHandedOver(const LaunchRequest& request);

}  // namespace vandrel
