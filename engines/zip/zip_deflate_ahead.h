#pragma once

// Entries of an archive encoded ahead of the one being written.

#include "engines/zip/zip_writer.h"
#include "platform/async/thread_pool.h"
#include "platform/files/regular_file.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vandrel {

// Encodes the entries after the one being written on a thread pool (their
// deflate streams, or for those that deflate does not shrink, their bytes
// read again), so that an archive keeps every core busy while its entries
// are still written one after another, each exactly as the writer alone
// would write it.
//
// Work ahead is bounded: at most `entries` entries past the current one, and
// at most `spoolBytes` of their data held at once. The entries are taken up
// in order, except that one large enough to hold the writer up on its own is
// begun early, with a smaller share of the spool. A pass that meets the
// bound pauses between chunks and goes on later, on the pool or in the
// writer's own turn. The writer never waits for a job that has not started:
// it takes such an entry over and encodes it itself, so a pool busy with
// other work (or with this very archive's writer) cannot stall it.
class ZipDeflateAhead {
public:
    struct Limits {
        std::size_t entries = 8;
        std::uint64_t spoolBytes = 64000000;
    };

    // An entry's turn: its source open for reading, or why it could not be
    // opened, and its data made so far.
    struct Turn {
        RegularFile file;
        std::optional<FileFailureReason> openFailure;
        ZipBegunPass pass;
    };

    // Opens a source for the archive: read-only, never following a final
    // symbolic link nor waiting on anything but a regular file.
    static void openSource(const std::filesystem::path& source, RegularFile& file,
                           std::optional<FileFailureReason>& failure);

    // With no pool, or room for no entry ahead, each entry is deflated only in its turn.
    ZipDeflateAhead(std::vector<std::filesystem::path> sources, ThreadPool* pool, Limits limits, std::stop_token stop);
    // Stops the work ahead and waits for the passes still running to pause.
    ~ZipDeflateAhead();
    ZipDeflateAhead(const ZipDeflateAhead&) = delete;
    ZipDeflateAhead& operator=(const ZipDeflateAhead&) = delete;

    // The entry at `index`; entries are taken in order, each once.
    Turn take(std::size_t index);

    // What the pool's jobs share with the writer; they may outlive this object.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace vandrel
