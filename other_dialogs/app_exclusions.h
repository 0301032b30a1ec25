#pragma once

// The programs in which the attached bar never appears.

#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vandrel {

// Programs in which the attached bar never appears: password managers, hardware wallets and the
// desktop's keyring managers, plus the programs the user picks. Members are program names or
// desktop-file ids, compared exactly (case-sensitive, no trimming).
struct AppExclusions {
    std::set<std::string> bundleIDs;

    // The standard members: program names, because they name a process however it was started.
    static const AppExclusions& standard();

    AppExclusions adding(const std::set<std::string>& more) const;
    // An absent identity is never excluded.
    bool contains(const std::optional<std::string>& identity) const;
    bool containsAny(const std::vector<std::string>& identities) const;

    bool operator==(const AppExclusions&) const = default;
};

}  // namespace vandrel
