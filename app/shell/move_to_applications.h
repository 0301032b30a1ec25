#pragma once

// The offer, at launch, to move the program into the system's folder of applications. A Linux
// program runs where it was installed, so nothing is ever offered here; the decision itself is
// kept and tested.

#include <functional>

#include "app/state/preferences.h"

namespace vandrel {

// Packages install programs under /usr and a build runs from its tree, beside its
// helper: wherever Vandrel runs, it runs from where it belongs.
bool isInApplicationsFolder();

// Offering to move the program into the system's folder of applications, once, at
// launch. Each step the decision needs is given, so that the decision is the same
// wherever the steps come from.
struct ApplicationMover {
    std::function<bool()> isInApplicationsFolder;
    std::function<bool()> isHidden;   // started hidden, at login for instance
    std::function<bool()> askToMove;  // true when the user chose to move
    std::function<bool()> move;       // true when the copy stands at its new place
    std::function<bool()> relaunch;   // true when the new copy is starting and this one ends
    std::function<void()> trashOldCopy;
    std::function<void()> showMoveFailed;

    // Every place counts as installed (isInApplicationsFolder), so nothing is ever
    // asked and none of the other steps runs.
    static ApplicationMover onThisSystem();
};

// True when the program was moved and the new copy is starting: the caller ends
// its launch. "Not now" is remembered and never asked again; a failed move is
// shown and asked again at the next launch. The old copy goes to the trash only
// once the new one is starting, so a failed relaunch leaves this copy in place.
bool moveToApplicationsIfNeeded(Preferences& preferences, const ApplicationMover& mover);

}  // namespace vandrel
