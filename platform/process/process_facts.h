#pragma once

// What /proc tells of a running process.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vandrel {

// What /proc tells of one process; every reader gives none when it cannot tell.
namespace ProcessFacts {
std::optional<std::uint64_t> startTime(pid_t pid);  // clock ticks since boot
std::optional<pid_t> parent(pid_t pid);
std::optional<std::string> executable(pid_t pid);  // the kernel's path, maybe ending " (deleted)"

// One run of a program: a later process given the same pid starts at another time.
struct Run {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    bool operator==(const Run&) const = default;
};
std::optional<Run> runOf(pid_t pid);
bool isRunning(const Run& run);
// The value of one variable of the environment it started with; none when unset or empty.
std::optional<std::string> environmentValue(pid_t pid, std::string_view name);
}  // namespace ProcessFacts

}  // namespace vandrel
