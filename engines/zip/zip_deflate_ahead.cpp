#include "engines/zip/zip_deflate_ahead.h"

#include <sys/stat.h>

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
    running,   // a pool thread is encoding it
    paused,    // begun, stopped between chunks
    finished,  // opened and encoded to the end, or failed
    taken,     // handed to the writer, or dropped
};

}  // namespace

struct ZipDeflateAhead::Shared {
    struct Entry {
        std::filesystem::path source;
        std::uint64_t sizeHint = 0;  // its size when the archive began, for planning only
        State state = State::waiting;
        bool queued = false;    // a pool job for it is posted and not yet started
        bool begun = false;     // taken up ahead of its turn: it counts against the entry bound
        bool handOver = false;  // its turn has come: pause for the writer
        bool opened = false;
        RegularFile file;
        std::optional<FileFailureReason> openFailure;
        std::unique_ptr<ZipEntryEncoder> encoder;
        std::deque<std::vector<unsigned char>> spooled;
        std::uint64_t spooledBytes = 0;
        std::optional<ZipError> error;
    };

    // An entry that may begin while it is still far from its turn, from the
    // writer's turn `turn` on.
    struct Early {
        std::size_t turn = 0;
        std::size_t index = 0;
    };

    Shared(std::vector<std::filesystem::path> sources, ThreadPool* pool, Limits limits, std::stop_token stop)
        : pool(pool), limits(limits), stop(std::move(stop)) {
        entries.resize(sources.size());
        for (std::size_t index = 0; index < sources.size(); ++index) {
            entries[index].source = std::move(sources[index]);
        }
        if (pool != nullptr && limits.entries > 0) {
            planEarlyEntries();
        }
    }

    ThreadPool* const pool;
    const Limits limits;
    const std::stop_token stop;
    const std::uint64_t chunkBound = ZipEntryEncoder::chunkOutputBound();

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Entry> entries;
    std::size_t current = 0;  // the entry whose turn it is
    std::size_t begun = 0;    // entries past the current one taken up ahead of their turn
    std::uint64_t held = 0;   // spooled bytes, and room reserved for chunks being encoded
    std::size_t running = 0;
    bool abandoned = false;
    // Spool runs let go, kept for reuse: fresh memory for every run would
    // cost a page fault per page spooled. Kept only while they fit beside
    // what is held.
    std::vector<std::vector<unsigned char>> freeRuns;
    std::vector<Early> early;      // by turn
    std::size_t earlyPlanned = 0;  // those of `early` whose turn has come are in `earlyNow`
    std::vector<std::size_t> earlyNow;

    bool roomForChunk() const { return held + chunkBound <= limits.spoolBytes; }

    // Whether the entry lies within the bounded stretch after the current one.
    bool inWindow(std::size_t index) const { return index <= current + limits.entries; }

    // An entry begun long before its turn holds at most a quarter of the
    // spool, so that the entries nearer their turn always find room.
    bool mayDeflateChunk(const Entry& entry, std::size_t index) const {
        return roomForChunk() &&
               (inWindow(index) || entry.spooledBytes + chunkBound <= limits.spoolBytes / earlySpoolShare);
    }

    // Takes the entries' sizes as they are now, and plans which may begin
    // early. A large entry, encoded on one core only in the stretch before its
    // turn, would keep the writer waiting while the other cores idle. So an
    // entry may begin once the entries between the current one and it are
    // together no larger than it times the pool's workers: by the time they
    // are written, it is too.
    void planEarlyEntries() {
        // Larger sources fail in their turn anyway; the bound keeps the sums below from overflowing.
        constexpr std::uint64_t largestPlanned = std::uint64_t{1} << 40;
        std::vector<std::uint64_t> before(entries.size() + 1, 0);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            struct stat status {};
            if (::lstat(entries[index].source.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
                entries[index].sizeHint = std::min(static_cast<std::uint64_t>(status.st_size), largestPlanned);
            }
            before[index + 1] = before[index] + entries[index].sizeHint;
        }
        const std::uint64_t workers = pool->workerCount();
        for (std::size_t index = limits.entries + 1; index < entries.size(); ++index) {
            const std::uint64_t reach = entries[index].sizeHint * workers;
            if (reach == 0) {
                continue;
            }
            const std::uint64_t from = before[index] - std::min(before[index], reach);
            // The first turn t with the entries t+1 .. index-1 within reach.
            const auto first = std::lower_bound(before.begin() + 1,
                                                before.begin() + static_cast<std::ptrdiff_t>(index) + 1, from);
            const auto turn = static_cast<std::size_t>(first - before.begin()) - 1;
            if (turn + limits.entries < index) {
                early.push_back({turn, index});
            }
        }
        std::stable_sort(early.begin(), early.end(), [](const Early& a, const Early& b) { return a.turn < b.turn; });
    }

    // The entries that may begin early at this turn, nearest first. Called under the lock.
    const std::vector<std::size_t>& earlyEntriesNow() {
        const std::size_t known = earlyNow.size();
        while (earlyPlanned < early.size() && early[earlyPlanned].turn <= current) {
            earlyNow.push_back(early[earlyPlanned++].index);
        }
        if (earlyNow.size() != known) {
            std::sort(earlyNow.begin(), earlyNow.end());
        }
        // Those now within the stretch after the current entry are no longer early, nor ever again.
        std::erase_if(earlyNow, [&](std::size_t index) { return inWindow(index); });
        return earlyNow;
    }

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
    static constexpr std::uint64_t earlySpoolShare = 4;
};

namespace {

using Shared = std::shared_ptr<ZipDeflateAhead::Shared>;

void advance(const Shared& shared, std::size_t index);

// Posts a job for every entry ahead of the current one that has work left
// and room for it: first the large entries begun early, then the stretch
// after the current one, in order. Called under the lock.
void postAhead(const Shared& shared) {
    ZipDeflateAhead::Shared& ahead = *shared;
    if (ahead.pool == nullptr || ahead.abandoned) {
        return;
    }
    const auto postIfDue = [&](std::size_t index) {
        auto& entry = ahead.entries[index];
        const bool idle = (entry.state == State::waiting || entry.state == State::paused) && !entry.queued;
        // An entry empty when the archive began has nothing to encode: the
        // writer opens it in its turn, without a trip through the pool.
        if (!idle || entry.sizeHint == 0 || (!entry.begun && ahead.begun >= ahead.limits.entries) ||
            !ahead.mayDeflateChunk(entry, index)) {
            return;
        }
        if (!entry.begun) {
            entry.begun = true;
            ++ahead.begun;
        }
        entry.queued = true;
        ahead.pool->post([shared, index] { advance(shared, index); });
    };
    for (const std::size_t index : ahead.earlyEntriesNow()) {
        postIfDue(index);
    }
    const std::size_t end = std::min(ahead.entries.size(), ahead.current + 1 + ahead.limits.entries);
    for (std::size_t index = ahead.current + 1; index < end && ahead.roomForChunk(); ++index) {
        postIfDue(index);
    }
}

// Encodes one entry ahead of its turn until it ends, fails, or meets the
// bound. While it runs, only this thread touches the entry's fields besides
// its state.
void advance(const Shared& shared, std::size_t index) {
    ZipDeflateAhead::Shared& ahead = *shared;
    auto& entry = ahead.entries[index];
    {
        std::lock_guard lock(ahead.mutex);
        entry.queued = false;
        if (ahead.abandoned || (entry.state != State::waiting && entry.state != State::paused) ||
            !ahead.mayDeflateChunk(entry, index)) {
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
    const bool encode = !entry.openFailure && entry.file.status.st_size != 0;
    if (encode && !entry.encoder) {
        auto started = ZipEntryEncoder::start();
        if (auto* fault = std::get_if<ZipFault>(&started)) {
            entry.error = *fault;
        } else {
            entry.encoder = std::move(std::get<std::unique_ptr<ZipEntryEncoder>>(started));
        }
    }
    if (entry.encoder && !entry.error) {
        std::uint64_t reserved = 0;
        const auto dropSpool = [&] {
            std::lock_guard lock(ahead.mutex);
            for (auto& run : entry.spooled) {
                ahead.letGo(std::move(run));
            }
            entry.spooled.clear();
            entry.spooledBytes = 0;
        };
        // Runs are filled to the brim before the next is begun. While the
        // entry runs, only this thread touches its spool.
        const auto spool = [&](const unsigned char* bytes, std::size_t count) -> std::optional<ZipError> {
            {
                std::lock_guard lock(ahead.mutex);
                ahead.held += count;
                entry.spooledBytes += count;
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
        const ZipEntryEncoder::Sink sink{spool, [&]() -> std::optional<ZipError> {
                                             dropSpool();
                                             return std::nullopt;
                                         }};
        const auto pause = [&] {
            std::lock_guard lock(ahead.mutex);
            ahead.held -= reserved;
            reserved = 0;
            if (ahead.abandoned || entry.handOver || !ahead.mayDeflateChunk(entry, index)) {
                return true;
            }
            reserved = ahead.chunkBound;
            ahead.held += reserved;
            return false;
        };
        std::variant<ZipEntryEncoder::Progress, ZipError> progress = ZipFault::output(FileFailureReason::writeFailed());
        try {
            progress = entry.encoder->run(entry.file.descriptor.get(), sink, ahead.stop, pause);
        } catch (const std::exception&) {
            // Out of memory for a spooled run: the archive fails as any other unexpected error would.
        }
        {
            std::lock_guard lock(ahead.mutex);
            ahead.held -= reserved;
        }
        if (const auto* error = std::get_if<ZipError>(&progress)) {
            entry.error = *error;
            dropSpool();
        } else if (std::get<ZipEntryEncoder::Progress>(progress) == ZipEntryEncoder::Progress::paused) {
            outcome = State::paused;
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
        if (error == std::errc::no_such_file_or_directory) {
            failure = FileFailureReason::fileNotFound();
        } else if (error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system) {
            failure = FileFailureReason::tooManyOpenFiles();
        } else {
            failure = FileFailureReason::unreadable();
        }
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
        entry.encoder.reset();
        entry.spooled.clear();
    }
}

ZipDeflateAhead::Turn ZipDeflateAhead::take(std::size_t index) {
    Shared& ahead = *shared_;
    std::unique_lock lock(ahead.mutex);
    ahead.current = index;
    auto& entry = ahead.entries[index];
    entry.handOver = true;
    if (entry.begun) {
        entry.begun = false;
        --ahead.begun;
    }
    postAhead(shared_);
    ahead.changed.wait(lock, [&] { return entry.state != State::running; });
    entry.state = State::taken;

    Turn turn;
    const bool opened = entry.opened;
    turn.file = std::move(entry.file);
    turn.openFailure = entry.openFailure;
    turn.pass.encoder = std::move(entry.encoder);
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
