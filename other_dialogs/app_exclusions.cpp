/*
 * Keeps a built-in set of program identities and tests identities against it. The standard set is
 * built once and shared; adding() widens a copy, so the shared set stays as it was.
 */
#include "other_dialogs/app_exclusions.h"

namespace vandrel {

const AppExclusions& AppExclusions::standard() {
    static const AppExclusions exclusions{{
        "keepassxc",
        "bitwarden",
        "1password",
        "Enpass",
        "nordpass",
        "proton-pass",
        "keeperpasswordmanager",
        "ledger-live-desktop",
        "trezor-suite",
        "seahorse",
        "kwalletmanager5",
    }};
    return exclusions;
}

AppExclusions AppExclusions::adding(const std::set<std::string>& more) const {
    AppExclusions result = *this;
    result.bundleIDs.insert(more.begin(), more.end());
    return result;
}

// The lookup is by exact bytes: "Enpass" is found in the standard set, "enpass" is not.
bool AppExclusions::contains(const std::optional<std::string>& identity) const {
    return identity && bundleIDs.contains(*identity);
}

bool AppExclusions::containsAny(const std::vector<std::string>& identities) const {
    for (const std::string& identity : identities) {
        if (bundleIDs.contains(identity)) return true;
    }
    return false;
}

}  // namespace vandrel
