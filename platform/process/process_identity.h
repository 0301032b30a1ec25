#pragma once

// The names a running program goes by.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vandrel {

// The names a running program goes by, for matching it against a list of programs the user or we
// chose: its program name and, where it tells, its desktop-file id.
namespace ProcessIdentity {

// The last component of /proc/<pid>/exe, with the kernel's " (deleted)" dropped.
std::optional<std::string> programName(pid_t pid);

// FLATPAK_ID, else GIO_LAUNCHED_DESKTOP_FILE made into an id, from /proc/<pid>/environ. Only these
// two variables are looked at.
std::optional<std::string> desktopFileId(pid_t pid);

// The desktop-file id of a desktop file: the path below its `applications` folder with "/" turned
// into "-" (else the file name), without ".desktop".
std::string desktopFileIdFromPath(const std::filesystem::path& desktopFile);

// Every identity known of the process, program name first; empty when it cannot be read.
std::vector<std::string> of(pid_t pid);

}  // namespace ProcessIdentity
}  // namespace vandrel
