#include "engines/zip/zip_deflate_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

namespace vandrel {
namespace {

enum class State {
    waiting,   // nothing done yet
    running,   // a pool thread is deflating it
    paused,    // begun, stopped between chunks
    finished,  // opened and deflated to the end, or failed
    taken,     // handed to the writer, or dropped
};

}  // namespace

struct ZipDeflateAhead::Shared {
    struct Entry {
        std::filesystem::path source;
        State state = State::waiting;
        bool queued = false;    // a pool job for it is posted and not yet started
        bool handOver = false;  // its turn has come: pause for the writer
        bool opened = false;
        RegularFile file;
        std::optional<FileFailureReason> openFailure;
        std::unique_ptr<ZipDeflater> deflater;
        std::deque<std::vector<unsigned char>> spooled;
        std::optional<ZipError> error;
    };

    Shared(std::vector<std::filesystem::path> sources, ThreadPool* pool, Limits limits, std::stop_token stop)
        : pool(pool), limits(limits), stop(std::move(stop)) {
        entries.resize(sources.size());
        for (std::size_t index = 0; index < sources.size(); ++index) {
            entries[index].source = std::move(sources[index]);
        }
    }

    ThreadPool* const pool;
    const Limits limits;
    const std::stop_token stop;
    const std::uint64_t chunkBound = ZipDeflater::chunkOutputBound();

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    std::size_t current = 0;  // the entry whose turn it is
    std::uint64_t held = 0;   // spooled bytes, and room reserved for chunks being deflated
    std::size_t running = 0;
    bool abandoned = false;
    // Spool runs let go, kept for reuse: fresh memory for every run would
    // cost a page fault per page spooled. Kept only while they fit beside
    // what is held.
    std::vector<std::vector<unsigned char>> freeRuns;

    bool roomForChunk() const { return held + chunkBound <= limits.spoolBytes; }

    // A run to spool into, empty. Called under the lock.
    std::vector<unsigned char> freshRun() {
        if (freeRuns.empty()) {
            std::vector<unsigned char> run;
            run.reserve(runSize);
            return run;
        }
        std::vector<unsigned char> run = std::move(freeRuns.back());
        freeRuns.pop_back();
        return run;
    }

    // Takes back a run whose bytes are no longer held. Called under the lock.
    void letGo(std::vector<unsigned char>&& run) {
        held -= std::min<std::uint64_t>(held, run.size());
        if (run.capacity() == runSize && held + (freeRuns.size() + 1) * runSize <= limits.spoolBytes) {
            run.clear();
            freeRuns.push_back(std::move(run));
        }
    }

    static constexpr std::size_t runSize = 262144;
};

namespace {

using Shared = std::shared_ptr<ZipDeflateAhead::Shared>;

void advance(const Shared& shared, std::size_t index);

// Posts a job for every entry ahead of the current one that has work left,
// while there is room for it. Called under the lock.
void postAhead(const Shared& shared) {
    ZipDeflateAhead::Shared& ahead = *shared;
    if (ahead.pool == nullptr) {
        return;
    }
    const std::size_t end = std::min(ahead.entries.size(), ahead.current + 1 + ahead.limits.entries);
    for (std::size_t index = ahead.current + 1; index < end && !ahead.abandoned; ++index) {
        auto& entry = ahead.entries[index];
        if (!ahead.roomForChunk()) {
            return;
        }
        if ((entry.state == State::waiting || entry.state == State::paused) && !entry.queued) {
            entry.queued = true;
            ahead.pool->post([shared, index] { advance(shared, index); });
        }
    }
}

// Deflates one entry ahead of its turn until it ends, fails, or meets the
// bound. While it runs, only this thread touches the entry's fields besides
// its state.
void advance(const Shared& shared, std::size_t index) {
    ZipDeflateAhead::Shared& ahead = *shared;
    auto& entry = ahead.entries[index];
    {
        std::lock_guard lock(ahead.mutex);
        entry.queued = false;
        if (ahead.abandoned || (entry.state != State::waiting && entry.state != State::paused) ||
            !ahead.roomForChunk()) {
            return;
        }
        entry.state = State::running;
        ++ahead.running;
    }

    State outcome = State::finished;
    if (!entry.opened) {
        ZipDeflateAhead::openSource(entry.source, entry.file, entry.openFailure);
        entry.opened = true;
    }
    // An empty source is stored without a pass; the writer sees it so itself.
    const bool deflate = !entry.openFailure && entry.file.status.st_size != 0;
    if (deflate && !entry.deflater) {
        auto started = ZipDeflater::start();
        if (auto* fault = std::get_if<ZipFault>(&started)) {
            entry.error = *fault;
        } else {
            entry.deflater = std::move(std::get<std::unique_ptr<ZipDeflater>>(started));
        }
    }
    if (entry.deflater && !entry.error) {
        std::uint64_t reserved = 0;
        // Runs are filled to the brim before the next is begun. While the
        // entry runs, only this thread touches its spool.
        const auto sink = [&](const unsigned char* bytes, std::size_t count) -> std::optional<ZipError> {
            {
                std::lock_guard lock(ahead.mutex);
                ahead.held += count;
            }
            while (count > 0) {
                if (entry.spooled.empty() || entry.spooled.back().size() == ZipDeflateAhead::Shared::runSize) {
                    std::lock_guard lock(ahead.mutex);
                    entry.spooled.push_back(ahead.freshRun());
                }
                auto& run = entry.spooled.back();
                const std::size_t part = std::min(count, ZipDeflateAhead::Shared::runSize - run.size());
                run.insert(run.end(), bytes, bytes + part);
                bytes += part;
                count -= part;
            }
            return std::nullopt;
        };
        const auto pause = [&] {
            std::lock_guard lock(ahead.mutex);
            ahead.held -= reserved;
            reserved = 0;
            if (ahead.abandoned || entry.handOver || !ahead.roomForChunk()) {
                return true;
            }
            reserved = ahead.chunkBound;
            ahead.held += reserved;
            return false;
        };
        std::variant<ZipDeflater::Progress, ZipError> progress = ZipFault::output(FileFailureReason::writeFailed());
        try {
            progress = entry.deflater->run(entry.file.descriptor.get(), sink, ahead.stop, pause);
        } catch (const std::exception&) {
            // Out of memory for a spooled run: the archive fails as any other unexpected error would.
        }
        std::lock_guard lock(ahead.mutex);
        ahead.held -= reserved;
        if (const auto* error = std::get_if<ZipError>(&progress)) {
            entry.error = *error;
        } else if (std::get<ZipDeflater::Progress>(progress) == ZipDeflater::Progress::paused) {
            outcome = State::paused;
        }
        if (outcome == State::finished && !entry.deflater->shrank()) {
            // Stored, or failed: the stream is of no use.
            for (auto& run : entry.spooled) {
                ahead.letGo(std::move(run));
            }
            entry.spooled.clear();
        }
    }

    std::lock_guard lock(ahead.mutex);
    entry.state = outcome;
    --ahead.running;
    ahead.changed.notify_all();
    postAhead(shared);
}

}  // namespace

void ZipDeflateAhead::openSource(const std::filesystem::path& source, RegularFile& file,
                                 std::optional<FileFailureReason>& failure) {
    if (const std::error_code error = openRegularFile(source, file, {.followFinalSymlink = false})) {
        failure = error == std::errc::no_such_file_or_directory ? FileFailureReason::fileNotFound()
                                                                : FileFailureReason::unreadable();
    }
}

ZipDeflateAhead::ZipDeflateAhead(std::vector<std::filesystem::path> sources, ThreadPool* pool, Limits limits,
                                 std::stop_token stop)
    : shared_(std::make_shared<Shared>(std::move(sources), pool, limits, std::move(stop))) {}

ZipDeflateAhead::~ZipDeflateAhead() {
    std::unique_lock lock(shared_->mutex);
    shared_->abandoned = true;
    shared_->changed.wait(lock, [&] { return shared_->running == 0; });
    // Jobs still queued find the work abandoned and touch nothing.
    for (auto& entry : shared_->entries) {
        entry.state = State::taken;
        entry.file = RegularFile{};
        entry.deflater.reset();
        entry.spooled.clear();
    }
}

ZipDeflateAhead::Turn ZipDeflateAhead::take(std::size_t index) {
    Shared& ahead = *shared_;
    std::unique_lock lock(ahead.mutex);
    ahead.current = index;
    postAhead(shared_);
    auto& entry = ahead.entries[index];
    entry.handOver = true;
    ahead.changed.wait(lock, [&] { return entry.state != State::running; });
    entry.state = State::taken;

    Turn turn;
    const bool opened = entry.opened;
    turn.file = std::move(entry.file);
    turn.openFailure = entry.openFailure;
    turn.pass.deflater = std::move(entry.deflater);
    turn.pass.spooled = std::move(entry.spooled);
    turn.pass.error = entry.error;
    std::weak_ptr<Shared> weak = shared_;
    turn.pass.written = [weak](std::vector<unsigned char>&& run) {
        if (const auto shared = weak.lock()) {
            std::lock_guard lock(shared->mutex);
            shared->letGo(std::move(run));
            postAhead(shared);
        }
    };
    lock.unlock();

    if (!opened) {
        openSource(ahead.entries[index].source, turn.file, turn.openFailure);
    }
    return turn;
}

}  // namespace vandrel
