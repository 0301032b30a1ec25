#pragma once

// Private scratch folders for libraries that spill temporary files to disk
// (libvips writes large intermediate images where TMPDIR points). Each process
// gets a folder of its own under <cache>/Vandrel/Work and holds a lock on it for
// as long as it runs, so the folders of processes that were killed or crashed
// can be told apart and removed by the next start.

#include <filesystem>
#include <optional>

namespace vandrel::work_folders {

// <cache>/Vandrel/Work.
std::filesystem::path defaultRoot();

// Makes "work-<pid>-XXXXXX" (0700) under `root`, which is made private when
// missing, and keeps it locked for the life of the process. Absent when the root
// is not a real folder of this user or nothing can be made there.
std::optional<std::filesystem::path> makeOwn(const std::filesystem::path& root);

// Removes the folders under `root` named as makeOwn names them whose process
// has ended: a real folder of this user, not locked, whose pid no longer runs.
// Only the files directly inside are removed; links are removed as links, never
// followed; a folder holding anything else is left. A root that is a link or not
// ours is left alone. Gives the number of folders removed.
int sweepStale(const std::filesystem::path& root);

// What the picture libraries use at start: sweeps the default root, then makes
// this process's folder there; failing that, a private "vandrel-work-XXXXXX"
// in the temporary folder.
std::optional<std::filesystem::path> claimForLibraries();

}  // namespace vandrel::work_folders
