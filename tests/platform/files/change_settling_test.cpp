#include "platform/files/change_settling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/manual_executor.h"

namespace vandrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Event = ChangeSettling::Event;

// One watch's settling followed on a fake clock, as the watcher's thread follows it: woken at each
// change, at each time the rules name, and every `pollInterval` for a look at the files where
// nothing tells of changes, of which a fake disk keeps each version and when it was written.
class Timeline {
public:
    static constexpr Duration pollInterval = 2s;

    struct Told {
        Duration at;
        bool writing;  // else changed
        fs::path file;
    };

    // A change the kernel tells at `at` from the start.
    void event(Duration at, const fs::path& file, Event event) {
        changes_.emplace(at, [this, file, event] { settling_.noteEvent(file, event, now()); });
    }
    // A file where nothing tells of changes, written at `at`: only a look finds it.
    void writeUnseen(Duration at, const fs::path& file) {
        polled_[file];
        changes_.emplace(at, [this, file] {
            Version& version = polled_[file];
            version.number += 1;
            version.modified = now();
        });
    }

    // Runs until `end` from the start.
    void runUntil(Duration end) {
        for (;;) {
            std::optional<TimePoint> next;
            const auto consider = [&](std::optional<TimePoint> at) {
                if (at && (!next || *at < *next)) next = at;
            };
            if (!changes_.empty()) consider(start_ + changes_.begin()->first);
            consider(settling_.nextDue(now()));
            consider(settling_.nextLook());
            if (!polled_.empty()) consider(nextPoll_);
            if (!next || *next > start_ + end) break;
            clock_.advance(std::max<Duration>(*next - now(), Duration::zero()));
            while (!changes_.empty() && start_ + changes_.begin()->first <= now()) {
                changes_.begin()->second();
                changes_.erase(changes_.begin());
            }
            look();
            const ChangeSettling::Told told = settling_.due(now());
            for (const fs::path& file : told.writing) told_.push_back({now() - start_, true, file});
            for (const fs::path& file : told.changed) told_.push_back({now() - start_, false, file});
        }
        clock_.advance(start_ + end - now());
    }

    const std::vector<Told>& told() const { return told_; }
    std::vector<Duration> toldAt(bool writing) const {
        std::vector<Duration> times;
        for (const Told& one : told_) {
            if (one.writing == writing) times.push_back(one.at);
        }
        return times;
    }

private:
    struct Version {
        int number = 0;
        TimePoint modified{};
    };

    TimePoint now() const { return clock_.now(); }

    void look() {
        std::vector<fs::path> files = settling_.looksDue(now());
        if (now() >= nextPoll_) {
            nextPoll_ = now() + pollInterval;
            for (const auto& [file, version] : polled_) files.push_back(file);
        }
        for (const fs::path& file : files) {
            const Version& version = polled_.at(file);
            int& seen = seen_[file];
            if (seen == version.number) {
                settling_.noteLookedSame(file, now());
            } else {
                seen = version.number;
                settling_.noteLookedChanged(file, version.modified, now());
            }
        }
    }

    FakeClock clock_;
    const TimePoint start_ = clock_.now();
    ChangeSettling settling_;
    std::multimap<Duration, std::function<void()>> changes_;
    std::map<fs::path, Version> polled_;
    std::map<fs::path, int> seen_;
    TimePoint nextPoll_ = start_;
    std::vector<Told> told_;
};

const fs::path photo = "/home/user/photo.jpg";

// The time a small file takes to write and close, as cp writes it.
constexpr Duration copying = 30ms;

void copyOnto(Timeline& timeline, Duration at, const fs::path& file) {
    timeline.event(at, file, Event::written);  // cut to nothing as it is opened
    timeline.event(at + 10ms, file, Event::written);
    timeline.event(at + copying, file, Event::closed);
}

// The milliseconds after 50 to wait before the next round, 50 to 150 ms in all, the same each run.
Duration nextPause(unsigned& seed) {
    seed = seed * 1664525u + 1013904223u;
    return std::chrono::milliseconds(50 + (seed >> 16) % 101);
}

double seconds(Duration duration) { return std::chrono::duration<double>(duration).count(); }

// A file rewritten whole, closed each time, every 50 to 150 ms for five seconds: before its first
// quiet moment it is told as being written (at its second round, and in any case within the
// longest wait), never as changed while the rounds go on, and as changed once, once they stop.
// So a bar never shows a verdict for a version the rounds have since replaced.
TEST(ChangeSettlingTest, AFileRewrittenOverAndOverIsBeingWrittenUntilTheRoundsStop) {
    Timeline timeline;
    unsigned seed = 7;
    Duration at = 1s;
    Duration lastRound = at;
    while (at < 6s) {
        copyOnto(timeline, at, photo);
        lastRound = at;
        at += copying + nextPause(seed);
    }
    timeline.runUntil(12s);
    const std::vector<Duration> writing = timeline.toldAt(true);
    const std::vector<Duration> changed = timeline.toldAt(false);
    ASSERT_EQ(writing.size(), 1u) << "never told as being written";
    EXPECT_LE(writing.front(), 1s + ChangeSettling::longest);
    EXPECT_LE(writing.front(), 1s + 2 * copying + 150ms) << "told only at the longest wait, not at the second round";
    ASSERT_EQ(changed.size(), 1u) << "told as changed between rounds";
    EXPECT_GT(changed.front(), lastRound + copying) << "told as changed while the rounds went on";
    EXPECT_LE(changed.front(), lastRound + copying + ChangeSettling::stillWriting);
    EXPECT_GT(changed.front(), writing.front());
}

// Changes of any kind that go on longer than the longest wait (a file replaced again and again by
// renames every 100 ms): told as being written once that wait is over, never as changed before
// they stop.
TEST(ChangeSettlingTest, ABurstLongerThanTheLongestWaitIsBeingWrittenNeverChanged) {
    Timeline timeline;
    for (Duration at = 1s; at < 4s; at += 100ms) timeline.event(at, photo, Event::replaced);
    timeline.runUntil(10s);
    ASSERT_EQ(timeline.toldAt(true).size(), 1u);
    EXPECT_EQ(timeline.toldAt(true).front(), 1s + ChangeSettling::longest);
    ASSERT_EQ(timeline.toldAt(false).size(), 1u);
    EXPECT_GE(timeline.toldAt(false).front(), 3900ms + ChangeSettling::quiet);
}

// A writer that opens, writes one chunk and closes, over and over, as some slow copies and
// downloads do: told as being written, and as changed once only, after its last chunk, so that
// it is never read whole-looking and then found changed under every render.
TEST(ChangeSettlingTest, AWriterClosingAfterEachChunkIsBeingWrittenAndChangedOnceAtTheEnd) {
    for (const Duration pause : std::vector<Duration>{100ms, 350ms, 1500ms}) {
        SCOPED_TRACE("a chunk every " + std::to_string(seconds(pause)) + " s");
        Timeline timeline;
        Duration last = 0s;
        for (int chunk = 0; chunk < 12; ++chunk) {
            last = 1s + chunk * pause;
            timeline.event(last, photo, Event::written);
            timeline.event(last + 5ms, photo, Event::closed);
        }
        timeline.runUntil(last + 10s);
        const std::vector<Duration> writing = timeline.toldAt(true);
        const std::vector<Duration> changed = timeline.toldAt(false);
        ASSERT_FALSE(writing.empty()) << "never told as being written";
        EXPECT_LE(writing.front(), 1s + pause + 5ms) << "not told at the second chunk";
        ASSERT_FALSE(changed.empty());
        EXPECT_GT(changed.back(), last) << "never told as changed once whole";
        // Only a chunk whose next one came after its quiet moment could be told as changed before
        // the end; once chunks came again it is not.
        for (const Duration at : changed) {
            if (at < last) {
                EXPECT_LT(at, 1s + pause) << "told as changed between chunks at " << seconds(at);
            }
        }
        if (pause < ChangeSettling::quiet) {
            EXPECT_EQ(changed.size(), 1u);
        }
    }
}

// One copy of a file onto another (cp): told as changed once, `quiet` after it was closed, and
// never as being written. A copy that takes longer than `quiet` with the file open is told as being
// written while it is, and as changed once it is closed.
TEST(ChangeSettlingTest, ACopyIsToldOnceAndAsBeingWrittenOnlyWhileItIsSlow) {
    {
        Timeline timeline;
        copyOnto(timeline, 1s, photo);
        timeline.runUntil(10s);
        EXPECT_TRUE(timeline.toldAt(true).empty()) << "a finished copy was told as being written";
        ASSERT_EQ(timeline.toldAt(false).size(), 1u);
        EXPECT_EQ(timeline.toldAt(false).front(), 1s + copying + ChangeSettling::quiet);
    }
    {
        Timeline timeline;
        for (Duration at = 1s; at < 3s; at += 150ms) timeline.event(at, photo, Event::written);
        timeline.event(3s, photo, Event::closed);
        timeline.runUntil(10s);
        EXPECT_EQ(timeline.toldAt(true), std::vector<Duration>{1s + ChangeSettling::quiet});
        EXPECT_EQ(timeline.toldAt(false), std::vector<Duration>{3s + ChangeSettling::quiet});
    }
    {
        SCOPED_TRACE("left open");
        Timeline timeline;
        for (Duration at = 1s; at < 3s; at += 150ms) timeline.event(at, photo, Event::written);
        timeline.runUntil(10s);
        EXPECT_EQ(timeline.toldAt(false), std::vector<Duration>{2950ms + ChangeSettling::stillWriting});
    }
}

// Where nothing tells of changes, a copy is found by the next look: told as changed within two to
// four seconds of it, as the log promises a look every two seconds, whenever it came between two
// looks, and never as being written.
TEST(ChangeSettlingTest, ACopyFoundByALookIsToldWithinTwoToFourSecondsAndNeverAsBeingWritten) {
    for (const Duration after : std::vector<Duration>{10ms, 500ms, 1s, 1900ms, 1990ms}) {
        SCOPED_TRACE(std::to_string(seconds(after)) + " s after a look");
        Timeline timeline;
        const Duration copied = Timeline::pollInterval + after;
        timeline.writeUnseen(copied, photo);
        timeline.runUntil(20s);
        EXPECT_TRUE(timeline.toldAt(true).empty()) << "a finished copy was told as being written";
        ASSERT_EQ(timeline.toldAt(false).size(), 1u);
        const Duration latency = timeline.toldAt(false).front() - copied;
        EXPECT_GE(latency, ChangeSettling::stillWriting) << "told before a writer could have ended";
        EXPECT_LT(latency, 4s) << "told " << seconds(latency) << " s after the copy";
    }
}

// Where nothing tells of changes, a file written in chunks every quarter second for five seconds:
// told as being written soon after a look finds it changed, never as changed while it is written,
// and as changed once, once it is whole.
TEST(ChangeSettlingTest, AFileWrittenSlowlyWhereNothingTellsIsBeingWrittenUntilItIsWhole) {
    Timeline timeline;
    Duration last = 0s;
    for (Duration at = 2500ms; at < 7500ms; at += 250ms) {
        timeline.writeUnseen(at, photo);
        last = at;
    }
    timeline.runUntil(20s);
    ASSERT_EQ(timeline.toldAt(true).size(), 1u) << "never told as being written";
    EXPECT_LE(timeline.toldAt(true).front(), 4s + 2 * ChangeSettling::quiet);
    ASSERT_EQ(timeline.toldAt(false).size(), 1u);
    EXPECT_GE(timeline.toldAt(false).front(), last + ChangeSettling::stillWriting);
    EXPECT_LT(timeline.toldAt(false).front(), last + ChangeSettling::stillWriting + Timeline::pollInterval);
}

// Files copied one after another, a tenth of a second apart, for three seconds: each is told once,
// together with those settled about the same time, at most `longest` after the first of them.
TEST(ChangeSettlingTest, FilesSettlingOneAfterAnotherAreToldTogetherAtTheLongestWait) {
    Timeline timeline;
    std::vector<fs::path> files;
    for (int i = 0; i < 30; ++i) {
        files.push_back("/home/user/photos/" + std::to_string(i) + ".jpg");
        copyOnto(timeline, 1s + i * 100ms, files.back());
    }
    timeline.runUntil(10s);
    EXPECT_TRUE(timeline.toldAt(true).empty());
    std::vector<fs::path> changed;
    for (const Timeline::Told& told : timeline.told()) changed.push_back(told.file);
    std::sort(changed.begin(), changed.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(changed, files);
    const std::vector<Duration> times = timeline.toldAt(false);
    std::vector<Duration> distinct = times;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_LE(distinct.size(), 4u) << "told one by one";
}

}  // namespace
}  // namespace vandrel
