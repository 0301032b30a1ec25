#pragma once

// Transparent huge pages for the large buffers of the libraries we call.

#include <optional>
#include <string>
#include <string_view>

namespace vandrel::huge_pages {

// The value GLIBC_TUNABLES takes to have glibc's malloc ask for transparent
// huge pages (the given value, or none, with the tunable added); nothing when
// the value already says whether malloc asks for them: that choice stands.
std::optional<std::string> tunablesAskingForThem(std::optional<std::string_view> tunables);

// Starts the program once more, the same process with the same arguments,
// with glibc asked for huge pages, when the kernel gives them on request
// only. Returns when they are asked for already, when the kernel gives them
// always or never, or when the program could not be started again; the
// environment is then as it was, so programs started later get the user's own.
// Call it first in main, before any thread or library starts.
void askForThem(char** argv);

}  // namespace vandrel::huge_pages
