#pragma once

// Saving results where the user wants them.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "results/ready_file.h"

namespace vandrel {

// Saving results where the user wants them: into a folder beside what is
// there already, or over the original file. Ready files themselves are only
// ever read. Failures are the file system's own errors.
namespace ResultExporter {

// True when some rendered copy (not an original) is gone from its location:
// the results sweeper or a delivery removed it and the result must be made
// again. Originals are never checked; an empty list has not expired.
bool hasExpired(const std::vector<ReadyFile>& files);

// Copies each ready file, in order, into `folder` under its name, or under
// the first free numbered name when that one is taken ("photo 2.jpg"); two
// files of one name in one call become "x.jpg" and "x 2.jpg". Nothing in the
// folder is ever overwritten. Gives the destinations in order; the first
// failing copy ends the call with its error, leaving earlier copies in place.
// A name that is not a single path component (empty, ".", "..", holding "/")
// fails with invalid_argument before anything is copied for it.
std::variant<std::vector<std::filesystem::path>, std::error_code> exportFiles(const std::vector<ReadyFile>& files,
                                                                              const std::filesystem::path& folder);

// Writes the ready file over `original`. Nothing happens when both name the
// same file (symbolic links resolved). An existing original is replaced in one
// step by a hidden copy made beside it, which takes the original's mode, owner
// and group first (as far as the user may set them), so the original keeps its
// permissions and is never half-written; on failure the copy is removed and
// the original is untouched. A missing original is a plain copy.
std::error_code replace(const ReadyFile& file, const std::filesystem::path& original);

}  // namespace ResultExporter

namespace UniqueFileName {

// `name` when it is free, otherwise the first free numbered name: the stem, a
// space, n from 2 on, then "." and the extension when there is one
// ("x.png" -> "x 2.png", "notes" -> "notes 2", "archive.tar.gz" ->
// "archive.tar 2.gz").
std::string make(std::string_view name, const std::function<bool(const std::string&)>& isTaken);

// The n-th numbered form of `name` as above.
std::string numbered(std::string_view name, std::uint64_t n);

}  // namespace UniqueFileName

}  // namespace vandrel
