/*
 * Works out when a changed file has come to rest and when to tell that it is still being written.
 * Events and looks feed one burst per file in `bursts_`; `due` moves the settled ones to
 * `settled_` and hands these out together once nothing holds them back. The time comes in with
 * each call and nothing here waits: `nextDue` says when to call `due` again, `nextLook` and
 * `looksDue` when and at which files to look.
 */
#include "platform/files/change_settling.h"

#include <algorithm>

namespace vandrel {

ChangeSettling::Burst& ChangeSettling::burstOf(const std::filesystem::path& file, TimePoint now) {
    // A file that changes again is told once it has settled again, not with what settled before.
    settled_.erase(file);
    const auto [found, isNew] = bursts_.try_emplace(file);
    if (isNew) {
        found->second.since = now;
        found->second.last = now;
    }
    return found->second;
}

void ChangeSettling::noteEvent(const std::filesystem::path& file, Event event, TimePoint now) {
    Burst& burst = burstOf(file, now);
    burst.byLook = false;
    burst.last = now;
    switch (event) {
        case Event::written: {
            const auto closed = lastClosed_.find(file);
            // A write soon after a close means the file is written in rounds, so a close no longer
            // counts as its end. `lastClosed_` outlives the burst, so this also catches a round
            // that starts after the file had settled.
            if (closed != lastClosed_.end() && now - closed->second < stillWriting) burst.inRounds = true;
            burst.open = true;
            burst.endedByClose = false;
            break;
        }
        case Event::closed:
            burst.open = false;
            burst.endedByClose = true;
            lastClosed_[file] = now;
            break;
        case Event::replaced:
            burst.open = false;
            burst.endedByClose = false;
            break;
        case Event::touched: break;
    }
}

void ChangeSettling::noteLookedChanged(const std::filesystem::path& file, TimePoint modified, TimePoint now) {
    const bool seenBefore = bursts_.contains(file);
    Burst& burst = burstOf(file, now);
    // Changed again since the look before: something writes it still.
    if (seenBefore && burst.byLook) burst.inRounds = true;
    burst.byLook = true;
    // Rest is counted from the file's own modification time, so an old change can be settled at
    // the first look. A time in the future counts as now.
    burst.last = std::min(modified, now);
    burst.lastLook = now;
    // A file in rounds is not settled by this look, however old the change; it takes a later look
    // that finds it the same.
    burst.seenSettled = !burst.inRounds && now - burst.last >= stillWriting;
}

void ChangeSettling::noteLookedSame(const std::filesystem::path& file, TimePoint now) {
    const auto found = bursts_.find(file);
    if (found == bursts_.end() || !found->second.byLook) return;
    found->second.lastLook = now;
    if (now - found->second.last >= stillWriting) found->second.seenSettled = true;
}

void ChangeSettling::noteSettled(const std::filesystem::path& file, TimePoint now) {
    bursts_.erase(file);
    // The wait runs from the first file of a batch, so later ones cannot keep putting it off.
    if (settled_.empty()) firstSettled_ = now;
    settled_.insert(file);
}

bool ChangeSettling::isFollowedByEvents(const std::filesystem::path& file) const {
    const auto found = bursts_.find(file);
    return found != bursts_.end() && !found->second.byLook;
}

ChangeSettling::Files ChangeSettling::looksDue(TimePoint now) const {
    Files due;
    for (const auto& [file, burst] : bursts_) {
        if (burst.byLook && !burst.seenSettled && now >= burst.lastLook + quiet) due.push_back(file);
    }
    return due;
}

std::optional<TimePoint> ChangeSettling::nextLook() const {
    std::optional<TimePoint> next;
    for (const auto& [file, burst] : bursts_) {
        if (!burst.byLook || burst.seenSettled) continue;
        if (!next || burst.lastLook + quiet < *next) next = burst.lastLook + quiet;
    }
    return next;
}

// The next round of a file written in rounds, or the next chunk of one still open, may come after
// a pause longer than `quiet`; so may the next change of a burst that has already gone on too long.
std::optional<TimePoint> ChangeSettling::settlesAt(const Burst& burst) const {
    if (burst.byLook) return std::nullopt;
    // A closed burst outside rounds settles after `quiet`, even once told as being written; one
    // still open gets the longer `stillWriting`.
    const bool mayGoOn = burst.open || burst.inRounds || (burst.toldWriting && !burst.endedByClose);
    return burst.last + (mayGoOn ? stillWriting : quiet);
}

bool ChangeSettling::isSettled(const Burst& burst, TimePoint now) const {
    if (burst.byLook) return burst.seenSettled;
    // `settlesAt` is empty only for a burst known by looks, which has returned above.
    return now >= *settlesAt(burst);
}

std::optional<TimePoint> ChangeSettling::toldWritingAt(const Burst& burst) const {
    // Told once per burst; a time given again would keep `nextDue` in the past.
    if (burst.toldWriting) return std::nullopt;
    if (burst.inRounds) return burst.since;
    // A look sees no burst go on, only a change made some time before it.
    if (burst.byLook) return std::nullopt;
    if (burst.open) return burst.since + quiet;
    return burst.since + longest;
}

bool ChangeSettling::holdsSettledBack() const {
    return std::any_of(bursts_.begin(), bursts_.end(), [](const auto& entry) { return !entry.second.toldWriting; });
}

ChangeSettling::Told ChangeSettling::due(TimePoint now) {
    Told told;
    std::vector<std::filesystem::path> settledNow;
    for (auto& [file, burst] : bursts_) {
        if (isSettled(burst, now)) {
            // Collected first, because `noteSettled` erases from `bursts_`, which this loop is
            // walking.
            settledNow.push_back(file);
            continue;
        }
        if (const std::optional<TimePoint> at = toldWritingAt(burst); at && *at <= now) {
            burst.toldWriting = true;
            told.writing.push_back(file);
        }
    }
    for (const std::filesystem::path& file : settledNow) noteSettled(file, now);
    // A close this old can no longer mark a round, so it is dropped.
    std::erase_if(lastClosed_, [&](const auto& entry) { return now - entry.second >= stillWriting; });
    // If A settles while B is still changing, A waits until B settles or is told as being written,
    // but no longer than `longest` after the first file settled.
    if (!settled_.empty() && (!holdsSettledBack() || now >= firstSettled_ + longest)) {
        told.changed.assign(settled_.begin(), settled_.end());
        settled_.clear();
    }
    return told;
}

std::optional<TimePoint> ChangeSettling::nextDue(TimePoint now) const {
    std::optional<TimePoint> next;
    const auto consider = [&](TimePoint at) {
        if (!next || at < *next) next = at;
    };
    for (const auto& [file, burst] : bursts_) {
        // `settlesAt` gives no time for a burst known by looks, so one already seen settled has to
        // ask for `due` at once here.
        if (burst.byLook && burst.seenSettled) consider(now);
        if (const std::optional<TimePoint> at = settlesAt(burst)) consider(*at);
        if (const std::optional<TimePoint> at = toldWritingAt(burst)) consider(*at);
    }
    if (!settled_.empty()) consider(holdsSettledBack() ? firstSettled_ + longest : now);
    return next;
}

}  // namespace vandrel
