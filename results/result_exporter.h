#pragma once

// Saving results where the user wants them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "results/ready_file.h"

namespace vandrel {

// Saving results where the user wants them: into a folder beside what is
// there already, or over a file the user chose. Ready files themselves are only
// ever read. Every save writes a hidden temporary file beside its destination
// (".vandrel-<UUID>.tmp"), flushes it to disk and only then gives it its name,
// so a kill or power cut never leaves a part-written file under a result's
// name, and a temporary left by one is never taken for a result. Failures are
// the file system's own errors, originalRefused() or sourceChanged().
namespace ResultExporter {

// The error of a save that would write over one of the originals being fixed.
std::error_code originalRefused();
// The error of a save whose file is not the version it must give: an original
// written, truncated or replaced since it was checked, or any file written while
// it was copied. The copy is not what was checked, and is not kept.
std::error_code sourceChanged();
// The errors of a save whose file could not be read (gone, not a regular file, not this user's to
// read, or failing as it was read): the errno, in a category of their own, so that they are never
// taken for the destination's.
const std::error_category& sourceErrors();

struct ExportFailure {
    std::string name;
    std::error_code error;
    friend bool operator==(const ExportFailure&, const ExportFailure&) = default;
};

struct ExportOutcome {
    std::vector<std::filesystem::path> saved;  // where the saved files went, in order
    std::vector<ExportFailure> failures;       // the files that could not be saved, in order
    // A stop ended the save between two files (or in one, whose temporary went): the files after
    // the last saved or failed one were left.
    bool stopped = false;
};

// A save holds a lock on its temporary until the temporary has its name, so a
// temporary nobody holds belongs to a save that was killed or lost its power.
// Where the file system cannot lock, a temporary unchanged for
// staleTemporaryAge is taken for one: no save runs that long without writing.
// A temporary changed within settlingTime is always left, for the moment
// between a save making it and locking it.
inline constexpr std::chrono::hours staleTemporaryAge{1};
inline constexpr std::chrono::seconds settlingTime{5};

// Removes the temporaries of saves that never finished from `folder`: only
// regular files of this user, named as a save names them and left over as
// above; never a link, a folder or anything else. Every save into a folder
// does this first, and a start does it in the folder last saved into. Gives
// how many went.
int removeStaleTemporaries(const std::filesystem::path& folder,
                           std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// True when some rendered copy (not an original) is gone from its location:
// the results sweeper or a delivery removed it and the result must be made
// again. Originals are never checked; an empty list has not expired.
bool hasExpired(const std::vector<ReadyFile>& files);

// The originals among `files` that are no longer the version that was checked
// (written, truncated or replaced since, or gone), by location, in order: a copy
// of them would not be what the person was shown. Rendered copies and originals
// never checked are not among them.
std::vector<std::filesystem::path> changedOriginals(const std::vector<ReadyFile>& files);

// The originals among `files` that can't be read now, each with its source error, in order: a
// copy or a drag of them would hand over nothing. Rendered copies are not among them.
std::vector<ExportFailure> unreadableOriginals(const std::vector<ReadyFile>& files);

// Copies each ready file, in order, into `folder` under its name, or under
// the first free numbered name when that one is taken ("photo 2.jpg"); two
// files of one name in one call become "x.jpg" and "x 2.jpg". Nothing in the
// folder is ever overwritten: the name is given without replacing, and a name
// taken meanwhile moves on to the next number. A failing file is noted and the
// others are still saved. An original that is no longer the version that was
// checked fails with sourceChanged. A name that is not a single path component
// (empty, ".", "..", holding "/") fails with invalid_argument.
//
// Each file is on disk before it takes its name; the folder, with every name
// given, is flushed once at the end, before the outcome is given. A stop is
// looked at before each file and while one is copied: the save ends there,
// removes the temporary of the file it was copying, and the log says how many
// files were saved and how many left.
ExportOutcome exportFiles(const std::vector<ReadyFile>& files, const std::filesystem::path& folder,
                          std::stop_token stop = {});

// Writes the ready file over `destination`, which the user chose and agreed to
// replace. Nothing happens when both are the same file (same device and inode,
// links followed). When `destination` is one of `originals` (the same test), it
// is refused with originalRefused() and nothing changes. An existing file is
// replaced in one step by the hidden copy, which takes its mode, owner and
// group first (as far as the user may set them), so it keeps its permissions
// and is never half-written; on failure the copy is removed and the file is
// untouched. A symbolic link at `destination` is replaced, never written
// through.
std::error_code replace(const ReadyFile& file, const std::filesystem::path& destination,
                        const std::vector<std::filesystem::path>& originals = {});

}  // namespace ResultExporter

namespace UniqueFileName {

// `name` when it is free, otherwise the first free numbered name: the stem, a
// space, n from 2 on, then "." and the extension when there is one
// ("x.png" -> "x 2.png", "notes" -> "notes 2", "archive.tar.gz" ->
// "archive.tar 2.gz"). Where the numbered name would pass the length limit of
// a name, the stem is shortened by whole characters to make room.
std::string make(std::string_view name, const std::function<bool(const std::string&)>& isTaken);

// The n-th numbered form of `name` as above.
std::string numbered(std::string_view name, std::uint64_t n);

}  // namespace UniqueFileName

}  // namespace vandrel
