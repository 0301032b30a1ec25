#pragma once

// When the changes of a file on show have settled, so that it is read whole and once, and when it
// is to be told as being written instead.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/async/clock.h"

namespace vandrel {

// The timing of one watch's changes, kept apart from how they are found (the kernel's events, or
// looks at the files' stamps) so that the rules can be followed on any clock.
//
// A file's changes come in bursts: each change within `quiet` of the one before belongs to the
// burst. A burst settles, and its file is told as changed, once no change came for `quiet` after
// it ended with the file closed or replaced; a file still open for writing, one written in rounds
// (written again after it was closed, in the burst or within `stillWriting` of the last close),
// and one whose changes went on past `longest` without a close settle only once no change came
// for `stillWriting`, as the next round may be on its way. Until
// it settles the file is told as being written: once it has been written for `quiet` with the file
// open, at once when it is written in rounds, and at the latest once its burst has gone on for
// `longest`. So a file rewritten over and over is never read between two rounds, and a verdict
// shown for it never outlives the version it was made of by more than `longest`.
//
// A change found by a look at a file's stamp (where nothing tells of changes) is a burst of its
// own: it settles once a look finds the file as it was, `stillWriting` after its modification
// time (a writer may have it open still); a look that finds it changed again means it is being
// written. While such a burst is open the file is looked at every `quiet`.
//
// Settled files are told together: once no other file is settling, and at the latest `longest`
// after the first of them settled.
class ChangeSettling {
public:
    using Files = std::vector<std::filesystem::path>;

    static constexpr Duration quiet = std::chrono::milliseconds(200);
    static constexpr Duration longest = std::chrono::seconds(1);
    static constexpr Duration stillWriting = std::chrono::seconds(2);

    // What the kernel told of a file.
    enum class Event {
        written,   // its bytes were written, or it was cut
        closed,    // closed after writing
        replaced,  // made, deleted, or another file put at its name
        touched,   // its metadata changed
    };

    void noteEvent(const std::filesystem::path& file, Event event, TimePoint now);
    // A look found the file's stamp changed; `modified` is when it was last written by this clock,
    // as near as its modification time tells (the time of the look where it tells nothing).
    void noteLookedChanged(const std::filesystem::path& file, TimePoint modified, TimePoint now);
    // A look found the file as the look before.
    void noteLookedSame(const std::filesystem::path& file, TimePoint now);
    // A change that says nothing of writing (its folder went, or events were lost): told as
    // changed with the next settled files.
    void noteSettled(const std::filesystem::path& file, TimePoint now);

    // Whether the file's changes are followed by its events now, so that a look has nothing to add.
    bool isFollowedByEvents(const std::filesystem::path& file) const;
    // The files found changed by a look whose next look is due.
    Files looksDue(TimePoint now) const;
    std::optional<TimePoint> nextLook() const;

    struct Told {
        Files writing;  // began being written
        Files changed;  // settled
    };
    // What is to be told at `now`; each file told as being written is told as changed afterwards.
    Told due(TimePoint now);
    // When `due` next has something to tell, if ever.
    std::optional<TimePoint> nextDue(TimePoint now) const;

private:
    struct Burst {
        TimePoint since;
        TimePoint last;             // the latest change
        bool open = false;          // written and not closed since
        bool endedByClose = false;  // its latest write was closed
        bool inRounds = false;      // written again soon after it was closed
        bool byLook = false;        // found by looks, which alone can tell it settled
        bool seenSettled = false;   // a look found it as before, `stillWriting` after its change
        TimePoint lastLook{};
        bool toldWriting = false;
    };

    Burst& burstOf(const std::filesystem::path& file, TimePoint now);
    std::optional<TimePoint> settlesAt(const Burst& burst) const;
    bool isSettled(const Burst& burst, TimePoint now) const;
    std::optional<TimePoint> toldWritingAt(const Burst& burst) const;
    bool holdsSettledBack() const;

    std::map<std::filesystem::path, Burst> bursts_;
    // When a write of each file was last closed, for a little while: a write soon after is a round.
    std::map<std::filesystem::path, TimePoint> lastClosed_;
    std::set<std::filesystem::path> settled_;
    TimePoint firstSettled_{};
};

}  // namespace vandrel
