/*
 * Decides at launch whether to offer the move, then runs its steps one by one, stopping at the
 * first that fails; the steps built for this system end it at the first check.
 */
#include "app/shell/move_to_applications.h"

namespace vandrel {

bool isInApplicationsFolder() { return true; }

ApplicationMover ApplicationMover::onThisSystem() {
    return ApplicationMover{
        .isInApplicationsFolder = [] { return vandrel::isInApplicationsFolder(); },
        .isHidden = [] { return false; },
        .askToMove = [] { return false; },
        .move = [] { return false; },
        .relaunch = [] { return false; },
        .trashOldCopy = [] {},
        .showMoveFailed = [] {},
    };
}

bool moveToApplicationsIfNeeded(Preferences& preferences, const ApplicationMover& mover) {
    // A hidden start leaves without recording a refusal, so a later visible launch can still ask.
    if (mover.isInApplicationsFolder() || mover.isHidden() || preferences.declinedMoveToApplications()) return false;
    if (!mover.askToMove()) {
        preferences.setDeclinedMoveToApplications(true);
        return false;
    }
    if (!mover.move()) {
        mover.showMoveFailed();
        return false;
    }
    if (!mover.relaunch()) return false;
    mover.trashOldCopy();
    return true;
}

}  // namespace vandrel
