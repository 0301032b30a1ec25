#pragma once

// How many files this process may hold open at once.

#include <cstdint>

namespace vandrel {

struct OpenFilesLimit {
    std::uint64_t soft = 0;  // what opens are held to now
    std::uint64_t hard = 0;  // how far the soft limit may be raised

    bool operator==(const OpenFilesLimit&) const = default;
};

// The limit now; none known reads as zero.
OpenFilesLimit openFilesLimit();

// Raises the soft limit to the hard one, where the system allows: a desktop session often starts
// programs at 1,024 for the sake of old programs that wait with select(), which Vandrel never
// does, while a batch of thousands of files needs more. Says in the log what the limit is, and
// gives it.
OpenFilesLimit raiseOpenFilesLimit();

}  // namespace vandrel
