#pragma once

// Starting other programs detached from ours.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vandrel::process {

// Starts `program` with `arguments` in a session of its own, with standard
// streams on /dev/null and no other descriptor, so it outlives us and our process
// group; it is reaped when it ends. Only an absolute path to an executable regular
// file is started: no shell, no PATH. True when the process was started.
bool launchDetached(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Where a program named in a desktop entry lies: a name with a slash is taken as
// it is (when absolute), a bare name is looked up in $PATH's absolute folders.
// Empty when no executable regular file is found.
std::filesystem::path findProgram(std::string_view name);

}  // namespace vandrel::process
