#pragma once

// Writing a file so that it is either wholly old or wholly new.

#include <sys/types.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vandrel::files {

// Replaces the file at `path` with `bytes` so that a reader, or a crash at any
// moment, sees either the old content or the new one, never a part: the bytes go
// to a temporary file beside the target (same folder, so the rename stays on one
// file system), which gets `mode` whatever the umask, is flushed to disk and then
// renamed over the target. The folder must exist. A symbolic link at `path` is
// replaced, never followed. Gives the errno of the first failing step; the
// temporary file is gone on every path out.
std::error_code writeAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode);

}  // namespace vandrel::files
