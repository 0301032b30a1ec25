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
// The value of one variable of the environment it started with; none when unset or empty.
std::optional<std::string> environmentValue(pid_t pid, std::string_view name);
}  // namespace ProcessFacts

}  // namespace vandrel
